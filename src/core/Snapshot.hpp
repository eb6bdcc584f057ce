// The state of the Mac that is read once per refresh, and the state of each tweak on it.
#pragma once

#include "core/Engine.hpp"
#include "core/Profile.hpp"
#include "core/Tweaks.hpp"

#include <set>
#include <string>

namespace hushmark {

struct Snapshot {
    Profile::Installed profile;
    std::set<std::string> disabledServices;
    std::set<std::string> dockApps;
    /// False when the Dock's list couldn't be read: then no Dock removal counts as in effect.
    bool dockRead = true;

    /// The Mac's snapshot now: the installed profile, then the disabled services, then the Dock's apps.
    static Snapshot read();

    /// The tweak's state; preferences and what profiles force are read live.
    TweakState state(const Tweak& tweak) const;
    /// Whether one change is in effect.
    bool applied(const Change& change) const;
    /// The ids of the tweaks that are applied.
    std::set<std::string> appliedTweaks() const;
};

} // namespace hushmark
