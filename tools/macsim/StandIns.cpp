/*
 * Plays several macOS command-line programs for a simulated Mac. standIn looks up the name it was
 * called under in a table, macOf finds the Mac from the same path, and the matching handler's
 * return value becomes the exit status. Handlers share no memory: what they were asked, and
 * whether the dialog is to be cancelled, are files in the Mac's records folder, so they last from
 * one process to the next. linkPrograms creates the links that make this lookup work, so its paths
 * and the table have to agree.
 */
#include "StandIns.hpp"

#include "DiskSpace.hpp"
#include "Launchd.hpp"
#include "SystemSettings.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; runScript passes it on so that the script inherits
// the caller's environment.
extern char** environ;

namespace macsim {

namespace {

int usageError(const char* line) {
    std::cerr << line << '\n';
    return 2;
}

int killall(const Mac& mac, const std::vector<std::string>& arguments) {
    if (arguments.size() != 1 || arguments[0].empty() || arguments[0].starts_with("-"))
        return usageError("usage: killall name");
    // Nothing runs on a simulated Mac, so nothing is killed; the log shows what was asked.
    appendLine(mac.records() / "killall.log", arguments[0]);
    return 0;
}

// Asks for no password and changes no user: the command runs with the caller's own rights, in
// place of this process.
int sudo(const Mac& mac, const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments[0].starts_with("-"))
        return usageError("usage: sudo command [arg ...]");
    // Logged first, because a successful execv never returns. Only the command is recorded, not
    // its arguments.
    appendLine(mac.records() / "sudo.log", arguments[0]);
    std::vector<char*> argv;
    // The pointers borrow from `arguments`, which outlives the call. execv wants non-const
    // pointers but doesn't change the strings.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    // Reached only when execv failed.
    std::cerr << "sudo: " << arguments[0] << ": command not found\n";
    return 1;
}

// Reads the AppleScript string whose opening quote is at `at` and moves past it. Only the two
// escapes the core writes are known.
std::optional<std::string> readString(std::string_view source, size_t& at) {
    // On success `at` ends one past the closing quote, so the caller can go on from there; after a
    // failure its position means nothing. For example, "a\"b" yields a"b.
    if (at >= source.size() || source[at] != '"') return std::nullopt;
    std::string text;
    for (++at; at < source.size(); ++at) {
        char c = source[at];
        if (c == '"') {
            ++at;
            return text;
        }
        if (c == '\\') {
            // The end is tested before the character is read, so a backslash as the last character
            // is refused rather than read past.
            if (++at == source.size() || (source[at] != '\\' && source[at] != '"')) return std::nullopt;
            c = source[at];
        }
        text += c;
    }
    // The source ended before a closing quote.
    return std::nullopt;
}

// Moves `at` only when the words match exactly. `at` may equal the source's size, which compares
// an empty view, but a larger value would make substr throw.
bool skip(std::string_view source, size_t& at, std::string_view words) {
    if (source.substr(at, words.size()) != words) return false;
    at += words.size();
    return true;
}

struct Dialog {
    // Its length gives the character range in osascript's error messages.
    std::string source; ///< the statement as written
    std::string script;
    std::string prompt;
};

// The one form the core sends, from `at` on: do shell script "S" with prompt "P" with administrator
// privileges. Moves past it.
std::optional<Dialog> parseDialog(std::string_view source, size_t& at) {
    const size_t begin = at;
    if (!skip(source, at, "do shell script ")) return std::nullopt;
    auto script = readString(source, at);
    if (!script || !skip(source, at, " with prompt ")) return std::nullopt;
    auto prompt = readString(source, at);
    if (!prompt || !skip(source, at, " with administrator privileges")) return std::nullopt;
    return Dialog{std::string(source.substr(begin, at - begin)), *script, *prompt};
}

// The child wrote through a duplicate of this file's descriptor and so moved the shared offset to
// the end; without the rewind nothing would be read.
std::string contents(FILE* file) {
    std::string bytes;
    std::rewind(file);
    char buffer[65536];
    for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, count);
    return bytes;
}

struct Output {
    // Stays 1 when the shell can't be started, so the caller sees a failure.
    int status = 1;
    std::string out;
    std::string err;
};

