/*
 * Checks how model sets are sized, matched, reset and deleted, from plain functions up to whole
 * runs against a simulated Mac. The fixture tests point the process at that Mac, change its asset
 * service with macsim commands, then compare outcomes, the request log and the files left. The
 * Bridge tests put stub frameworks in the service's place to produce malformed answers and
 * competing callbacks. The chosen Mac, the time scale and the replaced framework are shared by the
 * whole process, so a test that sets them has to put them back.
 */
#include "core/Models.hpp"

#include "Run.hpp"
#include "core/Catalog.hpp"
#include "core/Failure.hpp"
#include "core/Prefs.hpp"
#include "core/Profile.hpp"
#include "platform/AssetService.hpp"
#include "platform/Clock.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Preferences.hpp"
#include "uaf/UAF.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace hushmark;
using platform::Error;
using platform::Plist;
using Outcome = Models::ResetOutcome;

namespace {

// These are the names of asset sets, which is what resets are asked for. The asset type behind a
// set is a separate name that also decides its folder: for this one it is
// com.apple.MobileAsset.UAF.FM.GenerativeModels.
const std::string foundation = "com.apple.modelcatalog";
const std::string visual = "com.apple.MobileAsset.UAF.FM.Visual";
const std::string cleanup = "com.apple.MobileAsset.UAF.Photos.MagicCleanup";

// A simulated Mac the process points at, with its asset service and a fast clock.
class AssetTest : public ::testing::Test {
protected:
    explicit AssetTest(std::vector<std::string> init = {"--model-bytes", "4000000"}) : mac(init) {}
    void SetUp() override {
        platform::useMac(mac.root());
        // Fast enough for the 120 s time-out and the 5 s and 15 s retries, slow enough that a busy
        // machine still answers a reset within the (1.2 s) time-out.
        platform::setTimeScale(100);
    }
    // GoogleTest calls this before the fixture's members are destroyed, so the process stops
    // pointing at the simulated Mac while that Mac still exists.
    void TearDown() override {
        platform::setTimeScale(0);
        platform::useMac(std::nullopt);
    }
    // Puts the Mac's root after the subcommand, so {"asset", set, "--size", "0"} runs as "asset
    // <root> set --size 0". The list must hold at least the subcommand, because the insertion
    // point is one past its start. A failed ASSERT_EQ returns from this helper only; the calling
    // test is marked as failed but carries on.
    void macsim(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin() + 1, mac.root().string());
        auto outcome = testing_support::run(testing_support::macsim(), arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
    }
    // Gives the reset lines of the service's log in the order they were written, leaving out other
    // kinds of request. A log that doesn't exist reads as no requests, not as an error.
    std::vector<std::string> requests() const {
        std::ifstream log(mac.root() / ".macsim" / "asset-requests.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);)
            if (line.rfind("reset ", 0) == 0) lines.push_back(line);
        return lines;
    }
    fs::path folderOf(const std::string& set) const {
        std::string name = Catalog::modelSet(set)->assetType;
        std::replace(name.begin(), name.end(), '.', '_');
        return platform::path(Models::assetsRoot) / name;
    }
    // The set must be in the catalogue, since the result of the lookup is dereferenced unchecked.
    bool holdsFiles(const std::string& set) const {
        return Models::folderHoldsFiles(Catalog::modelSet(set)->assetType,
                                        platform::path(Models::assetsRoot).string());
    }

    testing_support::SimulatedMac mac;
};

class NoFramework : public AssetTest {
protected:
    // These options replace the fixture's default list, so --model-bytes is not passed for this
    // Mac.
    NoFramework() : AssetTest({"--no-asset-framework"}) {}
};

} // namespace

// Takes one set through success, locks, refused connections, silence and a foreign error. Each row
// gets a Mac of its own, so neither the log nor deleted files carry over from the row before.
TEST_F(AssetTest, EachRoadOfAReset) {
    const std::string subscription = "reset com.apple.siri.uaf.subscription.service " + foundation;
    const std::string service = "reset com.apple.siri.uaf.service " + foundation;
    struct Case {
        std::vector<std::string> setUp; // macsim arguments
        Outcome outcome;
        std::vector<std::string> requests;
        std::vector<double> sleeps;
        bool filesGone;
    };
    // Only a lock leads to another attempt. With "--locked 1" the first request is turned down, 5
    // is slept, and the second succeeds: two requests, one delay. With "forever" both delays are
    // used up, giving three requests and the outcome locked. A refused first service is different:
    // the second service is tried within the same attempt, so no delay is recorded. A time-out or
    // any other error ends the run after that attempt.
    const Case table[] = {
        {{}, {Outcome::Kind::done, {}}, {subscription}, {}, true},
        {{"asset", foundation, "--locked", "1"},
         {Outcome::Kind::done, {}},
         {subscription, subscription},
         {5},
         true},
        {{"asset", foundation, "--locked", "forever"},
         {Outcome::Kind::locked, {}},
         {subscription, subscription, subscription},
         {5, 15},
         false},
        {{"asset-service", "--refuse", "first"},
         {Outcome::Kind::done, {}},
         {subscription, service},
         {},
         true},
        {{"asset-service", "--refuse", "both"},
         {Outcome::Kind::failed, "The connection to service named com.apple.siri.uaf.service was "
                                 "invalidated. (NSCocoaErrorDomain 4099)"},
         {subscription, service},
         {},
         false},
        {{"asset", foundation, "--unanswered"}, {Outcome::Kind::timedOut, {}}, {subscription}, {}, false},
        {{"asset", foundation, "--error", "com.example.other", "7", "it broke"},
         {Outcome::Kind::failed, "it broke (com.example.other 7)"},
         {subscription},
         {},
         false},
    };
    for (const auto& c : table) {
        testing_support::SimulatedMac fresh({"--model-bytes", "4000000"});
        platform::useMac(fresh.root());
        if (!c.setUp.empty()) {
            auto arguments = c.setUp;
            arguments.insert(arguments.begin() + 1, fresh.root().string());
            ASSERT_EQ(testing_support::run(testing_support::macsim(), arguments).status, 0);
        }
        ASSERT_TRUE(UAFLoad());
        std::vector<double> sleeps;
        // The delays are handed to a callback that records them instead of waiting, so the table
        // can compare the plain 5 and 15. The 120 is still real waiting, shortened by the time
        // scale.
        const auto outcome = Models::retrying([&] { return Models::reset(foundation, 120); }, {5, 15},
                                              [&](double delay) { sleeps.push_back(delay); });
        const std::string label = c.setUp.empty() ? "done" : c.setUp.back();
        EXPECT_EQ(outcome.kind, c.outcome.kind) << label;
        EXPECT_EQ(outcome.message, c.outcome.message) << label;
        std::ifstream log(fresh.root() / ".macsim" / "asset-requests.log");
        std::vector<std::string> sent;
        for (std::string line; std::getline(log, line);)
            if (line.rfind("reset ", 0) == 0) sent.push_back(line);
        EXPECT_EQ(sent, c.requests) << label;
        EXPECT_EQ(sleeps, c.sleeps) << label;
        // The disk is checked apart from the reported outcome: files may be gone only in rows that
        // end as done, and a time-out or failure must leave them in place.
        EXPECT_EQ(!Models::folderHoldsFiles("com.apple.MobileAsset.UAF.FM.GenerativeModels",
                                            (fresh.root() / "System/Library/AssetsV2").string()),
                  c.filesGone)
            << label;
    }
}

// One call handles three sets that behave differently, which shows that trouble with one doesn't
// stop the others. Only sets that stay are returned, in the order asked for, each with its reason;
// foundation is missing from the result because its second attempt worked.
TEST_F(AssetTest, RemoveRetriesALockedSetAndReportsWhatStays) {
    ASSERT_TRUE(UAFLoad());
    macsim({"asset", foundation, "--locked", "1"});
    macsim({"asset", visual, "--locked", "forever"});
    // The reason for this set names the 120 seconds that were asked for, not the shorter time that
    // passes under the time scale.
    macsim({"asset", cleanup, "--unanswered"});
    const auto left = Models::remove({foundation, visual, cleanup}, 120, {5, 15});
    EXPECT_EQ(left, (SetReasons{{visual,
                                 "macOS is still using these models, so it wouldn't delete them yet. Restart "
                                 "your Mac, then run Hushmark again to delete them."},
                                {cleanup, "no answer in 120 seconds"}}));
    const auto sent = requests();
    EXPECT_EQ(
        std::count(sent.begin(), sent.end(), "reset com.apple.siri.uaf.subscription.service " + foundation),
        2);
    // Three requests are the first attempt plus one for each of the two delays.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "reset com.apple.siri.uaf.subscription.service " + visual),
              3);
    EXPECT_FALSE(holdsFiles(foundation));
    EXPECT_TRUE(holdsFiles(visual));

