/*
 * Reads ProductVersion from a Mac's SystemVersion.plist and parses it into three numbers. The
 * uncached reader takes any root, while the cached one keeps a single answer for the root it was
 * last asked about.
 */
#include "platform/SystemVersion.hpp"

#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

#include <charconv>
#include <mutex>
#include <string>

namespace hushmark::platform {

namespace {

// No leading slash: joined to a root, an absolute path would replace that root.
constexpr const char* versionFile = "System/Library/CoreServices/SystemVersion.plist";

// "26.2" or "15.1.1"; missing parts are 0, anything that isn't digits and dots is no version.
std::optional<OSVersion> parseVersion(const std::string& text) {
    int parts[3] = {0, 0, 0};
    const char* at = text.data();
    const char* end = at + text.size();
    for (int index = 0; index < 3; ++index) {
        auto [next, error] = std::from_chars(at, end, parts[index]);
        // An empty part fails here, so "15." is refused, and a minus sign, which from_chars
        // accepts, is caught by the range check.
        if (error != std::errc() || parts[index] < 0) return std::nullopt;
        at = next;
        if (at == end) return OSVersion{parts[0], parts[1], parts[2]};
        if (*at != '.' || index == 2) return std::nullopt;
        ++at;
    }
    return std::nullopt;
}

} // namespace

std::optional<OSVersion> readSystemVersion(const std::filesystem::path& root) {
    auto plist = Plist::read(root / versionFile);
    if (!plist) return std::nullopt;
    const Plist* version = plist->find("ProductVersion");
    if (version == nullptr || version->text() == nullptr) return std::nullopt;
    return parseVersion(*version->text());
}

std::optional<OSVersion> systemVersion() {
    // Read once per Mac: the version can't change while the program runs.
    static std::mutex lock;
    static std::optional<std::filesystem::path> readFor;
    static std::optional<OSVersion> version;
    static bool read = false;
    const auto root = macRoot();
    std::lock_guard guard(lock);
    // A failed read is kept too, since the flag and not the version says whether a look took
    // place.
    if (!read || readFor != root) {
        version = root ? readSystemVersion(*root) : std::nullopt;
        readFor = root;
        read = true;
    }
    return version;
}

} // namespace hushmark::platform
