// The macOS configuration profile that turns Apple Intelligence off and holds profile tweaks.
#pragma once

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

} // namespace hushmark::Profile