    // A set with nothing left is not sent again.
    platform::sleepFor(1.2); // past the one-second inventory cache
    // The log is compared before and after, because an empty result alone would look the same if
    // the set had been sent and deleted again.
    const auto before = requests().size();
    EXPECT_TRUE(Models::remove({foundation}, 120, {5, 15}).empty());
    EXPECT_EQ(requests().size(), before);
    // An empty list or a name outside the catalogue is a caller's mistake and throws. It is not
    // reported as a set that stayed, even when a valid set stands beside it.
    EXPECT_THROW(Models::remove({}, 120, {}), Failure);
    EXPECT_THROW(Models::remove({foundation, "com.apple.something.else"}, 120, {}), Failure);
}

TEST_F(AssetTest, SizesComeFromTheModelFoldersOrWhatTheServiceIsTold) {
    EXPECT_EQ(Models::bytes(foundation), 4'000'000);
    // Each set holds the 4,000,000 bytes the Mac was created with, so two sets make 8,000,000.
    EXPECT_EQ(Models::total({foundation, visual}, Models::bytes), 8'000'000);
    macsim({"asset", visual, "--size", "0"});
    // With the inventory out of reach, sizes have to come from what the service says about each
    // set. That figure can disagree with the disk: visual is reported as 0 while its files are
    // still there, so a size of 0 is no proof that a set is gone.
    macsim({"asset-service", "--inventory", "unavailable"});
    platform::sleepFor(1.2); // past the one-second inventory cache
    EXPECT_EQ(Models::bytes(visual), 0) << "the service reports 0 although files are left";
    EXPECT_TRUE(holdsFiles(visual));
    EXPECT_EQ(Models::bytes(foundation), 4'000'000);
    macsim({"asset", foundation, "--size", "unknown"});
    EXPECT_FALSE(Models::bytes(foundation));
    // One unknown size makes the whole total unknown. Visual's 0 is not passed off as the sum for
    // both sets.
    EXPECT_FALSE(Models::total({visual, foundation}, Models::bytes));
}

