// Whole-command timings, each pair started in alternation so both see the same machine load.
#include "Timing.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using bench::Command;
using bench::compare;

namespace {

const char* const usage =
    "bench_startup [runs]         hushmark version against a plain C++ program that prints one line\n"
    "                             (400 runs); goal: at most 1.2x\n"
    "bench_startup status [runs]  hushmark status against hushmark version (100 runs): on a Mac whose\n"
    "                             model folders hold 5 GB in 3,000 files, which the simulated asset\n"
    "                             service walks on every status, then on the default Mac, whose\n"
    "                             model folders hold a few files; goal: at most 1.6x\n";

} // namespace

// Lays out a simulated Mac first, so a mistyped argument ends the bench before any work. Without
// the status word it compares one pair and returns; with it, the same pair runs on two Macs in
// turn.
int main(int argc, char** argv) {
    auto words = bench::arguments(argc, argv, usage);
    const bool status = !words.empty() && words.front() == "status";
    // Taking the mode word out leaves at most the run count: "status 50" becomes just "50", and
    // "status" alone falls back to 100 runs.
    if (status) words.erase(words.begin());
    if (words.size() > 1) bench::usage(usage, 2);
    const int runs = words.empty() ? (status ? 100 : 400) : bench::count(words.front().c_str(), usage);
    const fs::path bin = HUSHMARK_BINARY_DIR;
    const auto lay = [&](const fs::path& mac, std::vector<std::string> options) {
        std::vector<std::string> init{"init", mac.string()};
        init.insert(init.end(), options.begin(), options.end());
        bench::runOnce((bin / "macsim").string(), init);
    };
    const fs::path mac = bench::scratch() / "Mac";
    lay(mac, {});
    // The measured programs get this process's environment when they are spawned, so the variable
    // has to name the right Mac before each compare.
    setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);

    const Command version{"hushmark version", (bin / "hushmark").string(), {"version"}};
    const Command statusCommand{"hushmark status", (bin / "hushmark").string(), {"status"}};
    if (!status) {
        // The first command is the ratio's numerator, so 1.2 means hushmark took a fifth longer.
        // The 10 unmeasured warm-up pairs come on top of the runs.
        compare(version, {"plain program", (bin / "plain_hello").string(), {}}, runs);
        std::printf("goal: at most 1.2x\n");
        return 0;
    }
    // The simulated asset service's walk of the model files is the stand-in's cost, not Hushmark's:
    // first with it, then with it nearly gone.
    const fs::path large = bench::scratch() / "Large Mac";
    // The 5 GB and 3,000 files in the printed texts are both five times these values; change them
    // together.
    lay(large, {"--model-bytes", "1000000000", "--model-files", "600"});
    setenv("HUSHMARK_MAC_ROOT", large.c_str(), 1);
    std::printf("a Mac whose model folders hold 3,000 files:\n");
    compare(statusCommand, version, runs);
    setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);
    std::printf("the default Mac:\n");
    compare(statusCommand, version, runs);
    std::printf("goal: at most 1.6x\n");
    return 0;
}
