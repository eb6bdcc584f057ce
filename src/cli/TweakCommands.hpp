// The tweak, background-item, disk-space and export commands.
#pragma once

#include "cli/Outcome.hpp"
#include "core/Engine.hpp"
#include "core/Mobile.hpp"
#include "core/Preset.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hushmark::TweakCommands {

/// Every tweak with its state, as text or JSON.
void list(bool json);

/// Shows a plan: what it applies (with the command of each change), undoes, does to the profile, deletes.
void describe(const Plan& plan);

/// A run's plan, and the tweaks asked for that another profile holds, which no plan changes.
struct Planned {
    Plan plan;
    struct Held {
        Tweak tweak;
        /// Whether the profile holds it as it was asked to be.
        bool asAsked = false;
    };
    std::vector<Held> held;
};

/// Makes the plan from the Mac as it is at that moment.
using Planner = std::function<Planned()>;

/// Shows the plan, asks (unless `yes`) and carries it out; not finished when a step failed, or when a
/// tweak asked for is held by another profile otherwise than asked (also in a dry run). The plan is made
/// and its local changes run under one hold of the journal lock (and, when it changes the profile, of
/// the profile's lock until its wait ends), so a command changes only what it names, whatever other
/// Hushmark runs do; an open question holds no lock, so the plan is made again after the answer.
Outcome run(const Planner& planner, bool dryRun, bool yes, const std::string& verb);

/// Applies the named tweaks (and a preset's); not finished when a step did not finish.
Outcome apply(const std::vector<std::string>& ids, std::optional<Preset> preset, bool dryRun, bool yes);

/// Undoes the named tweaks; not finished when a step did not finish.
Outcome undo(const std::vector<std::string>& ids, bool dryRun, bool yes);

/// Lists other apps' background items, or switches the labelled ones off or on.
Outcome background(const std::vector<std::string>& arguments, bool yes);

/// Shows the space to get back, or moves the named items to the Trash.
Outcome clean(const std::vector<std::string>& ids, bool dryRun, bool yes);

/// Writes the profile for device management to `path`.
Outcome exportProfile(const std::string& path, const std::vector<std::string>& ids,
                      std::optional<Preset> preset, const std::set<std::string>& keepAI, bool noAI,
                      std::optional<Mobile::Device> device);

} // namespace hushmark::TweakCommands