TEST_F(NoFramework, WithoutTheFrameworkNothingIsKnownAndNothingIsSent) {
    EXPECT_FALSE(UAFLoad());
    EXPECT_FALSE(UAFAssetType(foundation));
    std::optional<Error> error;
    // Failure is -1 with the reason in the error argument, which keeps 0 free as a real size.
    EXPECT_EQ(UAFDownloadedBytes(foundation, &error), -1);
    EXPECT_EQ(error->localizedDescription(), "asset status interface unavailable");
    // Cleared so that the next check can't pass on the error left by the previous call.
    error.reset();
    EXPECT_FALSE(UAFInformation(&error));
    EXPECT_EQ(error->localizedDescription(), "asset inventory interface unavailable");
    EXPECT_FALSE(Models::inventory());
    EXPECT_FALSE(Models::bytes(foundation));
    // The lookup knows no type for either set, so both land in skipped. Remove then reports them
    // as left alone, and the request log stays empty.
    const auto split = Models::matching({foundation, visual}, UAFAssetType);
    EXPECT_TRUE(split.matched.empty());
    EXPECT_EQ(split.skipped.size(), 2u);
    const auto left = Models::remove({foundation, visual}, 120, {5, 15});
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].second, "not found on this version of macOS, so it was left alone");
    EXPECT_TRUE(requests().empty());
    // The outer optional tells whether the completion ran at all, the inner one whether it brought
    // an error. With a single optional, a completion that never ran would look like success. The
    // check straight after the call also requires the completion to have run by then.
    std::optional<std::optional<Error>> result;
    UAFResetAssetSets({foundation}, [&](std::optional<Error> e) { result = e; });
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->localizedDescription(), "asset service interface unavailable");
}

