// The macOS configuration profile that turns Apple Intelligence off, blocks the model downloads,
// holds the profile tweaks in place and carries a marker the program reads back.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace hushmark::Profile {

/// What a profile is built from.
struct Contents {
    /// Present: Apple Intelligence off, these features kept on. Absent: Apple Intelligence left alone.
    std::optional<std::set<std::string>> ai;
    std::set<std::string> tweaks;
    bool operator==(const Contents&) const = default;
};

/// What the installed profile's marker says.
struct Installed {
    bool on = false;
    bool ai = false;
    std::set<std::string> kept;
    std::set<std::string> tweaks;
    /// The features available when the profile was built; absent when the marker has none.
    std::optional<std::set<std::string>> features;

    /// Built before this macOS gained a feature, so it must be installed again.
    bool stale() const;
    /// Absent when no profile is installed; a stale profile's Apple Intelligence part counts as absent.
    std::optional<Contents> contents() const;
};

/// The profile document for the contents, as XML property-list bytes; throws `Failure` when the
/// property-list writer fails.
std::string data(const Contents& contents);

/// The marker of the installed profile.
Installed installed();

/// The stable payload UUID of an identifier (SHA-1 of its bytes, as a version-5 UUID).
std::string uuid(const std::string& identifier);

/// Where the front ends write the profile before opening it: ~/Downloads/Hushmark.mobileconfig.
std::filesystem::path file();

/// Ids sorted ascending and joined with "," (no blanks).
std::string joined(const std::set<std::string>& ids);

} // namespace hushmark::Profile
