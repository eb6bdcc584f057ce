/*
 * Measures and removes downloaded model sets through the system's asset service, and works out
 * whether a feature is on, off or locked off. Planning a removal compares asset types and takes a
 * size; carrying it out resets the matched sets that still hold something, retries locked ones,
 * then lets the caller's wait re-read the total. Sizes come from an inventory that threads share
 * for up to a second. An unreadable size stays unknown instead of becoming zero, and a zero is
 * checked against the folders on disk.
 */
#include "core/Models.hpp"

#include "core/Failure.hpp"
#include "core/Prefs.hpp"
#include "core/Profile.hpp"
#include "platform/Clock.hpp"
#include "platform/Paths.hpp"
#include "uaf/UAF.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <dirent.h>
#include <limits>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace hushmark {

namespace Models {

namespace {

using platform::Plist;

// A size value as its plain text form read back as a whole decimal number; anything else is 0.
std::int64_t sizeOf(const Plist& value) {
    std::string text;
    if (const auto* integer = value.integer()) return *integer;
    if (const auto* boolean = value.boolean()) return *boolean ? 1 : 0;
    if (const auto* real = value.real()) {
        // Only a finite whole number under 9.2e18 is cast, since the 64-bit limit is about
        // 9.223e18 and a cast beyond it is undefined. 1.5 counts as 0.
        if (std::isfinite(*real) && std::floor(*real) == *real && std::fabs(*real) < 9.2e18)
            return static_cast<std::int64_t>(*real);
        return 0;
    }
    if (const auto* string = value.text()) text = *string;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes a leading minus but no plus, so the plus is stepped over here; without the
    // check below, "+-5" would read as -5.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') return 0; // one sign only
    }
    std::int64_t number = 0;
    auto [stop, error] = std::from_chars(begin, end, number);
    return error == std::errc() && stop == end && begin != end ? number : 0;
}

// Sizes added up; a sum beyond what a byte count can hold stays at its end of the range, since the
// service's figures are not to be trusted to stay small.
std::int64_t added(std::int64_t sum, std::int64_t size) {
    std::int64_t result = 0;
    if (!__builtin_add_overflow(sum, size, &result)) return result;
    return size > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The last reading with its time and Mac, all guarded by `lock`. An empty `inventory` beside a set
// `readAt` is a reading that failed, which is reused like a good one.
struct Cache {
    std::mutex lock;
    std::optional<double> readAt;             // platform time, so a fast simulated clock ages it as fast
    std::optional<std::filesystem::path> mac; // a reading of another Mac (tests move) is no reading
    std::optional<Inventory> inventory;
};

Cache& cache() {
    static Cache shared;
    return shared;
}

std::string folderName(std::string assetType) {
    std::replace(assetType.begin(), assetType.end(), '.', '_');
    return assetType;
}

} // namespace

// Sums sizes by asset type over the entries marked present, so entries of 3 and 4 bytes under one
// type give 7. An entry without a true flag, a metadata dictionary or a text type is passed over;
// one without a size still lists its type, with 0.
Inventory parseInventory(const Plist::Dictionary& information) {
    Inventory result;
    auto assets = information.find("SystemAssets");
    if (assets == information.end() || assets->second.array() == nullptr) return result;
    // A list of anything but dictionaries counts as no assets at all.
    for (const auto& entry : *assets->second.array())
        if (entry.dictionary() == nullptr) return result;
    for (const auto& entry : *assets->second.array()) {
        const Plist* present = entry.find("isPresentOnDevice");
        const Plist* metadata = entry.find("metadata");
        if (present == nullptr || present->boolean() == nullptr || !*present->boolean()) continue;
        if (metadata == nullptr || metadata->dictionary() == nullptr) continue;
        const Plist* type = metadata->find("AssetType");
        if (type == nullptr || type->text() == nullptr) continue;
        const Plist* size = metadata->find("com.apple.UnifiedAssetFramework.UnarchivedSize");
        if (size == nullptr) size = metadata->find("_UnarchivedSize");
        std::int64_t& sum = result[*type->text()];
        sum = added(sum, size != nullptr ? sizeOf(*size) : 0);
    }
    return result;
}

// The lock is held across the service call, so callers that arrive together wait and then share
// one reading. A size asked for again within a second may predate a change.
std::optional<Inventory> inventory() {
    Cache& shared = cache();
    std::lock_guard guard(shared.lock);
    const double now = platform::now();
    const auto mac = platform::macRoot();
    if (shared.readAt && now - *shared.readAt < 1.0 && shared.mac == mac) return shared.inventory;
    std::optional<Inventory> result;
    if (UAFLoad())
        if (auto information = UAFInformation(nullptr); information && information->dictionary())
            result = parseInventory(*information->dictionary());
    shared.readAt = now;
    shared.mac = mac;
    shared.inventory = result;
    return result;
}

// A known set missing from a good inventory holds 0 bytes. The service is asked about the single
// set only when the catalogue doesn't know the name or there is no inventory, and a negative
// answer means unknown.
std::optional<std::int64_t> bytes(const std::string& name) {
    if (auto set = Catalog::modelSet(name))
        if (auto map = inventory()) {
            auto found = map->find(set->assetType);
            return found != map->end() ? found->second : 0;
        }
    const std::int64_t downloaded = UAFDownloadedBytes(name, nullptr);
    return downloaded < 0 ? std::nullopt : std::optional(downloaded);
}

// One unreadable set makes the whole total unknown, since a partial sum would look like a real
// one.
std::optional<std::int64_t> total(const std::vector<std::string>& sets, const SizeReader& read) {
    std::int64_t sum = 0;
    for (const auto& set : sets) {
        auto value = read(set);
        if (!value) return std::nullopt;
        sum = added(sum, *value);
    }
    return sum;
}

std::optional<std::int64_t> entryCount(const std::string& folder) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return std::nullopt;
    std::int64_t count = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") ++count;
    }
    ::closedir(directory);
    return count;
}

