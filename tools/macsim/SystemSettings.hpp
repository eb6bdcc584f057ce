// The simulated user in System Settings: an opened profile waits under "Downloaded"; in auto mode,
// opening the Profiles pane installs the waiting profile, or removes the program's own when none waits.
#pragma once

#include "Mac.hpp"

#include <string>
#include <vector>

namespace macsim {

inline const char* const systemSettingsPath =
    "/System/Applications/System Settings.app/Contents/MacOS/System Settings";

/// System Settings handed a profile file or an address; returns the process status.
int systemSettings(const Mac& mac, const std::vector<std::string>& items);

/// Turns the simulated user's automatic answers on or off.
void setAuto(const Mac& mac, bool on);

} // namespace macsim
