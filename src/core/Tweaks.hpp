// The optional tweaks: what each one changes, its texts, and the presets that bundle them.
#pragma once

#include "core/Prefs.hpp"
#include "core/Preset.hpp"
#include "platform/SystemVersion.hpp"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace hushmark {

enum class TweakGroup { privacy, annoyances, apps, finder, windows, typing };

inline constexpr std::array<TweakGroup, 6> allTweakGroups{TweakGroup::privacy, TweakGroup::annoyances,
                                                          TweakGroup::apps,    TweakGroup::finder,
                                                          TweakGroup::windows, TweakGroup::typing};

/// What lists and pages say of a tweak group.
struct TweakGroupFacts {
    TweakGroup group;
    /// Its name in JSON and on the command line: "privacy".
    std::string_view rawValue;
    /// Its name as lists and pages show it: "Privacy", "Apple Apps", "Dock and Windows", ...
    std::string_view title;
    /// The symbol of its page in the window.
    std::string_view symbol;
    /// The sentence at the top of its page.
    std::string_view header;
};

/// The group's row of the one table of group facts.
const TweakGroupFacts& facts(TweakGroup group);

inline std::string_view rawValue(TweakGroup group) {
    return facts(group).rawValue;
}
inline std::string_view title(TweakGroup group) {
    return facts(group).title;
}
std::optional<TweakGroup> tweakGroupNamed(std::string_view text);

/// One change a tweak makes. Restrictions and forced preferences only a profile can make; the rest
/// are local changes that the engine makes and journals.
namespace change {
struct Restriction {
    std::string key;
    bool operator==(const Restriction&) const = default;
};
struct Forced {
    std::string domain;
    std::string key;
    PlistValue value;
    bool operator==(const Forced&) const = default;
};
struct Pref {
    std::string domain;
    std::string key;
    PlistValue value;
    bool currentHost = false;
    bool operator==(const Pref&) const = default;
};
struct Service {
    std::string label;
    bool operator==(const Service&) const = default;
};
struct DockRemove {
    std::vector<std::string> bundleIDs;
    bool operator==(const DockRemove&) const = default;
};
struct MusicLaunches {
    bool operator==(const MusicLaunches&) const = default;
};
struct ShowLibrary {
    bool operator==(const ShowLibrary&) const = default;
};
} // namespace change

using Change = std::variant<change::Restriction, change::Forced, change::Pref, change::Service,
                            change::DockRemove, change::MusicLaunches, change::ShowLibrary>;

/// Whether only a configuration profile can make the change.
bool isProfileChange(const Change& change);

/// The command a user could type, or the profile line, that makes the change; it runs nothing. For the
/// Music launch entries it reads the current launch label.
std::string command(const Change& change);

/// One row of the tweak table; the table names each field it gives, and leaves out an absent caveat,
/// an empty restart list and no presets.
struct Tweak {
    std::string id;
    TweakGroup group;
    std::string title;
    std::string detail;
    std::optional<std::string> caveat = std::nullopt;
    std::vector<Change> changes;
    /// The processes to restart after a local change, by name.
    std::vector<std::string> restart = {};
    std::set<Preset> presets = {};
    /// The macOS version (major, minor) it needs.
    std::pair<int, int> since;

    /// Whether the tweak's changes are profile changes.
    bool inProfile() const;
};

namespace Tweaks {

/// Every tweak, in the order every list shows them.
const std::vector<Tweak>& all();

/// The tweak with exactly this id.
const Tweak* tweak(std::string_view id);

/// The tweaks of a preset that apply on the running macOS, in table order.
std::vector<Tweak> preset(Preset preset);
std::vector<Tweak> preset(Preset preset, const std::optional<platform::OSVersion>& version);

} // namespace Tweaks
} // namespace hushmark