// Whether the folder holds more than its catalogue files. A missing folder is a plain no, but
// doubts, such as a folder that can't be opened or that changes during the look, answer true, so a
// failed look isn't taken for an empty folder.
bool folderHoldsFiles(const std::string& assetType, const std::string& root) {
    const std::string name = folderName(assetType);
    const std::string folder = root + "/" + name;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return errno != ENOENT;
    const auto entries = entryCount(folder);
    if (!entries) return true;
    const std::string purpose = folder + "/purpose_auto";
    // With no purpose_auto there is nothing to discount, so a single entry is enough. A dangling
    // link gets past this lstat and answers true at the stat below.
    if (::lstat(purpose.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return *entries > 0;
    if (::stat(purpose.c_str(), &info) != 0) return true;
    // Kept from before the counting and compared afterwards. If a catalogue file appeared between
    // the count and the lookups, one model file and one catalogue file would cancel out and the
    // folder would pass as empty.
    const timespec modified = info.st_mtim;
    const auto inside = entryCount(purpose);
    if (!inside) return true;
    std::int64_t catalogue = 0;
    for (const char* suffix : {".xml", ".xml.purged"}) {
        struct stat file {};
        if (::lstat((purpose + "/" + name + suffix).c_str(), &file) == 0) ++catalogue;
    }
    if (::stat(purpose.c_str(), &info) != 0 || info.st_mtim.tv_sec != modified.tv_sec ||
        info.st_mtim.tv_nsec != modified.tv_nsec)
        return true;
    if (*entries >= 2) return true;
    // Both catalogue files and nothing else compare 2 > 2, so false; one more entry gives 3 > 2.
    return *inside > catalogue;
}

bool anyFolderHoldsFiles(const std::vector<std::string>& sets) {
    const std::string root = platform::path(assetsRoot).string();
    return std::any_of(sets.begin(), sets.end(), [&](const std::string& name) {
        auto set = Catalog::modelSet(name);
        return set && folderHoldsFiles(set->assetType, root);
    });
}

bool holdsSomething(const std::string& name) {
    const auto size = bytes(name);
    if (size && *size > 0) return true;
    const auto set = Catalog::modelSet(name);
    return set && folderHoldsFiles(set->assetType, platform::path(assetsRoot).string());
}

// Sorts the sets by whether their asset type on this system equals the catalogue's, keeping their
// order. A name the catalogue doesn't know throws, so no partial result comes back.
Matching matching(const std::vector<std::string>& sets,
                  const std::function<std::optional<std::string>(const std::string&)>& assetType) {
    Matching result;
    for (const auto& name : sets) {
        auto set = Catalog::modelSet(name);
        if (!set) throw Failure("unknown model set " + name);
        auto type = assetType(name);
        if (!type)
            result.skipped.emplace_back(name, "not found on this version of macOS, so it was left alone");
        else if (*type == set->assetType)
            result.matched.push_back(name);
        else
            result.skipped.emplace_back(name, "its asset type is " + *type +
                                                  " on this version of macOS, so it was left alone");
    }
    return result;
}

bool isLocked(const platform::Error& error) {
    if (error.userInfo.count("currentLockUsage") != 0) return true;
    return error.localizedDescription().find("current locks") != std::string::npos;
}

ResetOutcome reset(const std::string& set, double timeout) {
    // Shared with the completion, which may arrive after this call gave up waiting.
    struct Slot {
        platform::Semaphore done;
        std::mutex lock;
        std::optional<platform::Error> error;
    };
    auto slot = std::make_shared<Slot>();
    // The lambda holds its own reference to the slot, so a completion after the timeout still
    // writes to live memory. The error is stored before the signal, so a wait that succeeds finds
    // it.
    UAFResetAssetSets({set}, [slot](std::optional<platform::Error> error) {
        {
            std::lock_guard guard(slot->lock);
            slot->error = std::move(error);
        }
        slot->done.signal();
    });
    if (!slot->done.wait(timeout)) return {ResetOutcome::Kind::timedOut, {}};
    std::lock_guard guard(slot->lock);
    if (!slot->error) return {ResetOutcome::Kind::done, {}};
    if (isLocked(*slot->error)) return {ResetOutcome::Kind::locked, {}};
    return {ResetOutcome::Kind::failed, slot->error->localizedDescription() + " (" + slot->error->domain +
                                            " " + std::to_string(slot->error->code) + ")"};
}

// Makes at most one attempt more than there are delays, and only a locked outcome earns another.
// Delays of 5 and 15 allow three attempts with 20 seconds of sleep between them; a timeout or
// failure ends it at once.
ResetOutcome retrying(const std::function<ResetOutcome()>& attempt, const std::vector<double>& delays,
                      const std::function<void(double)>& sleep) {
    ResetOutcome outcome = attempt();
    for (double delay : delays) {
        if (outcome.kind != ResetOutcome::Kind::locked) break;
        sleep(delay);
        outcome = attempt();
    }
    return outcome;
}

// Returns the sets left with a reason, the skipped ones first. A set that holds nothing is passed
// over without a reset or a reason, so an empty result doesn't mean that each set was reset.
SetReasons remove(const std::vector<std::string>& sets, double timeout,
                  const std::vector<double>& retryDelays) {
    if (sets.empty()) throw Failure("no model sets selected");
    auto split = matching(sets, UAFAssetType);
    SetReasons result = split.skipped;
    for (const auto& name : split.matched) {
        if (!holdsSomething(name)) continue;
        const auto outcome = retrying([&] { return reset(name, timeout); }, retryDelays,
                                      [](double delay) { platform::sleepFor(delay); });
        switch (outcome.kind) {
        case ResetOutcome::Kind::done:
            break;
        case ResetOutcome::Kind::locked:
            result.emplace_back(name,
                                "macOS is still using these models, so it wouldn't delete them yet. Restart "
                                "your Mac, then run Hushmark again to delete them.");
            break;
        case ResetOutcome::Kind::timedOut:
            result.emplace_back(name, "no answer in " + std::to_string(static_cast<std::int64_t>(timeout)) +
                                          " seconds");
            break;
        case ResetOutcome::Kind::failed:
            // An error counts only if something is still there; a reset that reported one but left
            // the set empty gets no reason.
            if (holdsSomething(name)) result.emplace_back(name, outcome.message);
            break;
        }
    }
    return result;
}

// An unknown `before` leads to removal, since an empty optional doesn't equal 0. Each call of the
// check then replaces `after` with a fresh total, so the result carries the last reading, and an
// unknown total doesn't pass for 0.
ModelRemovalResult
decideRemoval(const std::vector<std::string>& sets, std::optional<std::int64_t> before,
              const std::function<SetReasons(const std::vector<std::string>&)>& remove,
              const std::function<std::optional<std::int64_t>(const std::vector<std::string>&)>& total,
              const std::function<bool(const std::function<bool()>&)>& wait) {
    if (sets.empty() || before == 0) return {before, 0, {}, true};
    ModelRemovalResult result{before, std::nullopt, remove(sets), false};
    result.confirmed = wait([&] {
        result.after = total(sets);
        return result.after == 0;
    });
    return result;
}

RemovalPlan planRemoval(const std::vector<std::string>& sets) {
    RemovalPlan plan;
    // The type lookup serves as a probe: a service that loads but can't name this set's type
    // counts as unavailable, and the sets are then passed on unchecked and unmeasured.
    plan.available = UAFLoad() && UAFAssetType("com.apple.modelcatalog").has_value();
    if (!plan.available) {
        plan.matched = sets;
        return plan;
    }
    auto split = matching(sets, UAFAssetType);
    plan.matched = std::move(split.matched);
    plan.skipped = std::move(split.skipped);
    if (plan.matched.empty()) {
        plan.before = 0;
        return plan;
    }
    plan.before = total(plan.matched, bytes);
    // An unknown size differs from 0 and so needs removal. The folders are looked at only when the
    // size reads 0.
    plan.needed = plan.before != 0 || anyFolderHoldsFiles(plan.matched);
    return plan;
}

ModelRemovalResult removePlanned(const RemovalPlan& plan,
                                 const std::function<bool(const std::function<bool()>&)>& wait) {
    if (!plan.needed) return {plan.before, 0, {}, true};
    // Sets that read 0 with files left are sent all the same: the decision removes when it can't tell.
    auto result = decideRemoval(
        plan.matched, plan.before == 0 ? std::nullopt : plan.before,
        [](const std::vector<std::string>& names) {
            // Each attempt gets its own 120 seconds, so waiting on one set can take up to about
            // 380: three attempts and 20 seconds of sleep.
            return Models::remove(names, 120, {5, 15});
        },
        [](const std::vector<std::string>& names) { return Models::total(names, bytes); }, wait);
    // Puts the planned figure back, because a 0 was passed on as unknown above.
    result.before = plan.before;
    return result;
}

} // namespace Models

namespace Settings {

namespace {

const std::string restrictionsDomain = "com.apple.applicationaccess";

bool isBool(const std::optional<platform::Plist>& value, bool expected) {
    return value && value->boolean() != nullptr && *value->boolean() == expected;
}

} // namespace

// Tests for forced off first, then for off by preference values, and otherwise answers on.
// Restrictions count only when forced, so a feature with nothing but restrictions is either locked
// off or on.
FeatureState state(const Feature& feature) {
    bool locked = true;
    for (const auto& key : feature.restrictions)
        if (!Prefs::isForced(restrictionsDomain, key) ||
            !isBool(Prefs::read(restrictionsDomain, key, false), false)) {
            locked = false;
            break;
        }
    if (locked)
        for (const auto& preference : feature.preferences)
            if (!Prefs::isForced(preference.domain, preference.key) ||
                !isBool(Prefs::read(preference.domain, preference.key, false), preference.off)) {
                locked = false;
                break;
            }
    const bool hasSwitch = !feature.restrictions.empty() || !feature.preferences.empty();
    if (locked && hasSwitch) return FeatureState::lockedOff;
    // Reached only by a feature with no restrictions and no preferences, where the loops above had
    // nothing to refute. The installed profile's marker decides, and a feature it kept goes on to
    // the model check.
    if (locked) {
        const auto marker = Profile::installed();
        if (marker.on && marker.ai && marker.kept.count(feature.id) == 0) return FeatureState::lockedOff;
    }
    if (!feature.preferences.empty() &&
        std::all_of(feature.preferences.begin(), feature.preferences.end(),
                    [](const ForcedPreference& preference) {
                        return isBool(Prefs::read(preference.domain, preference.key, false), preference.off);
                    }))
        return FeatureState::off;
    if (hasSwitch) return FeatureState::on;
    return modelState(feature.modelSets);
}

// One set with bytes makes the feature on, even after an unreadable one: unknown, 0, 5 gives on,
// while unknown, 0 gives unknown. No sets at all give off.
FeatureState modelState(const std::vector<std::string>& sets, const SizeReader& read) {
    bool unknown = false;
    for (const auto& set : sets) {
        auto value = read(set);
        if (value && *value > 0) return FeatureState::on;
        if (!value || *value < 0) unknown = true;
    }
    return unknown ? FeatureState::unknown : FeatureState::off;
}

} // namespace Settings
} // namespace hushmark
