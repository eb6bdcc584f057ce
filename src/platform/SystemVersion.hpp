// The macOS version of the Mac the program runs against.
#pragma once

#include <compare>
#include <filesystem>
#include <optional>

namespace hushmark::platform {

struct OSVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
    auto operator<=>(const OSVersion&) const = default;
};

/// The version in the ProductVersion of a Mac's SystemVersion.plist, the Mac's root given as a disk
/// path; nothing when the file is missing or holds no version.
std::optional<OSVersion> readSystemVersion(const std::filesystem::path& root);

/// The running Mac's version, read once; nothing when this is no Mac.
const std::optional<OSVersion>& systemVersion();

} // namespace hushmark::platform
