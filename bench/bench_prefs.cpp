// The preference store: 200 key reads across 20 domains (with its search of forced, per-host, any-host
// and global files) against parsing the same files with libplist directly; one key set in a domain of
// a real Mac's size, beside a folder of other domains; and that domain's file parsed into values
// against libplist's parse alone.
#include "Timing.hpp"
#include "core/Prefs.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Preferences.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <plist/plist.h>

namespace fs = std::filesystem;
using hushmark::platform::Plist;
namespace preferences = hushmark::platform::preferences;

namespace {

constexpr int domains = 20;
constexpr int keysPerDomain = 10;
const std::string largeDomain = "com.example.large";

std::string domainName(int d) {
    return "com.example.bench" + std::to_string(d);
}
std::string keyName(int k) {
    return "Key" + std::to_string(k);
}

// A domain shaped like a global domain: flags, numbers, texts, dates with fractions, data and lists.
Plist::Dictionary largeValues() {
    Plist::Dictionary values;
    for (int k = 0; k < 200; ++k) {
        Plist value;
        switch (k % 6) {
        case 0:
            value = k % 12 == 0;
            break;
        case 1:
            value = k * 1000;
            break;
        case 2:
            value = "value " + std::to_string(k);
            break;
        case 3:
            value = Plist::Date{613892160.229523 + k};
            break;
        case 4:
            value = Plist::Data(64, static_cast<std::uint8_t>(k));
            break;
        default:
            value = Plist::Array{k, 0.5 * k, Plist::Dictionary{{"name", keyName(k)}}};
        }
        values[keyName(k)] = value;
    }
    return values;
}

struct Mac {
    fs::path root;
    fs::path folder;
    Mac() {
        root = bench::scratch() / "Mac";
        hushmark::platform::useMac(root);
        folder = hushmark::platform::home() / "Library" / "Preferences";
        fs::create_directories(folder);
        for (int d = 0; d < 300; ++d) {
            Plist::Dictionary values;
            for (int k = 0; k < 40; ++k) values[keyName(k)] = k % 3 == 0 ? Plist(true) : Plist(k);
            hushmark::platform::writeFileAtomically(folder / (domainName(d) + ".plist"),
                                                    *Plist(values).serialize(Plist::Format::binary));
        }
        hushmark::platform::writeFileAtomically(folder / (largeDomain + ".plist"),
                                                *Plist(largeValues()).serialize(Plist::Format::binary));
    }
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

void StoreWrite(benchmark::State& state) {
    mac();
    std::int64_t counter = 0;
    for (auto _ : state)
        if (!preferences::setValue("Counter", Plist(++counter), largeDomain, preferences::Host::any).empty())
            state.SkipWithError("the write failed");
}

// As the store reads a domain that changed on disk: the file read whole, then parsed into values.
void StoreParse(benchmark::State& state) {
    const fs::path file = mac().folder / (largeDomain + ".plist");
    for (auto _ : state) benchmark::DoNotOptimize(Plist::read(file));
}

void LibplistParse(benchmark::State& state) {
    const fs::path file = mac().folder / (largeDomain + ".plist");
    for (auto _ : state) {
        const auto bytes = hushmark::platform::readFile(file);
        plist_t root = nullptr;
        plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
}

} // namespace

BENCHMARK(StoreRead);
BENCHMARK(LibplistRead);
BENCHMARK(StoreWrite);
BENCHMARK(StoreParse);
BENCHMARK(LibplistParse);
BENCHMARK_MAIN();
