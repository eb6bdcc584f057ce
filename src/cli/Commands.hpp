// The Apple Intelligence commands and the report pieces the other commands share.
#pragma once

#include "cli/Outcome.hpp"
#include "core/Models.hpp"
#include "core/Profile.hpp"
#include "core/ProfileStep.hpp"
#include "core/Run.hpp"
#include "platform/Preferences.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hushmark::Commands {

/// "Hushmark 1.2.2  ·  macOS 26.2" and a blank line.
void header();

/// The model table; the total of the available sets, or nothing when a size is unknown or the asset
/// service is unavailable.
std::optional<std::int64_t> printModels();

/// The warning that a ready macOS update can stall while model downloads are blocked.
void warnPendingUpdate();

void status();

/// A warning for each preference file the pass couldn't read: what it holds is shown as not set.
void warnUnreadable(const platform::preferences::Pass& pass);

/// One warning per kept feature that is switched off.
void warnKeptButOff(const std::set<std::string>& kept);

/// How many available features are on.
int featuresOn();

void features(bool json);

/// The size cell of a model set: "unknown", "none" or its size.
std::string modelSize(std::optional<std::int64_t> bytes);

/// HUSHMARK_UNDO when set (even empty), else "hushmark revert".
std::string undoHint();

// Profile approval in System Settings.

/// Tests the condition at once and every 0.5 s until it holds or the minutes pass; a spinner with the
/// label shows only when standard output takes colour.
bool waitFor(const std::string& label, const std::function<bool()>& condition, double minutes);

/// The run's profile step with the terminal's spinner; `instructions` are printed once System Settings
/// is open, `document` is the profile built already for the plan's contents.
Profile::StepOutcome approve(Run& run, const std::function<void()>& instructions,
                             const std::string* document = nullptr);

/// The run's profile step that installs its profile: writes it, opens it and System Settings and waits
/// until it is installed.
bool installProfile(Run& run);
/// The run's profile step that removes the profile: opens System Settings and waits until the
/// program's profile is removed.
bool removeProfile(Run& run);

// Model removal.

/// Removes the sets, waits for the sizes to confirm it and reports; finished when complete or when
/// nothing had to be done, fatal for a set the catalogue doesn't know.
Outcome deleteModels(const std::vector<std::string>& sets, const std::string& step);

/// The removal decision with its steps given: remove only when there are names and the size before is
/// unknown or not 0, then wait with a probe that reads the total.
ModelRemovalResult
removeModels(const std::vector<std::string>& sets, std::optional<std::int64_t> before,
             const std::function<SetReasons(const std::vector<std::string>&)>& remove,
             const std::function<std::optional<std::int64_t>(const std::vector<std::string>&)>& total,
             const std::function<bool(const std::function<bool()>&)>& wait);

/// Turns Apple Intelligence off, keeping the given features; not finished when a step did not finish.
Outcome off(const std::set<std::string>& keep, bool dryRun, bool yes);

/// Turns Apple Intelligence back on, keeping the profile's tweaks; not finished when the profile step
/// fails.
Outcome on();

/// Undoes everything the journal records, then removes the profile; not finished when something isn't
/// back.
Outcome revert();

} // namespace hushmark::Commands
