// Start-up cost of a terminal command: `hushmark version` on a simulated Mac against a plain C++
// program that prints one line, started in alternation so both see the same machine load.
//
//   bench_startup [runs]     (default 400 runs of each)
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

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 400;
    const fs::path bin = HUSHMARK_BINARY_DIR;
    char pattern[] = "/tmp/hushmark-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path mac = fs::path(pattern) / "Mac";
    if (runOnce((bin / "macsim").string(), {"init", mac.string()}) < 0) return 1;
    setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);

    std::vector<double> hushmark, plain;
    for (int i = 0; i < 20; ++i) { // warm the page cache
        runOnce((bin / "hushmark").string(), {"version"});
        runOnce((bin / "plain_hello").string(), {});
    }
    for (int i = 0; i < runs; ++i) {
        hushmark.push_back(runOnce((bin / "hushmark").string(), {"version"}));
        plain.push_back(runOnce((bin / "plain_hello").string(), {}));
    }
    fs::remove_all(pattern);
    const double a = median(hushmark), b = median(plain);
    std::printf("hushmark version: median %.3f ms\nplain program:    median %.3f ms\nratio: %.2f\n", a, b,
                a / b);
    return 0;
}
