// The change engine's shared values: tweak states, plans, journal keys and the undo journal.
#pragma once

#include "core/EngineJournal.hpp"
#include "core/Profile.hpp"
#include "core/Shell.hpp"
#include "core/Tweaks.hpp"

#include <cstdint>
#include <functional>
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

// Stand-in declarations until the launchctl runner and the user id land (EngineLaunchctlStub.cpp).
using LaunchctlRunner = std::function<Shell::Result(const std::vector<std::string>&)>;
Shell::Result launchctl(const std::vector<std::string>& arguments);
void setLaunchctl(LaunchctlRunner runner);
LaunchctlRunner currentLaunchctl();
std::uint32_t uid();
// End of the stand-in declarations.

} // namespace Engine
} // namespace hushmark
