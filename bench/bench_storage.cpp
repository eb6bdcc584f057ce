// The disk-space scan (hushmark clean with no names) against du -sk and gdu over the same places,
// started in alternation so both see the same machine load.
#include "Timing.hpp"
#include "core/Storage.hpp"
#include "platform/Paths.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace hushmark;

namespace {

const char* const usage =
    "bench_storage [runs] [files]       warm: hushmark clean against du -sk on a Mac whose Xcode build\n"
    "                                   data and app caches hold 250,000 files (or files) in all\n"
    "                                   (9 runs); goal: at most 0.3x\n"
    "bench_storage small [runs]         the same on the small Mac the tests use (60 runs); goal: at most 7x\n"
    "bench_storage cold [runs] [files]  cold: the page cache dropped before each run, hushmark clean\n"
    "                                   against du -sk on 250,000 files (or files) (5 runs); against\n"
    "                                   gdu with only the inodes and names dropped, the disk's blocks\n"
    "                                   kept (what making each file's inode costs alone); against gdu\n"
    "                                   with the page cache dropped; needs root; goal: at most 0.5x gdu\n";

// Every place the scan measured: the files items' paths and the simulators' folders.
std::vector<std::string> measuredPlaces() {
    // Reads the Mac chosen in this process, so platform::useMac has to come first. Snapshots add
    // no place, and the paths of kinds other than files go through platform::path before they are
    // listed.
    std::vector<std::string> places;
    for (const auto& item : Storage::scan()) {
        if (item.kind == StorageItem::Kind::snapshots) continue;
        for (const auto& path : item.paths)
            places.push_back(item.kind == StorageItem::Kind::files ? path : platform::path(path).string());
    }
    return places;
}

// The deepest folder that holds every place: gdu measures one folder.
fs::path holdingAll(const std::vector<std::string>& places) {
    // Needs at least one place, as the search starts from the first one and only ever climbs.
    fs::path common = places.front();
    for (const auto& place : places)
        while (!common.empty() && fs::path(place).lexically_relative(common).string().starts_with(".."))
            common = common.parent_path();
    return common;
}

// The sync comes first because the kernel drops only clean pages; unwritten ones would stay
// cached. The temporary stream closes at the end of its statement, so the request has reached the
// kernel before the next run starts.
void dropPageCache() {
    ::sync();
    std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
}

// No disk read is left, only the kernel making each file's inode and name again: on Linux that
// takes locks every walk shares, however many threads it has.
void dropInodes() {
    ::sync();
    std::ofstream("/proc/sys/vm/drop_caches") << "2\n";
}

} // namespace

// Settles mode, counts and the cold mode's needs before laying out a Mac, since 250,000 files take
// a while to make. The places are then scanned once and given to du, and for gdu reduced to one
// folder.
int main(int argc, char** argv) {
    auto words = bench::arguments(argc, argv, usage);
    const std::string mode =
        !words.empty() && (words.front() == "small" || words.front() == "cold") ? words.front() : "";
    if (!mode.empty()) words.erase(words.begin());
    // The small Mac has a fixed layout, so that mode takes a run count but no file count.
    if (words.size() > (mode == "small" ? 1u : 2u)) bench::usage(usage, 2);
    const int runs = !words.empty()    ? bench::count(words[0].c_str(), usage)
                     : mode == "small" ? 60
                     : mode == "cold"  ? 5
                                       : 9;
    const int files = words.size() > 1 ? bench::count(words[1].c_str(), usage) : 250'000;
    const bool cold = mode == "cold";
    // Opening the file for writing tests the permission without dropping anything, as nothing is
    // written. Root alone may not be enough, for example where /proc is read-only. A skip returns
    // 0, so it does not count as a failure.
    if (cold && (::geteuid() != 0 || !std::ofstream("/proc/sys/vm/drop_caches"))) {
        std::printf("cold scan: skipped, dropping the page cache needs root\n");
        return 0;
    }
    if (cold && !fs::exists("/usr/bin/gdu")) {
        std::printf("cold scan: skipped, gdu is not installed\n");
        return 0;
    }
    const fs::path bin = HUSHMARK_BINARY_DIR;
    const fs::path mac = bench::scratch() / "Mac";
    std::vector<std::string> init{"init", mac.string(), "--storage"};
    if (mode != "small") {
        // The build data and the caches in the proportions of a developer's Mac.
        const int build = static_cast<int>(files * 3LL / 5);
        // The caches get what the division leaves, so both counts always add up to the files asked
        // for: 250,000 gives 150,000 and 100,000, and 7 gives 4 and 3.
        init.insert(init.end(),
                    {"--build-files", std::to_string(build), "--cache-files", std::to_string(files - build)});
        std::printf("laying out %d files...\n", files);
        std::fflush(stdout);
    }
    bench::runOnce((bin / "macsim").string(), init);
    setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);
    // The variable reaches the spawned hushmark, while this call points the bench's own scan at
    // the same Mac. Both are needed, or du would be given other places than hushmark scans.
    platform::useMac(mac);

    std::vector<std::string> du{"-sk"};
    const auto places = measuredPlaces();
    du.insert(du.end(), places.begin(), places.end());
    std::printf("%zu places\n", places.size());
    const bench::Command hushmark{"hushmark clean", (bin / "hushmark").string(), {"clean"}};
    const bench::Command duSk{"du -sk", "/usr/bin/du", du};
    if (!cold) {
        // Every warm-up pair walks the whole tree twice, so the large Mac gets 2 pairs instead of
        // 10.
        bench::compare(hushmark, duSk, runs, mode == "small" ? 10 : 2);
        std::printf("goal: at most %s\n", mode == "small" ? "7x" : "0.3x");
        return 0;
    }
    const fs::path folder = holdingAll(places);
    std::printf("gdu measures %s, which holds them all\n", folder.c_str());
    const bench::Command gdu{"gdu", "/usr/bin/gdu", {"-n", "-p", "-s", folder.string()}};
    // No warm-up pairs here: the drop runs ahead of each single run, of either command, and would
    // undo them.
    bench::compare(hushmark, duSk, runs, 0, dropPageCache);
    std::printf("inodes and names dropped, the disk's blocks kept:\n");
    bench::compare(hushmark, gdu, runs, 0, dropInodes);
    std::printf("the page cache dropped:\n");
    bench::compare(hushmark, gdu, runs, 0, dropPageCache);
    std::printf("goal: at most 0.5x gdu\n");
    return 0;
}
