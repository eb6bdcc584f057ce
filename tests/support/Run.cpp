/*
 * Starts the built programs as child processes and gathers their output and exit status, and gives
 * each test a temporary folder or a simulated Mac that disappears with its object. SimulatedMac's
 * methods add the environment that points the program at their root, then go through run() for
 * pipes or runOnTerminal() for a pseudo-terminal; start() forks by itself and doesn't wait. Exec
 * prepares the vectors before each fork, so the child only rearranges descriptors and calls
 * execve.
 */
#include "Run.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {

namespace {

// Starts from this process's environment and applies the changes by name: a value sets the
// variable, nullopt removes it. Splitting at the first "=" keeps later ones in the value, so
// "A=b=c" is A with "b=c".
std::vector<std::string> environmentWith(const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        auto equals = text.find('=');
        if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : env) result.push_back(name + "=" + value);
    return result;
}

// The argument and environment vectors of one child, alive as long as it is being started.
struct Exec {
    // The vectors hold bare pointers into `program`, `arguments` and this object's own `env`, so
    // the first two must outlive it, and a copy would still point into the original's strings.
    // Both end in the null pointer execve needs.
    Exec(const fs::path& program, const std::vector<std::string>& arguments, const RunOptions& options)
        : env(environmentWith(options.env)) {
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        for (auto& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
    std::vector<std::string> env;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// In the child: standard output where the options send it.
void redirectOutput(Output output, int captured) {
    switch (output) {
    case Output::captured:
        dup2(captured, 1);
        return;
    case Output::full:
        // Every write to /dev/full fails with ENOSPC, as on a full disk.
        dup2(open("/dev/full", O_WRONLY), 1);
        return;
    case Output::closed:
        close(1);
        return;
    case Output::readerGone: {
        int ends[2];
        if (pipe(ends) != 0) _exit(126);
        // With no read end left, and SIGPIPE ignored below, a write returns EPIPE instead of
        // killing the program.
        close(ends[0]);
        dup2(ends[1], 1);
        signal(SIGPIPE, SIG_IGN); // inherited across exec
        return;
    }
    }
}

} // namespace

Outcome run(const fs::path& program, const std::vector<std::string>& arguments, const RunOptions& options) {
    int out[2], err[2];
    // Close-on-exec drops the pipe ends themselves at execve; the copies dup2 makes on 1 and 2
    // don't carry the flag and stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    Exec exec(program, arguments, options);

    pid_t child = fork();
    if (child == 0) {
        int input = open(options.input.c_str(), O_RDWR);
        if (input >= 0) dup2(input, 0);
        redirectOutput(options.output, out[1]);
        dup2(err[1], 2);
        // Changed after the input is opened, so a relative input path counts from the parent's
        // folder, but a relative program path from the new one.
        if (options.cwd && chdir(options.cwd->c_str()) != 0) _exit(126);
        execve(program.c_str(), exec.argv.data(), exec.envp.data());
        _exit(127);
    }
    // While the parent held these write ends, its reads would never reach end of file.
    close(out[1]);
    close(err[1]);
    Outcome outcome;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds.value_or(0));
    // Both pipes are read in turn as they fill, so a child that writes much to one can't block
    // while the parent waits on the other. Without a timeout this lasts until every holder of the
    // write ends, grandchildren included, has closed them.
    while (open > 0) {
        int wait = -1;
        if (options.timeoutSeconds) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(child, SIGKILL);
                for (auto& fd : fds)
                    if (fd.fd >= 0) close(fd.fd);
                break;
            }
            wait = static_cast<int>(left.count());
        }
        const int ready = poll(fds, 2, wait);
        // Time ran out: the next pass finds the deadline reached and kills the child.
        if (ready == 0) continue;
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report only POLLHUP; the read then returns 0 and the slot becomes
            // -1, which poll skips.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buffer[65536];
            ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
            if (count <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? outcome.out : outcome.err).append(buffer, static_cast<size_t>(count));
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A signal is reported as a shell does: SIGKILL, number 9, gives 137.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

// Of the options only `env`, `columns` and `killWhen` count here. The terminal carries both output
// streams, so everything lands in `out` and `err` stays empty.
Outcome runOnTerminal(const fs::path& program, const std::vector<std::string>& arguments,
                      const RunOptions& options, const std::string& answer) {
    Exec exec(program, arguments, options);
    int terminal = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = options.columns.value_or(80);
    pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0) throw std::runtime_error("forkpty");
    if (child == 0) {
        execve(program.c_str(), exec.argv.data(), exec.envp.data());
        _exit(127);
    }
    Outcome outcome;
    bool answered = false;
    char buffer[4096];
    for (bool killed = false;;) {
        if (options.killWhen && !killed) {
            pollfd ready{terminal, POLLIN, 0};
            // killWhen is asked only after 100 ms without output; once the kill succeeds, the loop
            // goes back to plain reads until the terminal closes.
            if (poll(&ready, 1, 100) == 0) {
                if (options.killWhen()) killed = kill(child, SIGKILL) == 0;
                continue;
            }
        }
        ssize_t count = read(terminal, buffer, sizeof buffer);
        if (count <= 0) break; // EIO once the child has closed the terminal
        outcome.out.append(buffer, static_cast<size_t>(count));
        // Searched in all the output so far, since one read may end in the middle of the prompt.
        // Only the first prompt is answered.
        if (!answered && outcome.out.find("[y/N] ") != std::string::npos) {
            const std::string line = answer == endOfInput ? answer : answer + "\n";
            [[maybe_unused]] auto written = write(terminal, line.data(), line.size());
            answered = true;
        }
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

std::string loginName() {
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr ? entry->pw_name : "";
}

fs::path binaryFolder() {
    return HUSHMARK_BINARY_DIR;
}
fs::path hushmark() {
    return binaryFolder() / "hushmark";
}
fs::path macsim() {
    return binaryFolder() / "macsim";
}

TempFolder::TempFolder(const std::string& label) {
    std::string pattern = (fs::temp_directory_path() / ("hushmark-" + label + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have taken away its own rights to the folder, and without them its entries can't
    // be removed.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

SimulatedMac::SimulatedMac(const std::vector<std::string>& initArguments) : folder_("mac") {
    // The spaces and the apostrophe make any shell line that leaves this path unquoted fail.
    root_ = folder_.path() / "Macintosh HD's disk";
    std::vector<std::string> arguments{"init", root_.string()};
    arguments.insert(arguments.end(), initArguments.begin(), initArguments.end());
    Outcome made = run(testing_support::macsim(), arguments);
    if (made.status != 0) throw std::runtime_error("macsim init failed: " + made.err);
}

Outcome SimulatedMac::hushmarkOnTerminal(const std::vector<std::string>& arguments, const std::string& answer,
                                         RunOptions options) const {
    // emplace leaves an existing entry alone, so a value the test set itself wins over these
    // defaults.
    options.env.emplace("HUSHMARK_MAC_ROOT", root_.string());
    options.env.emplace("NO_COLOR", "1");
    options.env.emplace("CLICOLOR_FORCE", std::nullopt);
    return runOnTerminal(testing_support::hushmark(), arguments, options, answer);
}

// The caller owns the returned process and has to wait for it; its output is discarded.
pid_t SimulatedMac::start(const std::vector<std::string>& arguments) const {
    RunOptions options;
    options.env.emplace("HUSHMARK_MAC_ROOT", root_.string());
    const fs::path program = testing_support::hushmark();
    Exec exec(program, arguments, options);
    pid_t child = fork();
    if (child == 0) {
        int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(nothing, 2);
        execve(program.c_str(), exec.argv.data(), exec.envp.data());
        _exit(127);
    }
    if (child < 0) throw std::runtime_error("fork");
    return child;
}

Outcome SimulatedMac::macsim(std::vector<std::string> arguments) const {
    // The root goes in after the subcommand: {"x", "y"} becomes {"x", root, "y"}. The list must
    // therefore hold at least one element.
    arguments.insert(arguments.begin() + 1, root_.string());
    return run(testing_support::macsim(), arguments);
}

Outcome SimulatedMac::hushmark(const std::vector<std::string>& arguments, RunOptions options) const {
    options.env.emplace("HUSHMARK_MAC_ROOT", root_.string());
    // Colour only where a test asks for it.
    options.env.emplace("NO_COLOR", std::nullopt);
    options.env.emplace("CLICOLOR_FORCE", std::nullopt);
    return run(testing_support::hushmark(), arguments, options);
}

} // namespace testing_support
