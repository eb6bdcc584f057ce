// Running other programs.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace hushmark::Shell {

struct Result {
    int status = 0;     ///< the exit status; -1 when the program could not be started
    std::string output; ///< standard output and standard error as they arrived, or the launch error
};

/// Set once, before the window application starts: administrator steps then ask through the dialog.
extern std::atomic<bool> inApp;

/// Runs the program at `path` (a disk path) with `arguments` as separate words, no shell, and waits
/// for it. The child inherits the environment, the working folder and standard input.
Result run(const std::string& path, const std::vector<std::string>& arguments);

} // namespace hushmark::Shell
