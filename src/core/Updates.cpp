/*
 * Asks GitHub for the project's latest release and decides whether one version is newer than
 * another. latest() sends request() through the client it is given and passes the answer to
 * release(), which checks in turn the transport error, the HTTP status, the JSON, the tag and the
 * page link, and gives a Release or the first failure. isNewer() stands apart: it splits two
 * versions into numbers and a tag and compares those. No state is kept besides the two URL
 * strings, each built on first use.
 */
#include "core/Updates.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace hushmark::Updates {

namespace {

using platform::cocoaErrorDomain;
using platform::urlErrorDomain;

constexpr std::int64_t cannotParseResponse = -1017;
constexpr std::int64_t jsonReadCorrupt = 3840;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether the text can stand as a URL as it is: not empty, only the characters a URL may hold, and
// every "%" starting an escape.
bool isURL(std::string_view text) {
    static constexpr std::string_view marks = "-._~:/?#[]@!$&'()*+,;=";
    if (text.empty()) return false;
    for (size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '%') {
            // Both hex digits must exist before they are read: in "a%4" the escape starts at 1,
            // and 1 + 2 reaches the size 3, so the text is refused.
            if (at + 2 >= text.size() || !isHexDigit(text[at + 1]) || !isHexDigit(text[at + 2])) return false;
            at += 2;
        } else if (!isDigit(c) && !isLetter(c) && marks.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// Whether the page is one of the project's own release pages on GitHub: "Download" opens it, so no other
// scheme, host or repository, and no "." or ".." segment that would climb out of the releases path.
bool isReleasePage(std::string_view page) {
    const std::string prefix =
        "https://github.com/" + std::string(owner) + "/" + std::string(repository) + "/releases/";
    // The page must go on past the prefix. The length check also keeps the substr and std::equal
    // below within both texts.
    if (!isURL(page) || page.size() <= prefix.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto start = page.substr(0, prefix.size() - std::string_view("releases/").size());
    // Scheme, host, owner and repository compare without regard to ASCII case, but "releases/"
    // must match exactly.
    if (!std::equal(start.begin(), start.end(), prefix.begin(),
                    [&](char a, char b) { return lower(a) == lower(b); }) ||
        !page.substr(start.size()).starts_with("releases/"))
        return false;
    std::string_view rest = page.substr(prefix.size());
    // Dots after "?" or "#" aren't path segments, so only the path is searched.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.find('%') != std::string_view::npos) {
        // An escaped dot or slash could still be a climbing segment.
        std::string lowered(rest);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
        if (lowered.find("%2e") != std::string::npos || lowered.find("%2f") != std::string::npos ||
            lowered.find("%5c") != std::string::npos)
            return false;
    }
    // For "tag/.." the segments are "tag" and "..", and the second fails. The min turns a missing
    // slash into the end of the text; at then passes rest.size() and ends the loop.
    for (size_t at = 0; at <= rest.size();) {
        const size_t slash = std::min(rest.find('/', at), rest.size());
        const auto segment = rest.substr(at, slash - at);
        if (segment == "." || segment == "..") return false;
        at = slash + 1;
    }
    return true;
}

// A whole decimal integer, as a version's number piece; anything else counts as 0.
std::int64_t number(std::string_view piece) {
    if (piece.starts_with('+')) piece.remove_prefix(1);
    std::int64_t value = 0;
    const auto* end = piece.data() + piece.size();
    const auto [stop, error] = std::from_chars(piece.data(), end, value);
    // from_chars accepts a minus sign and may stop early, so "-3" and "3a" are turned away here. A
    // number too large for 64 bits also gives 0.
    if (piece.empty() || piece.front() == '-' || error != std::errc() || stop != end) return 0;
    return value;
}

struct Parts {
    std::vector<std::int64_t> numbers;
    std::optional<std::string_view> tag;
};

// Splits "1.2-beta.3" into the numbers 1 and 2 and the tag "beta.3"; leading dashes are dropped
// first, then the first dash divides. The tag is a view into the argument, so the version text
// must outlive the result.
Parts parts(std::string_view version) {
    while (version.starts_with('-')) version.remove_prefix(1);
    Parts result;
    std::string_view numbers = version;
    if (const auto dash = version.find('-'); dash != std::string_view::npos) {
        numbers = version.substr(0, dash);
        if (dash + 1 < version.size()) result.tag = version.substr(dash + 1);
    }
    while (!numbers.empty()) {
        const auto dot = numbers.find('.');
        const auto piece = numbers.substr(0, dot);
        // Empty pieces are skipped, not counted as 0: "1..2" gives 1 and 2.
        if (!piece.empty()) result.numbers.push_back(number(piece));
        numbers = dot == std::string_view::npos ? std::string_view() : numbers.substr(dot + 1);
    }
    return result;
}

// Orders two texts with runs of digits compared by their value, everything else byte by byte.
int compareNumerically(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            // Leading zeros carry no value; then the longer run is the larger number.
            auto runA = a.substr(i, endA - i), runB = b.substr(j, endB - j);
            while (runA.size() > 1 && runA.front() == '0') runA.remove_prefix(1);
            while (runB.size() > 1 && runB.front() == '0') runB.remove_prefix(1);
            // Comparing lengths avoids converting to integers, so a long run can't overflow. In
            // "beta.10" against "beta.9" the two-digit run wins.
            if (runA.size() != runB.size()) return runA.size() < runB.size() ? -1 : 1;
            if (const int order = runA.compare(runB); order != 0) return order < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        const auto left = static_cast<unsigned char>(a[i]), right = static_cast<unsigned char>(b[j]);
        if (left != right) return left < right ? -1 : 1;
        ++i;
        ++j;
    }
    // One text has run out with no difference found, so the one with more left is the greater, as
    // "beta.1" over "beta".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

Error jsonError() {
    return platform::Error::described(cocoaErrorDomain, jsonReadCorrupt,
                                      "The data couldn\xe2\x80\x99t be read because it isn\xe2\x80\x99t in "
                                      "the correct format.");
}

} // namespace

const std::string& latestURL() {
    static const std::string url = "https://api.github.com/repos/" + std::string(owner) + "/" +
                                   std::string(repository) + "/releases/latest";
    return url;
}

const std::string& releasesPage() {
    static const std::string url =
        "https://github.com/" + std::string(owner) + "/" + std::string(repository) + "/releases/latest";
    return url;
}

std::string UpdateError::localizedDescription() const {
    if (kind == Kind::notAVersion)
        return "The latest release is tagged \"" + tag + "\", which isn't a version number.";
    if (code == 403 || code == 429) return "GitHub is limiting requests right now. Try again in a while.";
    return "GitHub answered with HTTP " + std::to_string(code) + ".";
}

std::string localizedDescription(const Error& error) {
    return std::visit([](const auto& failure) { return failure.localizedDescription(); }, error);
}

Request request() {
    Request result;
    result.method = "GET";
    result.url = latestURL();
    result.headers["Accept"] = "application/vnd.github+json";
    result.timeoutSeconds = 15;
    result.ignoresCachedData = true;
    return result;
}

Result release(const Response& response) {
    if (response.error) return Error(*response.error);
    // A response without a status passes this check and is judged by its body.
    if (response.status && (*response.status < 200 || *response.status > 299))
        return Error(UpdateError::status(*response.status));

    // Only an object or an array may stand at the top.
    const auto json = nlohmann::json::parse(response.body, nullptr, false);
    // With exceptions turned off, a parse failure comes back as a discarded value.
    if (json.is_discarded() || !(json.is_object() || json.is_array())) return jsonError();

    const auto tagName = json.find("tag_name"); // an array has no members
    if (tagName == json.end() || !tagName->is_string())
        return Error(platform::Error{urlErrorDomain, cannotParseResponse, {}});
    const auto& tag = tagName->get_ref<const std::string&>();

    // At most one lowercase "v" is dropped: "v1.2" becomes "1.2", while "V1.2" fails the next
    // check. The error keeps the tag as it was sent.
    const std::string version = tag.starts_with('v') ? tag.substr(1) : tag;
    if (!isVersion(version)) return Error(UpdateError::notAVersion(tag));

    // A missing or refused link isn't a failure; the general releases page stands in.
    std::string page = releasesPage();
    if (const auto html = json.find("html_url");
        html != json.end() && html->is_string() && isReleasePage(html->get_ref<const std::string&>()))
        page = html->get<std::string>();
    return Release{version, page};
}

void latest(const Client& client, const std::function<void(Result)>& done) {
    // The callback is captured by copy, so it still exists if the client answers after latest()
    // has returned.
    client(request(), [done](Response response) { done(release(response)); });
}

// Accepts "1", "1.2.3" and "1.2-beta.3". The tag may hold only letters, digits and dots, so a
// second dash is refused.
bool isVersion(std::string_view text) {
    size_t at = 0;
    // One or more digit groups joined by single dots.
    for (;;) {
        const size_t start = at;
        while (at < text.size() && isDigit(text[at])) ++at;
        // A group without digits covers empty text, ".1", "1." and "1..2".
        if (at == start) return false;
        if (at < text.size() && text[at] == '.') {
            ++at;
            continue;
        }
        break;
    }
    if (at == text.size()) return true;
    if (text[at] != '-' || at + 1 == text.size()) return false;
    for (++at; at < text.size(); ++at)
        if (!isDigit(text[at]) && !isLetter(text[at]) && text[at] != '.') return false;
    return true;
}

// Strictly newer: equal versions give false.
bool isNewer(std::string_view a, std::string_view than) {
    const Parts left = parts(a), right = parts(than);
    const size_t count = std::max(left.numbers.size(), right.numbers.size());
    for (size_t at = 0; at < count; ++at) {
        // Missing numbers count as 0, so "1.2" equals "1.2.0".
        const std::int64_t x = at < left.numbers.size() ? left.numbers[at] : 0;
        const std::int64_t y = at < right.numbers.size() ? right.numbers[at] : 0;
        if (x != y) return x > y;
    }
    // With equal numbers, an untagged version is newer than a tagged one: "1.2" over "1.2-beta".
    // Of two untagged ones neither is newer.
    if (!left.tag || !right.tag) return !left.tag && right.tag;
    return compareNumerically(*left.tag, *right.tag) > 0;
}

} // namespace hushmark::Updates