TEST(Bridge, EmptyResetAndInventoryShapes) {
    std::optional<std::optional<Error>> result;
    UAFResetAssetSets({}, [&](std::optional<Error> e) { result = e; });
    ASSERT_TRUE(result && *result);
    // Refused under the app's own error domain.
    EXPECT_EQ((*result)->localizedDescription(), "refusing to reset an empty list of asset sets");
    EXPECT_EQ((*result)->domain, "hushmark");

    struct Case {
        std::optional<Plist> answer;
        bool dictionary;
        std::string error;
    };
    // An answer may be a dictionary already or JSON text that parses to one. Text that parses to
    // something else, such as "3" or "null", has an unexpected shape, while text that doesn't
    // parse at all gets the format error. The escaped bytes in that message are a typographic
    // apostrophe in UTF-8.
    const Case table[] = {
        {Plist(Plist::Dictionary{{"SystemAssets", Plist::Array{}}}), true, ""},
        {Plist(R"({"SystemAssets": [{"isPresentOnDevice": true}]})"), true, ""},
        {Plist("[1, 2]"), false, "asset inventory has an unexpected shape"},
        {Plist("null"), false, "asset inventory has an unexpected shape"}, // not an empty inventory
        {Plist("3"), false, "asset inventory has an unexpected shape"},
        {Plist("\"text\""), false, "asset inventory has an unexpected shape"},
        {Plist("not json"), false,
         "The data couldn\xe2\x80\x99t be read because it isn\xe2\x80\x99t in the correct format."},
        {Plist(Plist::Array{}), false, "asset inventory has an unexpected shape"},
        {std::nullopt, false, "asset inventory has an unexpected shape"},
    };
    for (const auto& c : table) {
        auto framework = std::make_shared<platform::assets::Framework>();
        framework->information = [&](std::optional<Error>&) { return c.answer; };
        platform::assets::replace(framework);
        std::optional<Error> error;
        auto inventory = UAFInformation(&error);
        EXPECT_EQ(inventory.has_value(), c.dictionary);
        EXPECT_EQ(error ? error->localizedDescription() : "", c.error);
    }
    // The last stub still refers to the loop's row, which no longer exists, so it has to be
    // dropped before anything asks for the inventory again.
    platform::assets::replace(nullptr);
}

