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
    "bench_startup status [runs]  hushmark status against hushmark version, on a Mac whose model\n"
    "                             folders hold 5 GB in 3,000 files (100 runs); goal: at most 1.6x\n";

} // namespace

int main(int argc, char** argv) {
    auto words = bench::arguments(argc, argv, usage);
    const bool status = !words.empty() && words.front() == "status";
    if (status) words.erase(words.begin());
    if (words.size() > 1) bench::usage(usage, 2);
    const int runs = words.empty() ? (status ? 100 : 400) : bench::count(words.front().c_str(), usage);
    const fs::path bin = HUSHMARK_BINARY_DIR;
    const fs::path mac = bench::scratch() / "Mac";
    std::vector<std::string> init{"init", mac.string()};
    if (status) init.insert(init.end(), {"--model-bytes", "1000000000", "--model-files", "600"});
    bench::runOnce((bin / "macsim").string(), init);
    setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);

    const Command version{"hushmark version", (bin / "hushmark").string(), {"version"}};
    if (status)
        compare({"hushmark status", (bin / "hushmark").string(), {"status"}}, version, runs);
    else
        compare(version, {"plain program", (bin / "plain_hello").string(), {}}, runs);
    std::printf("goal: at most %s\n", status ? "1.6x" : "1.2x");
    return 0;
}
