// The check families of the self-test, each in the file named after it.
#pragma once

#include "core/Engine.hpp"
#include "core/Profile.hpp"
#include "selftest/SelfTest.hpp"

#include <functional>
#include <optional>
#include <string>

namespace hushmark::selftest {

// A few families take the operation their check holds to its promise, so that a test can hand in a
// faulty one and see the check fail; left empty, the program's own is used.

/// `Storage::uniqueName`.
using FreeName = std::function<std::string(const std::string& name, const std::string& folder)>;
/// `Engine::save`.
using JournalSave = std::function<void(const Engine::Journal&)>;
/// `PendingUpdate::slowed`.
using SlowedUpdate = std::function<std::optional<std::string>(
    const Profile::Installed&, const std::function<std::optional<std::string>()>& lookup)>;

void commandLineChecks(Runner& runner);
void catalogChecks(Runner& runner);
void assetServiceChecks(Runner& runner);
void sizeChecks(Runner& runner);
void removalReportingChecks(Runner& runner);
void macProfileChecks(Runner& runner);
void mobileProfileChecks(Runner& runner);
void tweakTableChecks(Runner& runner);
void tweakProfileChecks(Runner& runner);
void backgroundItemChecks(Runner& runner, const FreeName& freeName = {});
void adminScriptChecks(Runner& runner);
void versionChecks(Runner& runner);
void terminalChecks(Runner& runner);
void diskSpaceChecks(Runner& runner);
void backgroundWarningChecks(Runner& runner);
void pendingUpdateChecks(Runner& runner, const SlowedUpdate& slowed = {});
/// Runs with `Engine::folder` pointing at the run's test journal folder.
void journalChecks(Runner& runner, const JournalSave& save = {});
void musicLaunchChecks(Runner& runner);
void partialTweakPlanChecks(Runner& runner);
void reviewSizeChecks(Runner& runner);
void partialTweakSwitchChecks(Runner& runner);

} // namespace hushmark::selftest
