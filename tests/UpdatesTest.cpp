/*
 * Checks the release lookup and the version helpers without a network. Updates::latest takes its
 * transport as a callback, so a fake client can record the request and hand back a prepared
 * response, and the tests compare the outcome it reports. Replies are run through tables that pair
 * a response with either the expected release or the expected error text. Version ordering and
 * version syntax are tested directly on strings, separately from the lookup. The last test feeds
 * in page addresses that must not be passed on.
 */
#include "core/Updates.hpp"

#include <gtest/gtest.h>

using namespace hushmark;
using Updates::Release;
using Updates::Response;
using Updates::UpdateError;

namespace {

// A client that records what it was asked and answers at once.
struct FakeClient {
    explicit FakeClient(Response response) : answer(std::move(response)) {}
    Response answer;
    std::vector<Updates::Request> asked;

    // Runs one lookup and returns its outcome. The completion captures locals by reference, so
    // this works only if latest reports before it returns, which it can do because the transport
    // replies inside its own call. With no report, the count check fails and the fallback of
    // status -1, which no test expects, keeps the caller from reading an empty optional.
    Updates::Result check() {
        std::optional<Updates::Result> result;
        int calls = 0;
        Updates::latest(
            [this](const Updates::Request& request, std::function<void(Response)> reply) {
                asked.push_back(request);
                reply(answer);
            },
            [&](Updates::Result outcome) {
                // A second report would simply overwrite the first result, so the count is what
                // exposes it.
                ++calls;
                result = std::move(outcome);
            });
        EXPECT_EQ(calls, 1);
        return result.value_or(Updates::Result(Updates::Error(UpdateError::status(-1))));
    }
};

// Builds a reply with no transport error and status 200, leaving the body to decide the outcome.
Response ok(const std::string& body) {
    return {std::nullopt, 200, body};
}

// The placeholder for a release matches no expected text in the tables, so a lookup that succeeds
// where an error was due fails the comparison.
std::string description(const Updates::Result& result) {
    const auto* error = std::get_if<Updates::Error>(&result);
    return error ? Updates::localizedDescription(*error) : "(a release)";
}

// Expected when the body is a JSON object or array but gives no string under tag_name, as with {}
// or a numeric tag. The escapes are the UTF-8 bytes of a curly apostrophe; the t after them is not
// a hex digit, so it ends the last escape.
const std::string cannotParse =
    "The operation couldn\xe2\x80\x99t be completed. (NSURLErrorDomain error -1017.)";
// Expected for a body that is not JSON, an empty one, or a bare top-level string such as "1.2.0".
const std::string badJSON =
    "The data couldn\xe2\x80\x99t be read because it isn\xe2\x80\x99t in the correct format.";

} // namespace

TEST(Updates, OneRequestForTheLatestRelease) {
    FakeClient client{
        ok(R"({"tag_name": "v1.3.0", "html_url": "https://github.com/hushmark/hushmark/releases/tag/v1.3.0",
                            "name": "ignored"})")};
    EXPECT_EQ(client.check(),
              Updates::Result(Release{"1.3.0", "https://github.com/hushmark/hushmark/releases/tag/v1.3.0"}));
    // An assertion that stops the test, because calling front() on an empty vector is undefined.
    ASSERT_EQ(client.asked.size(), 1u);
    const auto& request = client.asked.front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "https://api.github.com/repos/hushmark/hushmark/releases/latest");
    EXPECT_EQ(request.headers,
              (std::map<std::string, std::string>{{"Accept", "application/vnd.github+json"}}));
    EXPECT_EQ(request.timeoutSeconds, 15);
    EXPECT_TRUE(request.ignoresCachedData);
    EXPECT_EQ(Updates::releasesPage(), "https://github.com/hushmark/hushmark/releases/latest");

    // Nothing is remembered: a second check asks again.
    client.check();
    EXPECT_EQ(client.asked.size(), 2u);
}