// Runs the script with the Mac's /bin/sh, keeping its standard output and standard error apart.
Output runScript(const Mac& mac, const std::string& script) {
    const std::string sh = mac.at("/bin/sh").string();
    // Files rather than pipes: the script can write any amount without blocking on a full pipe
    // while waitpid waits for it to end.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr)
        throw std::runtime_error("no temporary file for the script's output");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The redirections happen in the child only; this process keeps its own standard output and
    // error.
    posix_spawn_file_actions_adddup2(&actions, ::fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, ::fileno(err), 2);
    const char* argv[] = {sh.c_str(), "-c", script.c_str(), nullptr};
    pid_t child = 0;
    // posix_spawn returns the error number itself, which is why strerror gets this value and not
    // errno.
    const int error =
        ::posix_spawn(&child, sh.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    Output result;
    if (error != 0) {
        result.err = sh + ": " + std::strerror(error);
    } else {
        int status = 0;
        // A signal can interrupt the wait before the child has ended, so that case waits again.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // Follows the shell's convention for a script ended by a signal: signal 9 gives 128 + 9 =
        // 137.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = contents(out);
        result.err = contents(err);
    }
    std::fclose(out);
    std::fclose(err);
    return result;
}

std::string withoutTrailingNewlines(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The source on standard input, or after -e: one statement per line, each the form the core sends. The
// first one asks for the password; the others of the run use what it was given, as macOS keeps it.
int osascript(const Mac& mac, const std::vector<std::string>& arguments) {
    const char* usage = "usage: osascript [-e] 'do shell script \"...\" with prompt \"...\" with "
                        "administrator privileges'";
    std::string source;
    if (arguments.size() == 2 && arguments[0] == "-e")
        source = arguments[1];
    else if (arguments.empty())
        source.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    else
        return usageError(usage);
    // Every statement is parsed before the first one runs, so a malformed last line means that no
    // script runs at all.
    std::vector<Dialog> statements;
    source = withoutTrailingNewlines(source);
    // The test for an empty list forces one pass, so empty input ends in the usage error and
    // front() below always has an element. The increment steps over the newline between two
    // statements.
    for (size_t at = 0; statements.empty() || at < source.size(); ++at) {
        auto dialog = parseDialog(source, at);
        if (!dialog || (at < source.size() && source[at] != '\n')) return usageError(usage);
        statements.push_back(std::move(*dialog));
    }
    // Recorded before the cancel check, so a cancelled dialog leaves its prompt as well. One run
    // adds one log line, however many statements it has.
    writeText(mac.records() / "dialog-prompt", statements.front().prompt);
    appendLine(mac.records() / "dialogs.log", statements.front().prompt);

    std::string result;
    size_t start = 0;
    for (const auto& statement : statements) {
        // Errors name the characters of the statement that failed: here always all of them.
        const std::string range =
            std::to_string(start) + ":" + std::to_string(start + statement.source.size()) + ": ";
        // The extra 1 is the newline. With a first statement of 80 characters, its range is 0:80
        // and the second one starts at 81.
        start += statement.source.size() + 1;
        // Compares addresses, not text, so a later statement identical to the first isn't taken
        // for it.
        if (&statement == &statements.front() && fs::exists(mac.records() / "dialog-cancel")) {
            std::cerr << range << "execution error: User canceled. (-128)\n";
            return 1;
        }
        Output ran = runScript(mac, statement.script);
        // The first failure ends the run and the remaining statements are skipped. The script's
        // own status appears in parentheses, while osascript itself exits with 1.
        if (ran.status != 0) {
            std::string message = withoutTrailingNewlines(ran.err);
            if (message.empty()) message = "The command exited with a non-zero status.";
            std::cerr << range << "execution error: " << message << " (" << ran.status << ")\n";
            return 1;
        }
        // Overwritten on each pass, so only the last statement's output is printed.
        result = withoutTrailingNewlines(ran.out);
    }
    if (!result.empty()) std::cout << result << '\n';
    return 0;
}

struct Tool {
    const char* name;
    int depth; // folders between the Mac's root and the program: bin/x or usr/bin/x
    int (*run)(const Mac&, const std::vector<std::string>&);
};

// Each depth counts the parts of the path linkPrograms uses: /usr/bin/sudo has three. A wrong
// depth makes macOf look for the Mac in the wrong folder.
const Tool tools[] = {
    {"launchctl", 2, launchctl},
    {"killall", 3, killall},
    {"osascript", 3, osascript},
    {"sudo", 3, sudo},
    {"tmutil", 3, tmutil},
    {"xcrun", 3, xcrun},
    {"xcode-select", 3, xcodeSelect},
    {"System Settings", 6, systemSettings}, // System/Applications/System Settings.app/Contents/MacOS/
};

// The Mac a stand-in was called from: as many folders up from the path it was called under as the
// program sits deep, never the resolved executable; else HUSHMARK_MAC_ROOT.
std::optional<Mac> macOf(const std::string& calledAs, int depth) {
    // A bare name, as a PATH lookup passes it, says nothing about the folder, so only the variable
    // can help then. With a depth of 3, /tmp/m/usr/bin/sudo goes up through /tmp/m/usr/bin and
    // /tmp/m/usr to /tmp/m.
    if (calledAs.find('/') != std::string::npos) {
        // Normalizing works on the text alone. Following the link would lead to macsim's own
        // executable, outside the Mac.
        fs::path root = fs::absolute(calledAs).lexically_normal();
        for (int i = 0; i < depth; ++i) root = root.parent_path();
        // The .macsim folder marks a simulated Mac; without it the variable is tried next.
        if (fs::is_directory(root / ".macsim")) return Mac::open(root);
    }
    const char* variable = std::getenv("HUSHMARK_MAC_ROOT");
    if (variable != nullptr && *variable != '\0') return Mac::open(variable);
    return std::nullopt;
}

} // namespace

void appendLine(const fs::path& file, const std::string& line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("can't write " + file.string() + ": " + std::strerror(errno));
    const std::string bytes = line + "\n";
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!written) throw std::runtime_error("can't write " + file.string());
}

