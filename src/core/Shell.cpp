#include "core/Shell.hpp"

#include "platform/Paths.hpp"
#include "platform/Random.hpp"
#include "platform/Text.hpp"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

// The longest command do shell script is given, which it hands to /bin/sh -c as one argument: well
// within what one argument may hold here (128 KiB) and what all of them together may on macOS (1 MiB).
constexpr size_t oneArgument = 64 * 1024;

std::string statement(std::string_view command, std::string_view prompt) {
    return "do shell script \"" + appleScriptText(command) + "\" with prompt \"" + promptText(prompt) +
           "\" with administrator privileges";
}

// Where the next piece of a script ends: once it is a whole argument long in quotes, and never inside
// a character.
size_t pieceEnd(std::string_view script, size_t at) {
    size_t end = at;
    for (size_t quoted = 0; end < script.size() && quoted < oneArgument; ++end)
        quoted += script[end] == '\'' ? 4 : 1;
    while (end < script.size() && end > at + 1 && (static_cast<unsigned char>(script[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

// The AppleScript that runs the script as root. A script longer than one argument is written, piece
// by piece, into a folder only root can change, and run from there: the statements of one osascript run
// share the authorisation the first one asked for, so the password is asked once.
std::string dialogSource(std::string_view script, std::string_view prompt, const std::string& sh) {
    if (script.size() <= oneArgument) return statement(script, prompt);
    const std::string folder = platform::path("/private/tmp").string() + "/hushmark-" + platform::newUUID();
    const std::string file = quote(folder + "/script");
    std::string source = statement("mkdir -m 700 -- " + quote(folder), prompt);
    for (size_t at = 0, end = 0; at < script.size(); at = end) {
        end = pieceEnd(script, at);
        source += "\n" + statement("printf %s " + quote(script.substr(at, end - at)) + " >> " + file, prompt);
    }
    return source + "\n" +
           statement(quote(sh) + " -- " + file + "; rc=$?; rm -rf -- " + quote(folder) + "; exit $rc",
                     prompt);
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

// Feeds `input` to the child (when `feed` is open) while reading everything it writes, so neither side
// waits on a full pipe. A child that stops reading ends the feeding, never this process: the broken pipe's
// signal is held back on this thread and taken away again.
std::string exchange(int from, int feed, std::string_view input) {
    sigset_t pipeSignal, saved;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    const bool feeding = feed >= 0;
    if (feeding) {
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &saved);
        ::fcntl(feed, F_SETFL, ::fcntl(feed, F_GETFL) | O_NONBLOCK);
    }
    if (feeding && input.empty()) {
        ::close(feed);
        feed = -1;
    }
    bool broken = false;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        pollfd ends[2] = {{from, POLLIN, 0}, {feed, POLLOUT, 0}};
        if (::poll(ends, feed >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (feed >= 0 && ends[1].revents != 0) {
            const ssize_t written = ::write(feed, input.data(), input.size());
            if (written > 0) input.remove_prefix(static_cast<size_t>(written));
            const bool failed = written < 0 && errno != EAGAIN && errno != EINTR;
            broken = broken || (failed && errno == EPIPE);
            if (input.empty() || failed || (ends[1].revents & (POLLERR | POLLHUP)) != 0) {
                ::close(feed);
                feed = -1;
            }
        }
        if (ends[0].revents == 0) continue;
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(from);
    if (feed >= 0) ::close(feed);
    if (feeding) {
        if (broken) {
            const timespec now{0, 0};
            while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
    return bytes;
}

} // namespace

Result run(const std::string& path, const std::vector<std::string>& arguments) {
    return run(path, arguments, std::nullopt);
}

Result run(const std::string& path, const std::vector<std::string>& arguments,
           std::optional<std::string_view> input) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return {-1, std::strerror(errno)};
    int feed[2] = {-1, -1};
    if (input && ::pipe2(feed, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(output[0]);
        ::close(output[1]);
        return {-1, std::strerror(error)};
    }

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) posix_spawn_file_actions_adddup2(&actions, feed[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    pid_t child = 0;
    const int error = ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (input) ::close(feed[0]);
    if (error != 0) {
        ::close(output[0]);
        if (input) ::close(feed[1]);
        return {-1, "couldn't start " + platform::shown(path) + ": " + std::strerror(error)};
    }

    const std::string bytes = exchange(output[0], feed[1], input.value_or(""));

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
    // The script reaches root on standard input, never in an argument or a file the user's other
    // programs could change first.
    if (userID() == 0) return run(sh, {"-s"}, script);
    if (inApp || !terminalInput())
        return run(platform::path("/usr/bin/osascript").string(), {}, dialogSource(script, prompt, sh));
    return run(platform::path("/usr/bin/sudo").string(), {sh, "-s"}, script);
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
