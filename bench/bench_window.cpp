// The window's start: `hushmark app` offscreen, each time on a fresh simulated Mac, from the start of
// the process to the main window's first frame, against a bare Qt main window started the same way.
// The two start in alternation, so both see the same machine load; prints both medians and the ratio.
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

// Milliseconds until the program says it painted its first frame; it then quits.
double firstFrame(const fs::path& program, std::vector<std::string> arguments) {
    int pipe[2];
    if (::pipe(pipe) != 0) std::exit(1);
    const std::string name = program.string();
    auto argv = bench::argumentsOf(name, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, name.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::perror(name.c_str());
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
        std::fprintf(stderr, "%s painted no frame\n", name.c_str());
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

    std::vector<double> app, bare;
    for (int i = -2; i < starts; ++i) { // two pairs warm the page cache
        const fs::path mac = fs::path(pattern) / ("Mac" + std::to_string(i + 2));
        bench::runOnce((bin / "macsim").string(), {"init", mac.string()});
        setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);
        const double hushmark = firstFrame(bin / "hushmark", {"app"});
        const double plain = firstFrame(bin / "bare_window", {});
        if (i >= 0) {
            app.push_back(hushmark);
            bare.push_back(plain);
        }
        fs::remove_all(mac);
    }
    const double x = bench::median(app), y = bench::median(bare);
    std::printf(
        "hushmark app       first frame %.0f ms\nbare Qt window     first frame %.0f ms\nratio: %.2f\n", x, y,
        x / y);
    fs::remove_all(pattern);
    return 0;
}
