// The macOS programs the core runs, played by macsim when it is called under their names:
// <root>/bin/launchctl, <root>/usr/bin/killall, <root>/usr/bin/osascript, <root>/usr/bin/sudo,
// <root>/usr/bin/tmutil, <root>/usr/bin/xcrun and <root>/usr/bin/xcode-select.
#pragma once

#include "Mac.hpp"

#include <optional>
#include <string>
#include <vector>

namespace macsim {

/// When `calledAs` (argv[0]) names a program macsim stands in for, acts as that program on the Mac
/// it was called from and returns its exit status; nothing otherwise.
std::optional<int> standIn(const std::string& calledAs, const std::vector<std::string>& arguments);

/// Makes the administrator dialog be cancelled, or allowed again.
void setDialog(const Mac& mac, bool cancel);

/// Links the stand-ins into the Mac, and the host programs its scripts need.
void linkPrograms(const Mac& mac);

/// Appends one line to a log file.
void appendLine(const fs::path& file, const std::string& line);

} // namespace macsim
