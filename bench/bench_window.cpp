// The window's start: `hushmark app` offscreen, each time on a fresh simulated Mac, from the start of
// the process to the main window's first paint; prints the median of the starts.
//   bench_window [starts]
#include "Timing.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Milliseconds until the application says it painted its first frame; the application then quits.
double firstFrame(const fs::path& hushmark) {
    int pipe[2];
    if (::pipe(pipe) != 0) std::exit(1);
    const std::string program = hushmark.string();
    std::vector<std::string> arguments{"app"};
    auto argv = bench::argumentsOf(program, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(program.c_str());
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);

    std::string said;
    double milliseconds = -1;
    for (;;) {
        pollfd ready{pipe[0], POLLIN, 0};
        if (::poll(&ready, 1, 30000) <= 0) break;
        char buffer[256];
        const ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
        if (count <= 0) break;
        said.append(buffer, static_cast<size_t>(count));
        if (said.find("first frame\n") != std::string::npos) {
            milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    ::close(pipe[0]);
    if (milliseconds < 0) ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (milliseconds < 0) {
        std::fprintf(stderr, "hushmark app painted no frame\n");
        std::exit(1);
    }
    return milliseconds;
}

} // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::atoi(argv[1]) : 20;
    const fs::path bin = HUSHMARK_BINARY_DIR;
    char pattern[] = "/tmp/hushmark-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("HUSHMARK_FIRST_FRAME", "1", 1);

    std::vector<double> times;
    for (int i = -2; i < starts; ++i) { // two starts warm the page cache
        const fs::path mac = fs::path(pattern) / ("Mac" + std::to_string(i + 2));
        bench::runOnce((bin / "macsim").string(), {"init", mac.string()});
        setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);
        const double milliseconds = firstFrame(bin / "hushmark");
        if (i >= 0) times.push_back(milliseconds);
        fs::remove_all(mac);
    }
    std::printf("first frame: %.0f ms\n", bench::median(times));
    fs::remove_all(pattern);
    return 0;
}
