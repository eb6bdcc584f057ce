// Whole-command timings, each pair started in alternation so both see the same machine load:
//   bench_startup [runs]         hushmark version against a plain C++ program that prints one line
//   bench_startup status [runs]  hushmark status against hushmark version, on a Mac whose model
//                                folders hold 5 GB in 3,000 files
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

double runOnce(const std::string& program, std::vector<std::string> arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Command {
    std::string label;
    std::string program;
    std::vector<std::string> arguments;
};

void compare(const Command& a, const Command& b, int runs) {
    std::vector<double> first, second;
    for (int i = 0; i < 10; ++i) { // warm the page cache
        runOnce(a.program, a.arguments);
        runOnce(b.program, b.arguments);
    }
    for (int i = 0; i < runs; ++i) {
        first.push_back(runOnce(a.program, a.arguments));
        second.push_back(runOnce(b.program, b.arguments));
    }
    const double x = median(first), y = median(second);
    std::printf("%-18s median %.3f ms\n%-18s median %.3f ms\nratio: %.2f\n", a.label.c_str(), x,
                b.label.c_str(), y, x / y);
}

} // namespace

int main(int argc, char** argv) {
    const bool status = argc > 1 && std::string(argv[1]) == "status";
    const int runs = argc > (status ? 2 : 1) ? std::atoi(argv[status ? 2 : 1]) : (status ? 100 : 400);
    const fs::path bin = HUSHMARK_BINARY_DIR;
    char pattern[] = "/tmp/hushmark-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path mac = fs::path(pattern) / "Mac";
    std::vector<std::string> init{"init", mac.string()};
    if (status) init.insert(init.end(), {"--model-bytes", "1000000000", "--model-files", "600"});
    runOnce((bin / "macsim").string(), init);
    setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);

    const Command version{"hushmark version", (bin / "hushmark").string(), {"version"}};
    if (status)
        compare({"hushmark status", (bin / "hushmark").string(), {"status"}}, version, runs);
    else
        compare(version, {"plain program", (bin / "plain_hello").string(), {}}, runs);
    fs::remove_all(pattern);
    return 0;
}
