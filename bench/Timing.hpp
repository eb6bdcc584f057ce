// Whole-command timings shared by the benches: one run of a program, medians, and two programs
// started in alternation so both see the same machine load; the counts a bench is given, and the
// scratch folder it lays its Mac out in, which goes on every exit.
#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

// What a signal's handler needs, kept where it can reach it without allocating: the program being
// measured and the scratch folder.
inline volatile pid_t running = 0;
inline char scratchPath[4096] = {};

// A signal that ends the bench ends the program it measures and removes the scratch folder (with rm,
// as a handler can start a program but not walk a tree), then ends the bench as the signal would.
inline void endOnSignal(int signal) {
    if (running > 0) ::kill(running, SIGKILL);
    if (scratchPath[0] != '\0') {
        const pid_t remover = ::fork();
        if (remover == 0) {
            char rm[] = "/bin/rm", options[] = "-rf", end[] = "--";
            char* argv[] = {rm, options, end, scratchPath, nullptr};
            ::execve(rm, argv, environ);
            ::_exit(127);
        }
        if (remover > 0) ::waitpid(remover, nullptr, 0);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

inline void removeScratch() {
    if (scratchPath[0] == '\0') return;
    std::error_code error;
    std::filesystem::remove_all(scratchPath, error);
    scratchPath[0] = '\0';
}

/// A fresh folder in the temporary folder for the bench's Macs and files, made once. It is removed
/// when the bench ends, however it ends: a return from main, exit() after a failed run, or a signal
/// that ends it (which also ends the program being measured).
inline const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "hushmark-bench-XXXXXX").string();
        if (pattern.size() >= sizeof scratchPath || ::mkdtemp(pattern.data()) == nullptr) {
            std::perror("the scratch folder");
            std::exit(1);
        }
        std::strcpy(scratchPath, pattern.c_str());
        std::atexit(removeScratch);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) std::signal(signal, endOnSignal);
        return std::filesystem::path(pattern);
    }();
    return folder;
}

/// Prints the bench's usage and goals, and ends it: with status 0 when they were asked for.
[[noreturn]] inline void usage(const char* text, int status) {
    std::fputs(text, status == 0 ? stdout : stderr);
    std::exit(status);
}

/// A count the bench was given: a positive whole number. Anything else (zero, a negative number, a
/// word) ends the bench with its usage, before it lays anything out.
inline int count(const char* given, const char* usageText) {
    const std::string_view word = given;
    int value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9' || value > 100'000'000) {
            value = 0;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (word.empty() || value <= 0) {
        std::fprintf(stderr, "not a count: \"%s\" (a whole number of 1 or more)\n", given);
        usage(usageText, 2);
    }
    return value;
}

/// The arguments after the program's name; --help or -h among them prints the usage and ends.
inline std::vector<std::string> arguments(int argc, char** argv, const char* usageText) {
    std::vector<std::string> words(argv + 1, argv + argc);
    for (const auto& word : words)
        if (word == "--help" || word == "-h") usage(usageText, 0);
    return words;
}

inline std::vector<char*> argumentsOf(const std::string& program, std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

/// One run's time and the most memory it held.
struct Run {
    double milliseconds = 0;
    double megabytes = 0; ///< its peak resident memory
};

/// Runs the program to its end, its output dropped; a failing run ends the bench.
inline Run measure(const std::string& program, std::vector<std::string> arguments) {
    auto argv = argumentsOf(program, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(program.c_str());
        std::exit(1);
    }
    running = child;
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    running = 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", program.c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss / 1024.0};
}

/// Milliseconds from start to end of the program, its output dropped; a failing run ends the bench.
inline double runOnce(const std::string& program, std::vector<std::string> arguments) {
    return measure(program, std::move(arguments)).milliseconds;
}

/// The median; the benches take at least one value.
inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/// Prints the medians of both series and their ratio (a over b).
inline void report(const std::string& a, const std::vector<double>& first, const std::string& b,
                   const std::vector<double>& second) {
    const double x = median(first), y = median(second);
    std::printf("%-18s median %.3f ms\n%-18s median %.3f ms\nratio: %.2f\n", a.c_str(), x, b.c_str(), y,
                x / y);
}

struct Command {
    std::string label;
    std::string program;
    std::vector<std::string> arguments;
};

/// Prints both medians, the most memory each held, and the ratio of the medians (a over b), after
/// `warm` unmeasured pairs; `before` runs ahead of every run.
inline void compare(const Command& a, const Command& b, int runs, int warm = 10,
                    const std::function<void()>& before = {}) {
    const auto one = [&](const Command& command) {
        if (before) before();
        return measure(command.program, command.arguments);
    };
    for (int i = 0; i < warm; ++i) {
        one(a);
        one(b);
    }
    std::vector<double> first, second;
    double firstPeak = 0, secondPeak = 0;
    for (int i = 0; i < runs; ++i) {
        const Run x = one(a), y = one(b);
        first.push_back(x.milliseconds);
        second.push_back(y.milliseconds);
        firstPeak = std::max(firstPeak, x.megabytes);
        secondPeak = std::max(secondPeak, y.megabytes);
    }
    std::printf("%-18s at most %.1f MB in memory\n%-18s at most %.1f MB in memory\n", a.label.c_str(),
                firstPeak, b.label.c_str(), secondPeak);
    report(a.label, first, b.label, second);
}

} // namespace bench
