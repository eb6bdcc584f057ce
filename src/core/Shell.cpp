#include "core/Shell.hpp"

#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hushmark::Shell {

std::atomic<bool> inApp{false};

Replaceable<std::uint32_t()> userID{[] { return static_cast<std::uint32_t>(platform::uid()); }};
Replaceable<bool()> terminalInput{[] { return ::isatty(0) == 1; }};

namespace {

// The script as the body of an AppleScript string: backslashes doubled, then quotes escaped.
std::string appleScriptText(std::string_view script) {
    std::string text;
    for (char c : script) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '"')
            text += "\\\"";
        else
            text += c;
    }
    return text;
}

// The prompt's quotes become apostrophes; its backslashes are doubled too, so that no prompt can
// end the string early or turn into an escape.
std::string promptText(std::string_view prompt) {
    std::string text;
    for (char c : prompt) {
        if (c == '"')
            text += '\'';
        else if (c == '\\')
            text += "\\\\";
        else
            text += c;
    }
    return text;
}

std::string dialogSource(std::string_view script, std::string_view prompt) {
    return "do shell script \"" + appleScriptText(script) + "\" with prompt \"" + promptText(prompt) +
           "\" with administrator privileges";
}

// Cuts a trailing " (N)" or " (-N)", the status osascript appends to an execution error.
std::string withoutStatus(std::string text) {
    if (!text.ends_with(')')) return text;
    const size_t close = text.size() - 1;
    size_t at = close;
    while (at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]))) --at;
    if (at == close) return text;
    if (at > 0 && text[at - 1] == '-') --at;
    if (at < 2 || text.compare(at - 2, 2, " (") != 0) return text;
    text.resize(at - 2);
    return text;
}

} // namespace

Result run(const std::string& path, const std::vector<std::string>& arguments) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return {-1, std::strerror(errno)};

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    pid_t child = 0;
    const int error = ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (error != 0) {
        ::close(pipe[0]);
        return {-1, "couldn't start " + platform::shown(path) + ": " + std::strerror(error)};
    }

    // Read to the end before waiting, so a child that fills the pipe can't block.
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        bytes.append(buffer, static_cast<size_t>(count));
    }
    ::close(pipe[0]);

    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0) return {-1, "couldn't wait for " + platform::shown(path) + ": " + std::strerror(errno)};
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    return {code, platform::validUTF8(bytes)};
}

std::string quote(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string adminScript(const std::vector<std::string>& lines) {
    // A subshell per line, so an `exit` in one ends only that line.
    std::string script = "rc=0";
    for (const auto& line : lines) script += "; ( " + line + " ) || rc=1";
    return script + "; exit $rc";
}

Result admin(const std::vector<std::string>& lines, std::string_view prompt) {
    if (lines.empty()) return {0, ""};
    const std::string script = adminScript(lines);
    const std::string sh = platform::path("/bin/sh").string();
    if (userID() == 0) return run(sh, {"-c", script});
    if (inApp || !terminalInput())
        return run(platform::path("/usr/bin/osascript").string(), {"-e", dialogSource(script, prompt)});
    return run(platform::path("/usr/bin/sudo").string(), {sh, "-c", script});
}

std::optional<std::string> problem(const Result& result) {
    if (result.status == 0) return std::nullopt;
    // Host programs (mv, mktemp) name the Mac's files by their disk paths.
    std::string text = platform::shownIn(platform::trimSpacesAndNewlines(result.output));
    if (text.ends_with("(-128)")) return "Cancelled, so nothing that needs your password changed.";
    const std::string_view marker = "execution error: ";
    if (size_t at = text.find(marker); at != std::string::npos) text = text.substr(at + marker.size());
    return withoutStatus(std::move(text));
}

std::vector<std::string> problemLines(const Result& result) {
    std::vector<std::string> lines;
    const auto text = problem(result);
    if (!text) return lines;
    std::string line;
    for (char c : *text + '\n') {
        if (c != '\n' && c != '\r') {
            line += c;
            continue;
        }
        if (auto trimmed = platform::trimSpacesAndNewlines(line); !trimmed.empty())
            lines.push_back(std::move(trimmed));
        line.clear();
    }
    if (lines.empty()) lines.push_back(*text);
    return lines;
}

void restart(const std::vector<std::string>& names) {
    const std::string killall = platform::path("/usr/bin/killall").string();
    for (const auto& name : std::set<std::string>(names.begin(), names.end())) run(killall, {name});
}

} // namespace hushmark::Shell
