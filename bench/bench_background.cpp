// Undoing other apps' background items against switching them off: on a Mac with 300 of them, a few
// of them daemons for all users, hushmark background off <every label> --yes and then hushmark revert,
// in alternation, so the undo's cost is measured against the work it undoes.
#include "Timing.hpp"
#include "core/BackgroundItems.hpp"
#include "core/Engine.hpp"
#include "platform/Paths.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace hushmark;

namespace {

const char* const usage =
    "bench_background [items] [rounds]  hushmark revert against background off, on a Mac\n"
    "                                   with 300 items (5 rounds); goal: at most 1.5x\n";

// How many of the items launchd lists as off.
size_t off(const std::vector<BackgroundItem>& items) {
    const auto user = BackgroundItems::disabled(Engine::guiDomain());
    const auto system = BackgroundItems::disabled("system");
    size_t count = 0;
    for (const auto& item : items) count += (item.system ? system : user).count(item.label);
    return count;
}

} // namespace

int main(int argc, char** argv) {
    const auto words = bench::arguments(argc, argv, usage);
    if (words.size() > 2) bench::usage(usage, 2);
    const int count = !words.empty() ? bench::count(words[0].c_str(), usage) : 300;
    const int rounds = words.size() > 1 ? bench::count(words[1].c_str(), usage) : 5;
    const fs::path bin = HUSHMARK_BINARY_DIR;
    const fs::path mac = bench::scratch() / "Mac";
    // No profile is installed, so revert never waits for System Settings.
    bench::runOnce((bin / "macsim").string(),
                   {"init", mac.string(), "--models", "none", "--background-items", std::to_string(count)});
    setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);
    platform::useMac(mac);

    const auto items = BackgroundItems::scan();
    std::vector<std::string> switchOff{"background", "off"};
    size_t daemons = 0;
    for (const auto& item : items) {
        switchOff.push_back(item.label);
        daemons += item.system;
    }
    switchOff.push_back("--yes");
    std::printf("%zu background items, %zu of them for all users\n", items.size(), daemons);
    std::fflush(stdout);

    const std::string hushmark = (bin / "hushmark").string();
    std::vector<double> offTimes, revertTimes;
    for (int round = 0; round < rounds; ++round) {
        offTimes.push_back(bench::runOnce(hushmark, switchOff));
        if (off(items) != items.size()) {
            std::fprintf(stderr, "background off left items on\n");
            return 1;
        }
        revertTimes.push_back(bench::runOnce(hushmark, {"revert"}));
        if (off(items) != 0 || !Engine::loadJournal().entries.empty()) {
            std::fprintf(stderr, "revert left items off\n");
            return 1;
        }
    }
    bench::report("hushmark revert", revertTimes, "background off", offTimes);
    std::printf("goal: at most 1.5x\n");
    return 0;
}
