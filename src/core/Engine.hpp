// The change engine's shared values: tweak states, plans, journal keys, the undo journal, the
// user's launchd domain and the launchctl runner.
#pragma once

#include "core/EngineJournal.hpp"
#include "core/Profile.hpp"
#include "core/Replaceable.hpp"
#include "core/Shell.hpp"
#include "core/Tweaks.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hushmark {

enum class TweakState { applied, notApplied, partial, managed, unsupported };

/// The case name, as JSON output shows it.
std::string_view name(TweakState state);

/// What a run will do.
struct Plan {
    std::vector<Tweak> apply;
    std::vector<Tweak> revert;
    /// Absent: leave the installed profile as it is; contents with nothing in them remove it.
    std::optional<Profile::Contents> profile;
    std::vector<std::string> models;

    bool empty() const { return apply.empty() && revert.empty() && !profile && models.empty(); }
};

namespace Engine {

/// The key under which the journal records the setting a change touches.
std::string journalKey(const Change& change);

/// The process's real user id, taken once: "gui/" + uid is the user's launchd domain.
std::uint32_t uid();

/// Every launchctl command of the engine runs through this; by default the Mac's /bin/launchctl.
/// A command failed when its status is not 0.
extern Replaceable<Shell::Result(const std::vector<std::string>&)> launchctl;

} // namespace Engine
} // namespace hushmark
