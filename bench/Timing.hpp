// Whole-command timings shared by the benches: one run of a program, medians, and two programs
// started in alternation so both see the same machine load.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

inline std::vector<char*> argumentsOf(const std::string& program, std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

/// Milliseconds from start to end of the program, its output dropped; a failing run ends the bench.
inline double runOnce(const std::string& program, std::vector<std::string> arguments) {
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
    int status = 0;
    waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", program.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

inline double median(std::vector<double> values) {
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

/// Prints both medians and their ratio (a over b) after `warm` unmeasured pairs.
inline void compare(const Command& a, const Command& b, int runs, int warm = 10) {
    std::vector<double> first, second;
    for (int i = 0; i < warm; ++i) {
        runOnce(a.program, a.arguments);
        runOnce(b.program, b.arguments);
    }
    for (int i = 0; i < runs; ++i) {
        first.push_back(runOnce(a.program, a.arguments));
        second.push_back(runOnce(b.program, b.arguments));
    }
    report(a.label, first, b.label, second);
}

} // namespace bench
