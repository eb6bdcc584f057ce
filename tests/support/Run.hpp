// Running the built programs from tests, with standard output and standard error kept apart.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

/// Where a program's standard output goes: captured in `Outcome::out`, the full device (/dev/full:
/// every write fails with "No space left on device"), closed, or a pipe whose reader has quit (with
/// SIGPIPE ignored, so every write fails with EPIPE).
enum class Output { captured, full, closed, readerGone };

struct RunOptions {
    /// Variables set (a value) or removed (nothing) on top of this process's environment.
    std::map<std::string, std::optional<std::string>> env;
    /// Standard input's file; "/dev/null" unless given.
    std::string input = "/dev/null";
    std::optional<fs::path> cwd;
    /// When given, a program still running after that many seconds is killed (status 128 + 9), so a
    /// test of something that must not hang fails instead of hanging.
    std::optional<int> timeoutSeconds;
    Output output = Output::captured;
    /// The width of the pseudo-terminal of `runOnTerminal`.
    std::optional<unsigned short> columns;
    /// For `runOnTerminal`: asked every tenth of a second while the program runs; once it answers true
    /// the program is killed (status 128 + 9), as a kill -9 halfway would.
    std::function<bool()> killWhen;
};

Outcome run(const fs::path& program, const std::vector<std::string>& arguments,
            const RunOptions& options = {});

/// Runs the program on a pseudo-terminal (standard input, output and error all on it), typing
/// `answer` and a line break once the output shows "[y/N] " (`endOfInput` alone: Ctrl-D). Everything
/// written to the terminal is in `out`.
Outcome runOnTerminal(const fs::path& program, const std::vector<std::string>& arguments,
                      const RunOptions& options, const std::string& answer);

/// The answer that is the terminal's end of input (Ctrl-D), typed without a line break.
inline const std::string endOfInput = "\x04";

/// What every report begins with on a simulated Mac of the default version.
inline const std::string header = "Hushmark 1.2.2  \xc2\xb7  macOS 26.2\n\n";
/// The success mark of the reports.
inline const std::string check = "\xe2\x9c\x93";

/// The login name of the user running the tests.
std::string loginName();

/// The folder holding the built programs.
fs::path binaryFolder();
fs::path hushmark();
fs::path macsim();

/// A fresh folder for one test, removed when it goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& label = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

/// A simulated Mac made by `macsim init` in a folder whose name holds a blank and an apostrophe.
class SimulatedMac {
public:
    explicit SimulatedMac(const std::vector<std::string>& initArguments = {});
    const fs::path& root() const { return root_; }
    /// Runs hushmark against this Mac.
    Outcome hushmark(const std::vector<std::string>& arguments, RunOptions options = {}) const;
    /// Runs hushmark against this Mac on a terminal, answering its question.
    Outcome hushmarkOnTerminal(const std::vector<std::string>& arguments, const std::string& answer,
                               RunOptions options = {}) const;
    /// Starts hushmark against this Mac without waiting, its output dropped; the caller reaps it.
    pid_t start(const std::vector<std::string>& arguments) const;
    /// Runs macsim with this Mac's folder after the command word.
    Outcome macsim(std::vector<std::string> arguments) const;

private:
    TempFolder folder_;
    fs::path root_;
};

/// Whether a command's output holds the part.
inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace testing_support
