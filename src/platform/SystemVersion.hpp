// The macOS version of the Mac the program runs against.
#pragma once

#include <compare>
#include <filesystem>
#include <optional>
#include <tuple>
#include <utility>

namespace hushmark::platform {

struct OSVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    // Spelled out: clang 14 warns on the literal 0 inside a defaulted <=>.
    friend auto operator<=>(const OSVersion& a, const OSVersion& b) {
        return std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
    }
    bool operator==(const OSVersion&) const = default;
};

/// Whether `running` is at least the (major, minor) version; the patch number plays no part.
constexpr bool reaches(const OSVersion& running, std::pair<int, int> since) {
    return running.major > since.first || (running.major == since.first && running.minor >= since.second);
}

/// The version in the ProductVersion of a Mac's SystemVersion.plist, the Mac's root given as a disk
/// path; nothing when the file is missing or holds no version.
std::optional<OSVersion> readSystemVersion(const std::filesystem::path& root);

/// The running Mac's version, read once; nothing when this is no Mac.
std::optional<OSVersion> systemVersion();

} // namespace hushmark::platform
