// Running other programs, and the one script per action that needs administrator rights.
#pragma once

#include "core/Replaceable.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hushmark::Shell {

struct Result {
    int status = 0;     ///< the exit status; -1 when the program could not be started
    std::string output; ///< standard output and standard error as they arrived, or the launch error
};

/// Set once, before the window application starts: administrator steps then ask through the dialog.
extern std::atomic<bool> inApp;

/// The real user id and whether standard input is a terminal, as admin() reads them to choose how
/// it gets administrator rights; tests replace them to take each road on any machine.
extern Replaceable<std::uint32_t()> userID;
extern Replaceable<bool()> terminalInput;

/// Runs the program at `path` (a disk path) with `arguments` as separate words, no shell, and waits
/// for it. The child inherits the environment, the working folder and standard input.
Result run(const std::string& path, const std::vector<std::string>& arguments);
/// The same with `input` as the child's standard input, fed through a pipe while its output is read.
Result run(const std::string& path, const std::vector<std::string>& arguments,
           std::optional<std::string_view> input);

/// `word` in shell single quotes: the only way a word enters a script line, so nothing in it
/// can change what the line does.
std::string quote(std::string_view word);

/// One /bin/sh script that runs every line, each in its own subshell, and exits 1 if any failed.
std::string adminScript(const std::vector<std::string>& lines);

/// Runs the lines as one script with administrator rights: directly as root, through the
/// administrator dialog without a terminal or in the window application, else through sudo.
/// `prompt` is the sentence the dialog shows. No lines run nothing and succeed.
Result admin(const std::vector<std::string>& lines, std::string_view prompt);

/// The problem line of a failed admin() run; nothing when it succeeded.
std::optional<std::string> problem(const Result& result);

/// The same, one line for each line of it: a script whose lines each tell their own item's problem.
std::vector<std::string> problemLines(const Result& result);

/// Runs killall once for each distinct name; results are ignored (macOS starts them again).
void restart(const std::vector<std::string>& names);

} // namespace hushmark::Shell