std::optional<int> standIn(const std::string& calledAs, const std::vector<std::string>& arguments) {
    const std::string name = fs::path(calledAs).filename().string();
    for (const Tool& tool : tools) {
        if (name != tool.name) continue;
        try {
            auto mac = macOf(calledAs, tool.depth);
            if (!mac) {
                std::cerr << name << ": no simulated Mac here (set HUSHMARK_MAC_ROOT)\n";
                return 1;
            }
            return tool.run(*mac, arguments);
        } catch (const std::exception& error) {
            std::cerr << name << ": " << error.what() << '\n';
            return 1;
        }
    }
    return std::nullopt;
}

// Only the marker file's existence counts, not its contents. It stays until the dialog is allowed
// again, so every osascript run in between is cancelled.
void setDialog(const Mac& mac, bool cancel) {
    if (cancel) {
        writeText(mac.records() / "dialog-cancel", "");
    } else {
        std::error_code error;
        // Removing a file that isn't there sets no error, so allowing twice is fine.
        fs::remove(mac.records() / "dialog-cancel", error);
        if (error) throw std::runtime_error("can't allow the dialog: " + error.message());
    }
}

void linkPrograms(const Mac& mac) {
    const fs::path self = hushmark::platform::executablePath();
    // Links to `self` need an entry of the same name in `tools`; sh, mv and mktemp lead to the
    // host's real programs instead.
    const std::pair<const char*, fs::path> links[] = {
        {"/bin/launchctl", self},        {"/usr/bin/killall", self},
        {"/usr/bin/osascript", self},    {"/usr/bin/sudo", self},
        {"/usr/bin/tmutil", self},       {"/usr/bin/xcrun", self},
        {"/usr/bin/xcode-select", self}, {"/bin/sh", "/bin/sh"},
        {"/bin/mv", "/bin/mv"},          {"/usr/bin/mktemp", "/usr/bin/mktemp"},
        {systemSettingsPath, self},
    };
    for (const auto& [macPath, target] : links) {
        const fs::path link = mac.at(macPath);
        makeFolder(link.parent_path());
        std::error_code error;
        // create_symlink fails on an existing path, so an old link goes first and linking can be
        // repeated. An error from this removal is overwritten by the next call, which reports the
        // path if it is still taken.
        fs::remove(link, error);
        fs::create_symlink(target, link, error);
        if (error) throw std::runtime_error("can't link " + link.string() + ": " + error.message());
    }
}

} // namespace macsim
