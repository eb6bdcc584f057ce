// The asset-service requests with their retries, and the reading of model sizes and feature states.
#include "cli/Commands.hpp"
#include "cli/Term.hpp"
#include "core/Catalog.hpp"
#include "core/Models.hpp"
#include "selftest/Families.hpp"
#include "uaf/UAF.hpp"

#include <map>

namespace hushmark::selftest {

namespace {

using platform::Error;
using platform::Plist;
using Outcome = Models::ResetOutcome;

// Two delays allow three attempts, one at the start and one after each wait. The retry checks
// record or ignore the delays instead of sleeping.
const std::vector<double> retryDelays{5, 15};
const std::string assetDomain = "com.apple.UnifiedAssetFramework";

std::vector<std::string> allSetNames() {
    std::vector<std::string> names;
    for (const auto& set : Catalog::modelSets()) names.push_back(set.name);
    return names;
}

// Makes a size lookup without asking the system: "first" gets the first value and every other name
// gets the second. An empty value means the size couldn't be read, which is not the same as 0.
SizeReader reader(std::optional<std::int64_t> first, std::optional<std::int64_t> second) {
    return [=](const std::string& name) { return name == "first" ? first : second; };
}

} // namespace

// Requests are followed from refusal of bad input, through telling errors apart, to retrying and
// matching. The sizes, errors and outcomes are made up here; the catalog's names and types are the
// real ones.
void assetServiceChecks(Runner& runner) {
    runner.check(Runner::throwsFailure([] { Models::remove({}, 120, retryDelays); }),
                 "an empty removal is refused before anything is sent");
    runner.check(
        Runner::throwsFailure([] { Models::remove({"com.apple.something.else"}, 120, retryDelays); }),
        "an unknown set is refused");

    // The lock error and the plain one share domain and code -1, so those two can't tell them
    // apart; only the description and the currentLockUsage entry differ.
    Error lock = Error::described(assetDomain, -1, "Could not eliminate as there are current locks");
    lock.userInfo["currentLockUsage"] = Plist::Dictionary{};
    const Error plain{assetDomain, -1, {}};
    runner.check(Models::isLocked(lock), "the asset service's lock error is recognised");
    runner.check(!Models::isLocked(plain), "other errors are not taken for a lock");

    // Codes 4097 and 4099 in the Cocoa domain count as a refused connection. The neighbouring
    // 4101, the lock error from another domain and no error at all must not.
    const auto connection = [](std::int64_t code) { return Error{platform::cocoaErrorDomain, code, {}}; };
    runner.check(
        UAFRefusedConnection(connection(4097)) && UAFRefusedConnection(connection(4099)) &&
            !UAFRefusedConnection(lock) && !UAFRefusedConnection(std::nullopt) &&
            !UAFRefusedConnection(connection(4101)),
        "a refused asset service connection is sent again through siriknowledged, other errors are not");

    {
        int attempts = 0;
        std::vector<double> waits;
        const auto outcome = Models::retrying(
            [&] {
                ++attempts;
                // Attempts one and two answer locked and the third answers done, so the recorded
                // waits must be exactly 5 and then 15, with no wait after success.
                return attempts < 3 ? Outcome{Outcome::Kind::locked, {}} : Outcome{Outcome::Kind::done, {}};
            },
            retryDelays, [&](double delay) { waits.push_back(delay); });
        runner.check(outcome.kind == Outcome::Kind::done && attempts == 3 && waits == retryDelays,
                     "a locked set is asked again after each wait until it goes");
    }
    {
        int attempts = 0;
        const auto outcome = Models::retrying(
            [&] {
                ++attempts;
                return Outcome{Outcome::Kind::locked, {}};
            },
            retryDelays, [](double) {});
        // The first attempt plus one for each of the two delays makes three, after which the last
        // locked outcome is handed back rather than turned into a failure.
        runner.check(outcome.kind == Outcome::Kind::locked && attempts == 3,
                     "a set that stays locked is tried three times, then reported");
    }
    {
        int attempts = 0;
        Models::retrying(
            [&] {
                ++attempts;
                return Outcome{Outcome::Kind::failed, "x"};
            },
            retryDelays, [](double) {});
        runner.check(attempts == 1, "other failures are not retried");
    }

    const auto names = allSetNames();
    const std::string spatial = "com.apple.MobileAsset.UAF.Photos.SpatialPhotosRelive";
    {
        // The lookup answers with the catalog's own asset type for each set except one, so exactly
        // that set disagrees and has to be skipped.
        std::map<std::string, std::string> types;
        for (const auto& set : Catalog::modelSets()) types[set.name] = set.assetType;
        bool held = false;
        // An exception leaves held false, so it shows up as a failed check and doesn't end the
        // run.
        try {
            const auto result =
                Models::matching(names, [&](const std::string& name) -> std::optional<std::string> {
                    return name == spatial ? "com.apple.something.else" : types[name];
                });
            std::vector<std::string> expected;
            for (const auto& name : names)
                if (name != spatial) expected.push_back(name);
            // The comparison with expected is by order as well as content, so matching must keep
            // the order in which the names were given.
            held = result.matched == expected && result.skipped.size() == 1 &&
                   result.skipped[0].first == spatial;
        } catch (...) {
        }
        runner.check(held, "a set this macOS describes differently is left alone and the rest still go");
    }
    {
        bool held = false;
        try {
            // No type for a name means the set isn't known to the system. Having every name
            // skipped must be an ordinary result, not an exception, which the catch below would
            // turn into a failure.
            const auto result = Models::matching(names, [](const std::string&) { return std::nullopt; });
            held = result.matched.empty() && result.skipped.size() == names.size();
        } catch (...) {
        }
        runner.check(held, "sets this macOS does not have are left alone");
    }
}

// One rule runs through these checks: an unread size stays unknown and is never treated as 0,
// whether in totals, feature states or labels.
void sizeChecks(Runner& runner) {
    {
        const auto entry = [](bool present, Plist::Dictionary metadata) {
            return Plist(
                Plist::Dictionary{{"isPresentOnDevice", present}, {"metadata", std::move(metadata)}});
        };
        Plist::Array assets;
        assets.push_back(entry(true, {{"AssetType", "a"}, {"_UnarchivedSize", 100}}));
        // This entry gives its size under the other key and as text, and both forms must be
        // understood: 100 from the entry above plus 50 makes the 150 expected for "a".
        assets.push_back(
            entry(true, {{"AssetType", "a"}, {"com.apple.UnifiedAssetFramework.UnarchivedSize", "50"}}));
        // The 999 must not be added, because this asset isn't on the device.
        assets.push_back(entry(false, {{"AssetType", "a"}, {"_UnarchivedSize", 999}}));
        // An asset that is present but has no size still creates an entry for its type, with 0.
        assets.push_back(entry(true, {{"AssetType", "b"}}));
        const Inventory expected{{"a", 150}, {"b", 0}};
        runner.check(Models::parseInventory({{"SystemAssets", std::move(assets)}}) == expected,
                     "the inventory counts only assets that are on disk");
    }

    const std::vector<std::string> two{"first", "second"};
    const std::optional<std::int64_t> unknown;
    runner.check(Models::total(two, reader(5, 7)) == 12, "known model sizes are added");
    runner.check(Models::total(two, reader(0, 0)) == 0, "known zero sizes stay zero");
    runner.check(!Models::total(two, reader(unknown, unknown)), "failed size queries do not become zero");
    // A known 0 beside an unread size could look like an empty total, yet the unread set may hold
    // data, so the result has to stay empty.
    runner.check(!Models::total(two, reader(0, unknown)), "one unknown size keeps a zero total unknown");
    runner.check(!Models::total(two, reader(5, unknown)),
                 "one unknown size does not produce a partial total");
    {
        bool asked = false;
        // With no names the total is a known 0, and the flag shows that it was reached without
        // calling the lookup.
        const auto total = Models::total({}, [&](const std::string&) {
            asked = true;
            return std::optional<std::int64_t>(1);
        });
        runner.check(total == 0 && !asked, "an empty total needs no asset queries");
    }
    runner.check(Settings::modelState(two, reader(unknown, unknown)) == FeatureState::unknown,
                 "unavailable model sizes produce an unknown feature state");
    // Off needs every size to be known and zero; one unread size is enough to prevent that claim.
    runner.check(Settings::modelState(two, reader(0, unknown)) == FeatureState::unknown,
                 "zero and unknown sizes do not turn a feature off");
    // The order matters here: the unknown size comes first, and the known 5 after it must still
    // decide for on.
    runner.check(Settings::modelState(two, reader(unknown, 5)) == FeatureState::on,
                 "a known downloaded model keeps a feature on");
    runner.check(Settings::modelState(two, reader(0, 0)) == FeatureState::off,
                 "a model-only feature is off when every size is zero");
    runner.check(FeatureState::unknown != FeatureState::off, "unknown feature states do not count as off");

    {
        const auto contains = [](const std::string& cell, const std::string& part) {
            return cell.find(part) != std::string::npos;
        };
        // The expected text for 1024 bytes comes from Term::size itself, so the check holds
        // whatever way sizes are written. Searching within the cell allows for other text around
        // the label.
        runner.check(contains(Commands::modelSize(std::nullopt), "unknown") &&
                         contains(Commands::modelSize(0), "none") &&
                         contains(Commands::modelSize(1024), Term::size(1024)),
                     "model size labels distinguish unknown, empty and downloaded");
    }
}

} // namespace hushmark::selftest