TEST(Bridge, AnInventoryNestedDeeperThanAnyAnswerIsRefusedWithoutCrashing) {
    // Deep enough to overflow the stack of a conversion that recursed without a limit.
    const std::string deep =
        R"({"SystemAssets": )" + std::string(300'000, '[') + std::string(300'000, ']') + "}";
    const std::string shallow = R"({"SystemAssets": [[[[1]]]]})";
    for (const auto& [text, usable] : {std::pair{deep, false}, std::pair{shallow, true}}) {
        auto framework = std::make_shared<platform::assets::Framework>();
        // The text is copied into the stub under a name of its own, because C++17 lambdas can't
        // capture a structured binding directly.
        framework->information = [text = text](std::optional<Error>&) { return std::optional(Plist(text)); };
        platform::assets::replace(framework);
        std::optional<Error> error;
        EXPECT_EQ(UAFInformation(&error).has_value(), usable);
        EXPECT_EQ(error ? error->localizedDescription() : "",
                  usable ? "" : "asset inventory has an unexpected shape");
    }
    platform::assets::replace(nullptr);
}

// Covers the callbacks of a reset: a connection that reports twice, two services that both fail,
// and a framework that takes no operations.
TEST(Bridge, AReplyAndAConnectionErrorDeliverOnlyTheFirst) {
    struct Racing : platform::assets::Connection {
        bool invalidated = false;
        void resume() override {}
        void invalidate() override { invalidated = true; }
        void send(const Plist& request, platform::assets::Reply reply,
                  std::function<void(Error)> failed) override {
            EXPECT_EQ(*request.find("Operation"), Plist("ResetAssetSets"));
            // A reply without an error means success. The failure that follows on the same
            // connection must be dropped; if it got through, the completion would run twice or the
            // second service would be tried.
            reply(std::nullopt);
            failed(Error{platform::cocoaErrorDomain, 4097, {}});
        }
    };
    auto connection = std::make_shared<Racing>();
    auto framework = std::make_shared<platform::assets::Framework>();
    framework->connect = [&](const std::string&) { return connection; };
    platform::assets::replace(framework);
    int calls = 0;
    UAFResetAssetSets({foundation}, [&](std::optional<Error> error) {
        ++calls;
        EXPECT_FALSE(error);
        EXPECT_TRUE(connection->invalidated) << "invalidated before the completion runs";
    });
    EXPECT_EQ(calls, 1);

    auto refusing = std::make_shared<platform::assets::Framework>();
    std::vector<std::string> services;
    // Records the order of the services. The subscription service is asked first and the other
    // only after its connection fails; when both fail, the caller gets a single error instead of
    // silence.
    refusing->connect = [&](const std::string& service) {
        services.push_back(service);
        struct Refused : platform::assets::Connection {
            void resume() override {}
            void invalidate() override {}
            void send(const Plist&, platform::assets::Reply, std::function<void(Error)> failed) override {
                failed(Error{platform::cocoaErrorDomain, 4097, {}});
            }
        };
        return std::make_shared<Refused>();
    };
    platform::assets::replace(refusing);
    std::optional<Error> last;
    UAFResetAssetSets({foundation}, [&](std::optional<Error> error) { last = error; });
    EXPECT_EQ(services, (std::vector<std::string>{"com.apple.siri.uaf.subscription.service",
                                                  "com.apple.siri.uaf.service"}));
    EXPECT_EQ(last->code, 4097);

    auto deaf = std::make_shared<platform::assets::Framework>();
    // This reuses the connection that answers with success, so the expected error can only come
    // from acceptsOperations being false, not from a reply.
    deaf->connect = [&](const std::string&) { return connection; };
    deaf->acceptsOperations = false;
    platform::assets::replace(deaf);
    UAFResetAssetSets({foundation}, [&](std::optional<Error> error) { last = error; });
    EXPECT_EQ(last->localizedDescription(), "asset service does not accept operations");
    platform::assets::replace(nullptr);
}

TEST(Models, ParseInventory) {
    // Builds one inventory entry. The presence flag is a Plist, not a bool, so that rows can also
    // pass values of the wrong type.
    const auto entry = [](Plist present, Plist::Dictionary metadata) {
        return Plist(Plist::Dictionary{{"isPresentOnDevice", present}, {"metadata", std::move(metadata)}});
    };
    struct Case {
        Plist::Array assets;
        Inventory expected;
    };
    // Sizes of present entries are added up by asset type: 100 and "50" make 150, the absent
    // entry's 999 is ignored, and b without a size is still listed with 0. In the third row 1.5,
    // "1.5" and the 20-digit text add nothing, while "+7" and 2000.0 count, giving 2007. "+-5" is
    // no number, but "-5" is.
    const Case table[] = {
        {{entry(true, {{"AssetType", "a"}, {"_UnarchivedSize", 100}}),
          entry(true, {{"AssetType", "a"}, {"com.apple.UnifiedAssetFramework.UnarchivedSize", "50"}}),
          entry(false, {{"AssetType", "a"}, {"_UnarchivedSize", 999}}), entry(true, {{"AssetType", "b"}})},
         {{"a", 150}, {"b", 0}}},
        {{entry(1, {{"AssetType", "a"}, {"_UnarchivedSize", 5}}), entry("yes", {{"AssetType", "b"}})}, {}},
        {{entry(true, {{"AssetType", "a"}, {"_UnarchivedSize", 1.5}}),
          entry(true, {{"AssetType", "a"}, {"_UnarchivedSize", "1.5"}}),
          entry(true, {{"AssetType", "a"}, {"_UnarchivedSize", "+7"}}),
          entry(true, {{"AssetType", "a"}, {"_UnarchivedSize", "99999999999999999999"}}),
          entry(true, {{"AssetType", "a"}, {"_UnarchivedSize", 2000.0}})},
         {{"a", 2007}}},
        {{entry(true, {{"AssetType", 3}}), entry(true, {})}, {}},
        {{entry(true, {{"AssetType", "a"}, {"_UnarchivedSize", 5}}), Plist("not an entry")}, {}},
        {{entry(true, {{"AssetType", "a"}, {"_UnarchivedSize", "+-5"}}),
          entry(true, {{"AssetType", "a"}, {"_UnarchivedSize", "-5"}})},
         {{"a", -5}}},
        // Sums past the range stop at its ends.
        {{entry(true, {{"AssetType", "a"}, {"_UnarchivedSize", INT64_MAX}}),
          entry(true, {{"AssetType", "a"}, {"_UnarchivedSize", INT64_MAX}}),
          entry(true, {{"AssetType", "b"}, {"_UnarchivedSize", INT64_MIN}}),
          entry(true, {{"AssetType", "b"}, {"_UnarchivedSize", -1}})},
         {{"a", INT64_MAX}, {"b", INT64_MIN}}},
    };
    // Bad data is treated at two levels. An entry whose flag is not a true boolean, or whose type
    // is missing or not text, is passed over by itself. An element that is no dictionary empties
    // the whole result, even with a good entry for a beside it.
    for (const auto& c : table) EXPECT_EQ(Models::parseInventory({{"SystemAssets", c.assets}}), c.expected);
    EXPECT_TRUE(Models::parseInventory({{"SystemAssets", "none"}}).empty());
    EXPECT_TRUE(Models::parseInventory({}).empty());
}

TEST(Models, TotalsPastTheRangeStopAtItsEnds) {
    // INT64_MAX + 1 would overflow a signed integer, which is undefined behaviour in C++, so the
    // sum has to be limited before it is added.
    const auto huge = [](const std::string& set) { return set == "first" ? INT64_MAX : std::int64_t{1}; };
    EXPECT_EQ(Models::total({"first", "second"}, huge), INT64_MAX);
    const auto low = [](const std::string&) { return std::optional<std::int64_t>(INT64_MIN); };
    EXPECT_EQ(Models::total({"first", "second"}, low), INT64_MIN);
}

// Walks one folder through its states in order, each step building on the files the last one left.
// The folder is named after the asset type with dots turned into underscores.
TEST(Models, FolderHoldsFiles) {
    testing_support::TempFolder root("assets");
    const std::string type = "com.example.Type";
    const fs::path folder = root.path() / "com_example_Type";
    const fs::path purpose = folder / "purpose_auto";
    auto touch = [](const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    };
    auto holds = [&] { return Models::folderHoldsFiles(type, root.path().string()); };
    EXPECT_FALSE(holds()) << "missing folder";
    fs::create_directories(folder);
    EXPECT_FALSE(holds()) << "empty folder";
    // These two files, named after the type's folder, don't count as models, so a set with nothing
    // else in purpose_auto is taken as deleted.
    touch(purpose / "com_example_Type.xml");
    touch(purpose / "com_example_Type.xml.purged");
    EXPECT_FALSE(holds()) << "only the catalogue files";
    touch(purpose / "model.bin");
    EXPECT_TRUE(holds()) << "one more file in purpose_auto";
    fs::remove(purpose / "model.bin");
    // By now purpose_auto is back to its catalogue files, so the new folder beside it is the only
    // thing that can turn the answer to true.
    touch(folder / "asset-0" / "model.bin");
    EXPECT_TRUE(holds()) << "a second entry beside purpose_auto";
    fs::remove_all(folder / "asset-0");
    fs::remove_all(purpose);
    fs::create_directories(purpose);
    EXPECT_FALSE(holds()) << "an empty purpose_auto";
    // Root can read a folder whatever its permissions, so this case means something only for other
    // users. A folder that can't be read counts as holding files, so that models are not reported
    // as gone without being seen to be gone.
    if (::geteuid() != 0) {
        fs::permissions(folder, fs::perms::none);
        EXPECT_TRUE(holds()) << "a folder that can't be looked into";
        // Restored before the next count, which needs to read the folder.
        fs::permissions(folder, fs::perms::owner_all);
    }
    // Only the empty purpose_auto is left, and it counts as an entry although it holds no files. A
    // missing folder gives no count at all, which is distinct from 0.
    EXPECT_EQ(Models::entryCount(folder.string()), 1);
    std::ofstream(root.path() / "a file") << "x";
    EXPECT_TRUE(Models::folderHoldsFiles(type, (root.path() / "a file").string()))
        << "a root that is no folder";
    EXPECT_FALSE(Models::entryCount((folder / "missing").string()));
}

TEST(Models, MatchingAndLocks) {
    // Stands in for the system's lookup with one answer of each kind: the expected type, a
    // different type, and none.
    const auto types = [](const std::string& name) -> std::optional<std::string> {
        if (name == foundation) return "com.apple.MobileAsset.UAF.FM.GenerativeModels";
        if (name == visual) return "com.example.Other";
        return std::nullopt;
    };
    // Only a set whose type agrees with the catalogue may be matched. The others keep the order
    // they were given in, each with a reason that tells a changed type from a missing set.
    const auto split = Models::matching({visual, foundation, cleanup}, types);
    EXPECT_EQ(split.matched, (std::vector<std::string>{foundation}));
    EXPECT_EQ(
        split.skipped,
        (SetReasons{
            {visual, "its asset type is com.example.Other on this version of macOS, so it was left alone"},
            {cleanup, "not found on this version of macOS, so it was left alone"}}));
    // An asset type given in place of a set name is refused with a throw, and the valid set next
    // to it doesn't save the call.
    EXPECT_THROW(Models::matching({foundation, "com.apple.MobileAsset.UAF.FM.GenerativeModels"}, types),
                 Failure);

    // The entry's presence is what marks a lock, even with a value of 0. Without it the message
    // decides, and there the capitalised "Current Locks" is not accepted. The framework's error
    // domain on its own is not enough either.
    Error withEntry{"x", 1, {{"currentLockUsage", 0}}};
    EXPECT_TRUE(Models::isLocked(withEntry));
    EXPECT_TRUE(Models::isLocked(Error::described("x", 1, "Could not eliminate as there are current locks")));
    EXPECT_FALSE(Models::isLocked(Error::described("x", 1, "Current Locks")));
    EXPECT_FALSE(Models::isLocked(Error{"com.apple.UnifiedAssetFramework", -1, {}}));
}

// Follows features through the things that decide their state: a user's preference, models on disk
// and an installed profile. The steps build on each other, so their order matters.
TEST_F(AssetTest, FeatureStatesAlongEachRoute) {
    const auto feature = [](const std::string& id) {
        for (const auto& f : Catalog::availableFeatures())
            if (f.id == id) return f;
        // Throwing fails the test at once when an id is not among the available features.
        throw std::runtime_error(id);
    };
    EXPECT_EQ(Settings::state(feature("writing-tools")), FeatureState::on) << "a restriction nobody forces";
    EXPECT_EQ(Settings::state(feature("photos-clean-up")), FeatureState::on) << "its models are on disk";
    // An empty string is the success result here, as it is for writing the profile below.
    ASSERT_EQ(platform::preferences::setValue("summarize_previews", false, "group.com.apple.usernoted",
                                              platform::preferences::Host::any),
              "");
    EXPECT_EQ(Settings::state(feature("notification-summaries")), FeatureState::off)
        << "the user switched it off";

    const fs::path file = fs::path(mac.root()) / "profile.mobileconfig";
    ASSERT_EQ(platform::writeFileAtomically(file, Profile::data({std::set<std::string>{"mail"}, {}})), "");
    macsim({"download", file.string()});
    macsim({"approve"});
    // The profile outranks the other routes: notification-summaries goes from off to lockedOff,
    // and photos-clean-up is locked although its models are still on disk.
    for (const char* id : {"writing-tools", "siri", "notification-summaries", "photos-clean-up"})
        EXPECT_EQ(Settings::state(feature(id)), FeatureState::lockedOff) << id;
    EXPECT_EQ(Settings::state(feature("mail")), FeatureState::on) << "kept features stay on";

    // The profile has to go first, since lockedOff would otherwise hide the effect of deleting the
    // models.
    macsim({"remove-profile"});
    Models::remove({cleanup}, 120, {5, 15});
    platform::sleepFor(1.2);
    EXPECT_EQ(Settings::state(feature("photos-clean-up")), FeatureState::off) << "its models are gone";
}
