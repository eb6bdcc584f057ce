// Reading preferences: 200 keys across 20 domains through the preference store (with its search of
// forced, per-host, any-host and global files) against parsing the same files with libplist directly.
#include "core/Prefs.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <plist/plist.h>

namespace fs = std::filesystem;
using hushmark::platform::Plist;

namespace {

constexpr int domains = 20;
constexpr int keysPerDomain = 10;

std::string domainName(int d) {
    return "com.example.bench" + std::to_string(d);
}
std::string keyName(int k) {
    return "Key" + std::to_string(k);
}

struct Mac {
    fs::path root;
    Mac() {
        char pattern[] = "/tmp/hushmark-bench-prefs-XXXXXX";
        root = mkdtemp(pattern);
        hushmark::platform::useMac(root);
        const fs::path folder = hushmark::platform::home() / "Library" / "Preferences";
        fs::create_directories(folder);
        for (int d = 0; d < domains; ++d) {
            Plist::Dictionary values;
            for (int k = 0; k < 40; ++k) values[keyName(k)] = k % 3 == 0 ? Plist(true) : Plist(k);
            hushmark::platform::writeFileAtomically(folder / (domainName(d) + ".plist"),
                                                    *Plist(values).serialize(Plist::Format::binary));
        }
    }
    ~Mac() { fs::remove_all(root); }
};

Mac& mac() {
    static Mac shared;
    return shared;
}

void StoreRead(benchmark::State& state) {
    mac();
    for (auto _ : state)
        for (int d = 0; d < domains; ++d)
            for (int k = 0; k < keysPerDomain; ++k)
                benchmark::DoNotOptimize(hushmark::Prefs::read(domainName(d), keyName(k), false));
    state.SetItemsProcessed(state.iterations() * domains * keysPerDomain);
}

void LibplistRead(benchmark::State& state) {
    mac();
    const fs::path preferences = hushmark::platform::home() / "Library" / "Preferences";
    for (auto _ : state)
        for (int d = 0; d < domains; ++d)
            for (int k = 0; k < keysPerDomain; ++k) {
                auto bytes = hushmark::platform::readFile(preferences / (domainName(d) + ".plist"));
                plist_t root = nullptr;
                plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
                benchmark::DoNotOptimize(plist_dict_get_item(root, keyName(k).c_str()));
                plist_free(root);
            }
    state.SetItemsProcessed(state.iterations() * domains * keysPerDomain);
}

} // namespace

BENCHMARK(StoreRead);
BENCHMARK(LibplistRead);
BENCHMARK_MAIN();
