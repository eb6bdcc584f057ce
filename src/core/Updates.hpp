// The release check: the latest published release, asked of GitHub, and the ordering of version numbers.
//
// The core does no network. The caller hands `latest` an HTTP client (Qt Network in the window, a fake in
// tests) that sends the one request and answers once.
#pragma once

#include "platform/Error.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace hushmark::Updates {

/// Where the program's releases are published.
inline constexpr std::string_view owner = "hushmark";
inline constexpr std::string_view repository = "hushmark";

/// GitHub's REST resource for the repository's latest release.
const std::string& latestURL();
/// The web page of the repository's latest release, for replies that name no usable page.
const std::string& releasesPage();

struct Release {
    /// The tag without its leading "v"; always a version number.
    std::string version;
    /// Where the user downloads it.
    std::string page;
    bool operator==(const Release&) const = default;
};

/// The failures that are the release check's own.
struct UpdateError {
    enum class Kind { status, notAVersion };
    Kind kind = Kind::status;
    /// The HTTP status outside 200 to 299 (`status`).
    int code = 0;
    /// The tag exactly as received, "v" included (`notAVersion`).
    std::string tag;

    static UpdateError status(int code) { return {Kind::status, code, {}}; }
    static UpdateError notAVersion(std::string tag) { return {Kind::notAVersion, 0, std::move(tag)}; }

    std::string localizedDescription() const;
    bool operator==(const UpdateError&) const = default;
};

/// A failure of the check: one of its own, or the platform's (transport, JSON, a reply it can't read).
using Error = std::variant<UpdateError, platform::Error>;
std::string localizedDescription(const Error& error);

/// A release, or why there is none.
using Result = std::variant<Release, Error>;

/// The one HTTP request the check sends.
struct Request {
    std::string method;
    std::string url;
    std::map<std::string, std::string> headers;
    double timeoutSeconds = 0;
    /// Reload from the server, never from locally cached data.
    bool ignoresCachedData = false;
    bool operator==(const Request&) const = default;
};

/// What the client got back.
struct Response {
    /// The transport's error (no network, time-out, TLS, cancelled); nothing else is read when set.
    std::optional<platform::Error> error;
    /// The HTTP status; nothing when the response is not an HTTP response.
    std::optional<int> status;
    std::string body;
};

/// Sends the request and calls the continuation exactly once, on whatever thread it likes.
using Client = std::function<void(const Request&, std::function<void(Response)>)>;

/// GET `latestURL`, 15 s time-out, cached data ignored, Accept "application/vnd.github+json".
Request request();

/// Reads the client's answer: the transport error, an HTTP status, the JSON and its "tag_name" and
/// "html_url". The page is "html_url" only when it is an https page of this repository on GitHub, under
/// its releases path; anything else gives `releasesPage`.
Result release(const Response& response);

/// Sends one request through `client` and hands the outcome to `done`; every problem comes back as a
/// failure, nothing throws.
void latest(const Client& client, const std::function<void(Result)>& done);

/// Whether `a` is newer than `b`: numbers compared as numbers, a release newer than its pre-releases,
/// pre-release tags ordered with digit runs by value.
bool isNewer(std::string_view a, std::string_view than);

/// Digits joined by single dots, optionally "-" and a tag of ASCII letters, digits and dots.
bool isVersion(std::string_view text);

} // namespace hushmark::Updates
