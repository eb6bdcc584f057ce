// The disk-space scan (hushmark clean with no names) against du -sk over the same places, started in
// alternation so both see the same machine load:
//   bench_storage [runs]        on a Mac whose Xcode build data holds 150,000 files and whose app
//                               caches hold 100,000
//   bench_storage small [runs]  on the small Mac the tests use
#include "Timing.hpp"
#include "core/Storage.hpp"
#include "platform/Paths.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace hushmark;

namespace {

// Every place the scan measured: the files items' paths and the simulators' folders.
std::vector<std::string> measuredPlaces() {
    std::vector<std::string> places;
    for (const auto& item : Storage::scan()) {
        if (item.kind == StorageItem::Kind::snapshots) continue;
        for (const auto& path : item.paths)
            places.push_back(item.kind == StorageItem::Kind::files ? path : platform::path(path).string());
    }
    return places;
}

} // namespace

int main(int argc, char** argv) {
    const bool small = argc > 1 && std::string(argv[1]) == "small";
    const int runs = argc > (small ? 2 : 1) ? std::atoi(argv[small ? 2 : 1]) : (small ? 60 : 9);
    const fs::path bin = HUSHMARK_BINARY_DIR;
    char pattern[] = "/tmp/hushmark-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path mac = fs::path(pattern) / "Mac";
    std::vector<std::string> init{"init", mac.string(), "--storage"};
    if (!small) {
        init.insert(init.end(), {"--build-files", "150000", "--cache-files", "100000"});
        std::printf("laying out 250,000 files...\n");
        std::fflush(stdout);
    }
    bench::runOnce((bin / "macsim").string(), init);
    setenv("HUSHMARK_MAC_ROOT", mac.c_str(), 1);
    platform::useMac(mac);

    std::vector<std::string> du{"-sk"};
    for (auto& place : measuredPlaces()) du.push_back(std::move(place));
    std::printf("%zu places\n", du.size() - 1);
    bench::compare({"hushmark clean", (bin / "hushmark").string(), {"clean"}}, {"du -sk", "/usr/bin/du", du},
                   runs, small ? 10 : 2);
    fs::remove_all(pattern);
    return 0;
}