TEST(Updates, EveryRoadOfTheReply) {
    const platform::Error offline = platform::Error::described(
        "NSURLErrorDomain", -1009, "The Internet connection appears to be offline.");
    const std::string page = Updates::releasesPage();
    // A row with a release ignores its text; a row without one is judged by the text alone. The
    // first row carries an error together with status 200 and a good body, to show that the error
    // wins. Statuses 199 and 299 probe the edges of the accepted range: the first is refused, the
    // second gives a release.
    const struct {
        Response response;
        std::optional<Release> release;
        std::string text;
    } cases[] = {
        {{offline, 200, R"({"tag_name": "1.0"})"},
         std::nullopt,
         "The Internet connection appears to be offline."},
        {{std::nullopt, 404, "{}"}, std::nullopt, "GitHub answered with HTTP 404."},
        {{std::nullopt, 500, R"({"tag_name": "1.0"})"}, std::nullopt, "GitHub answered with HTTP 500."},
        {{std::nullopt, 199, "{}"}, std::nullopt, "GitHub answered with HTTP 199."},
        {{std::nullopt, 403, "{}"},
         std::nullopt,
         "GitHub is limiting requests right now. Try again in a while."},
        {{std::nullopt, 429, "{}"},
         std::nullopt,
         "GitHub is limiting requests right now. Try again in a while."},
        {{std::nullopt, 299, R"({"tag_name": "2"})"}, Release{"2", page}, ""},
        // Not an HTTP response: the status isn't looked at.
        {{std::nullopt, std::nullopt, R"({"tag_name": "v2.0.1-rc.1"})"}, Release{"2.0.1-rc.1", page}, ""},
        {ok("not json"), std::nullopt, badJSON},
        {ok(""), std::nullopt, badJSON},
        {ok(R"("1.2.0")"), std::nullopt, badJSON},
        {ok("[]"), std::nullopt, cannotParse},
        {ok(R"([{"tag_name": "1.2.0"}])"), std::nullopt, cannotParse},
        {ok("{}"), std::nullopt, cannotParse},
        {ok(R"({"tag_name": 1.2})"), std::nullopt, cannotParse},
        {ok(R"({"tag_name": null})"), std::nullopt, cannotParse},
        {ok(R"({"tag_name": "vv1.2.0"})"), std::nullopt,
         "The latest release is tagged \"vv1.2.0\", which isn't a version number."},
        {ok(R"({"tag_name": "V1.2.0"})"), std::nullopt,
         "The latest release is tagged \"V1.2.0\", which isn't a version number."},
        {ok(R"({"tag_name": "latest"})"), std::nullopt,
         "The latest release is tagged \"latest\", which isn't a version number."},
        {ok(R"({"tag_name": "v"})"), std::nullopt,
         "The latest release is tagged \"v\", which isn't a version number."},
        // A page that isn't usable falls back to the releases page.
        {ok(R"({"tag_name": "1.2.3", "html_url": 7})"), Release{"1.2.3", page}, ""},
        {ok(R"({"tag_name": "1.2.3", "html_url": ""})"), Release{"1.2.3", page}, ""},
        {ok(R"({"tag_name": "1.2.3", "html_url": "https://x/a b"})"), Release{"1.2.3", page}, ""},
        {ok(R"({"tag_name": "1.2.3", "html_url": "https://x/%zz"})"), Release{"1.2.3", page}, ""},
        {ok(R"({"tag_name": "1.2.3", "html_url": "https://github.com/hushmark/hushmark/releases/tag/v1.2.3"})"),
         Release{"1.2.3", "https://github.com/hushmark/hushmark/releases/tag/v1.2.3"}, ""},
        {ok(R"({"tag_name": "1.2.3", "html_url": "https://GitHub.com/Hushmark/hushmark/releases/tag/v1.2.3?a=1#b"})"),
         Release{"1.2.3", "https://GitHub.com/Hushmark/hushmark/releases/tag/v1.2.3?a=1#b"}, ""},
    };
    for (const auto& c : cases) {
        FakeClient client{c.response};
        const auto result = client.check();
        if (c.release)
            EXPECT_EQ(result, Updates::Result(*c.release)) << c.response.body << " " << description(result);
        else
            EXPECT_EQ(description(result), c.text) << c.response.body;
    }

    // The table compares only messages, so these three check the error values themselves: the
    // status number, the full tag "vv1" with no v removed, and the transport error passed through
    // unchanged.
    FakeClient notFound(Response{std::nullopt, 404, ""});
    EXPECT_EQ(notFound.check(), Updates::Result(Updates::Error(UpdateError::status(404))));
    FakeClient twoVs{ok(R"({"tag_name": "vv1"})")};
    EXPECT_EQ(twoVs.check(), Updates::Result(Updates::Error(UpdateError::notAVersion("vv1"))));
    FakeClient down(Response{offline, std::nullopt, ""});
    EXPECT_EQ(down.check(), Updates::Result(Updates::Error(offline)));
}

TEST(Updates, VersionOrder) {
    // newer means that a is strictly newer than b, so equal versions give false either way round,
    // and missing numbers count as 0: "1.2" equals "1.2.0". The first dash starts the tag, and
    // later dashes belong to it, so rc-2 against rc-10 compares 2 with 10. An empty tag acts like
    // none, which puts "1.2-" above "1.2-a". A main number too big for 64 bits counts as 0, yet
    // digit runs in tags are compared at any length shown here: the 30-digit run beats the shorter
    // run of nines.
    const struct {
        const char* a;
        const char* b;
        bool newer;
    } cases[] = {
        {"1.2.0", "1.2.0-beta.1", true},
        {"1.2.0-beta.1", "1.2.0", false},
        {"1.1.4", "1.2.0-beta.1", false},
        {"1.2.0-beta.10", "1.2.0-beta.9", true},
        {"1.2.0-beta.9", "1.2.0-beta.10", false},
        {"1.10.0", "1.9.9", true},
        {"1.9.9", "1.10.0", false},
        {"1.1.4", "1.1.4", false},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"1.2.1", "1.2", true},
        {"", "1.2.0", false},
        {"1.2.0", "", true},
        {"", "", false},
        // Leading dashes are skipped, empty pieces dropped, pieces that aren't numbers count as 0.
        {"--1.3", "1.2", true},
        {"1..3", "1.2", true},
        {"1.x", "1.0", false},
        {"1.+1", "1.0", true},
        {"99999999999999999999", "1", false},
        {"1.2-", "1.2", false},
        {"1.2-", "1.2-a", true},
        // Tags: digit runs by value, the rest byte by byte, case counts.
        {"1.2-rc-2", "1.2-rc-10", false},
        {"1.2-beta.010", "1.2-beta.9", true},
        {"1.2-beta.01", "1.2-beta.1", false},
        {"1.2-b", "1.2-a", true},
        {"1.2-a", "1.2-B", true},
        {"1.2-beta.1.1", "1.2-beta.1", true},
        {"1.2-beta2", "1.2-beta", true},
        {"1.2-123456789012345678901234567890", "1.2-99999999999999999999999999999", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Updates::isNewer(c.a, c.b), c.newer) << c.a << " than " << c.b;
}

// The syntax check is stricter than the ordering, which accepts strings like "1..3" and "1.2-". It
// also refuses "v1.2", although a lookup accepts the tag "v1.3.0" and reports it as "1.3.0".
TEST(Updates, VersionForm) {
    for (const char* good : {"1", "1.2.0", "1.2.0-beta.1", "10.0-RC1", "1-a.b.1", "0.0.0-."})
        EXPECT_TRUE(Updates::isVersion(good)) << good;
    // The whole string has to match, so a space at either end or a trailing newline is enough to
    // refuse it. Inside a tag, an underscore, a second dash and a non-ASCII letter are refused
    // too.
    for (const char* bad : {"", "latest", "1.2.", ".1", "1..2", "v1.2", "1.2-", "1.2-beta_1", "1.2-beta-1",
                            " 1.2", "1.2 ", "1.2\n", "1,2", "-1.2", "1.2-b\xc3\xa9ta"})
        EXPECT_FALSE(Updates::isVersion(bad)) << bad;
}

TEST(Updates, DownloadOpensOnlyThisRepositorysReleasePages) {
    // Every page here parses as a URL; none is a release page of this repository, so each gives the
    // releases page.
    for (const char* address : {
             "javascript:alert(1)",
             "file:///etc/passwd",
             "smb://server/share",
             "http://github.com/hushmark/hushmark/releases/tag/v1.2.3",
             // Other schemes as long as "https", so only the scheme itself tells them apart.
             "httpx://github.com/hushmark/hushmark/releases/tag/v1.2.3",
             "wss://github.com/hushmark/hushmark/releases/tag/v1.2.3",
             "ftps://github.com/hushmark/hushmark/releases/tag/v1.2.3",
             "https:/github.com/hushmark/hushmark/releases/tag/v1.2.3",
             "https://github.com.example.org/hushmark/hushmark/releases/tag/v1.2.3",
             "https://github.com@example.org/hushmark/hushmark/releases/tag/v1.2.3",
             "https://example.org/hushmark/hushmark/releases/tag/v1.2.3",
             "https://github.com/someone/hushmark/releases/tag/v1.2.3",
             "https://github.com/hushmark/hushmark-fork/releases/tag/v1.2.3",
             "https://github.com/hushmark/hushmark/archive/v1.2.3.zip",
             "https://github.com/hushmark/hushmark/releases",
             "https://github.com/hushmark/hushmark/releases/",
             "https://github.com/hushmark/hushmark/releases/../../someone/else",
             "https://github.com/hushmark/hushmark/releases/tag/./../../x",
             "https://github.com/hushmark/hushmark/releases/%2e%2e/%2E%2E/someone",
             "https://github.com/hushmark/hushmark/releases/tag%2f..%2fx",
         }) {
        // The address is pasted into the JSON unescaped, so a new entry must not contain a double
        // quote or a backslash, or the body would no longer carry that address.
        const std::string body = R"({"tag_name": "1.2.3", "html_url": ")" + std::string(address) + R"("})";
        FakeClient client{ok(body)};
        // A refused page does not fail the lookup: the version is still reported and only the
        // address is replaced.
        EXPECT_EQ(client.check(), Updates::Result(Release{"1.2.3", Updates::releasesPage()})) << address;
    }
}
