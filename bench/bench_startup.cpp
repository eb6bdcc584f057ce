// Whole-command timings, each pair started in alternation so both see the same machine load:
//   bench_startup [runs]         hushmark version against a plain C++ program that prints one line
//   bench_startup status [runs]  hushmark status against hushmark version, on a Mac whose model
//                                folders hold 5 GB in 3,000 files
#include "Timing.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using bench::Command;
using bench::compare;
using bench::runOnce;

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
