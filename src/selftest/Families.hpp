// The check families of the self-test, each in the file named after it.
#pragma once

#include "selftest/SelfTest.hpp"

namespace hushmark::selftest {

void commandLineChecks(Runner& runner);
void catalogChecks(Runner& runner);
void assetServiceChecks(Runner& runner);
void sizeChecks(Runner& runner);
void removalReportingChecks(Runner& runner);
void macProfileChecks(Runner& runner);
void mobileProfileChecks(Runner& runner);
void tweakTableChecks(Runner& runner);
void tweakProfileChecks(Runner& runner);
void backgroundItemChecks(Runner& runner);
void adminScriptChecks(Runner& runner);
void versionChecks(Runner& runner);
void terminalChecks(Runner& runner);
void diskSpaceChecks(Runner& runner);
void backgroundWarningChecks(Runner& runner);
void pendingUpdateChecks(Runner& runner);
/// Runs with `Engine::folder` pointing at the run's test journal folder.
void journalChecks(Runner& runner);
void musicLaunchChecks(Runner& runner);
void partialTweakPlanChecks(Runner& runner);
void reviewSizeChecks(Runner& runner);
void partialTweakSwitchChecks(Runner& runner);

} // namespace hushmark::selftest
