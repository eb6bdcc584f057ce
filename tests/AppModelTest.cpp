// The application model against simulated Macs, its jobs run by an executor the test drives.
#include "app/model/AppModel.hpp"

#include "DrivenExecutor.hpp"
#include "Lookup.hpp"
#include "Run.hpp"
#include "app/model/L10n.hpp"
#include "core/Catalog.hpp"
#include "core/Profile.hpp"
#include "platform/Clock.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Preferences.hpp"

#include <atomic>
#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;
using namespace hushmark;
namespace preferences = platform::preferences;
using testing_support::DrivenExecutor;

namespace {

class AppModelTest : public ::testing::Test {
protected:
    explicit AppModelTest(std::vector<std::string> init = {"--auto", "--time-scale", "50", "--model-bytes",
                                                           "2000000"})
        : mac(init) {}
    void SetUp() override {
        platform::useMac(mac.root());
        Engine::setFolder(std::nullopt);
    }
    void TearDown() override { platform::useMac(std::nullopt); }
    std::unique_ptr<AppModel> make() { return std::make_unique<AppModel>(executor); }
    static const Tweak& tweak(const std::string& id) { return testing_support::tweak(id); }

    testing_support::SimulatedMac mac;
    std::shared_ptr<DrivenExecutor> executor = std::make_shared<DrivenExecutor>();
};

} // namespace

TEST_F(AppModelTest, ConstructionReadsTheMacAndTheDefaults) {
    auto model = make();
    EXPECT_TRUE(model->showingWelcome());
    EXPECT_FALSE(model->showMoreTools()) << "nothing stored, no journal, no profile tweaks";
    EXPECT_TRUE(model->loadingModels());
    EXPECT_EQ(model->page(), Page::overview());
    EXPECT_EQ(AppModel::shared(), model.get());
    executor->drain();
    EXPECT_FALSE(model->loadingModels());
    EXPECT_TRUE(model->modelsAvailable());
    EXPECT_EQ(model->modelBytes().size(), 5u);
    EXPECT_EQ(model->modelTotal(), 10'000'000);
    EXPECT_EQ(model->featureStates().at("siri"), FeatureState::on);

    model->closeWelcome();
    model->setMoreTools(true);
    auto again = make();
    EXPECT_FALSE(again->showingWelcome());
    EXPECT_TRUE(again->showMoreTools());
    again->setPage(Page::of(TweakGroup::finder));
    again->setMoreTools(false);
    EXPECT_EQ(again->page(), Page::overview());
    again->setPage(Page::changes());
    again->setMoreTools(false);
    EXPECT_EQ(again->page(), Page::changes());
    again->openWelcome();
    EXPECT_TRUE(again->showingWelcome());
    EXPECT_EQ(again->welcomePage(), 0);
}

TEST_F(AppModelTest, AJournalEntryShowsTheExtraPagesAndAResetFollowsTheMac) {
    ASSERT_TRUE(Engine::runLocal(Plan{{tweak("path-bar")}, {}, std::nullopt, {}}).empty());
    auto model = make();
    EXPECT_TRUE(model->showMoreTools());
    EXPECT_EQ(model->wanted(), std::set<std::string>{"path-bar"});
    EXPECT_EQ(model->appliedCount(), 1);
    model->toggle(tweak("path-bar"), false);
    EXPECT_EQ(model->pendingTweaks().size(), 1u);
    EXPECT_FALSE(model->pendingTweaks()[0].apply);
    model->reload(false);
    EXPECT_TRUE(model->wanted().empty()) << "choices stay without a reset";
    model->reload(true);
    EXPECT_EQ(model->wanted(), std::set<std::string>{"path-bar"});
    EXPECT_TRUE(model->touched().empty());
}

TEST_F(AppModelTest, ChoicesAndCounts) {
    auto model = make();
    model->setStates({{"smart-punctuation", TweakState::partial},
                      {"autocorrect", TweakState::applied},
                      {"analytics", TweakState::managed},
                      {"tile-margins", TweakState::unsupported}});
    model->setWanted({"autocorrect"});
    model->toggle(tweak("autocorrect"), true);
    EXPECT_TRUE(model->touched().empty()) << "already wanted: nothing happens";
    EXPECT_TRUE(model->pendingTweaks().empty());
    model->toggle(tweak("autocorrect"), false);
    ASSERT_EQ(model->pendingTweaks().size(), 1u);
    EXPECT_EQ(model->pendingTweaks()[0].tweak.id, "autocorrect");
    model->toggle(tweak("analytics"), true);
    model->toggle(tweak("tile-margins"), true);
    EXPECT_EQ(model->pendingTweaks().size(), 1u) << "managed and unsupported tweaks are never pending";
    EXPECT_EQ(model->switchedOn(TweakGroup::privacy).total, 7);
    EXPECT_EQ(model->switchedOn(TweakGroup::privacy).on, 0);
    EXPECT_EQ(model->availableCount(), 39);

    EXPECT_FALSE(model->aiPending());
    model->choose(Preset::recommended);
    EXPECT_TRUE(model->aiOff());
    EXPECT_TRUE(model->aiPending());
    EXPECT_EQ(model->wanted().count("dock-recents"), 1u);
    EXPECT_EQ(model->touched().size(), 3u) << "choose leaves touched alone";
}

TEST_F(AppModelTest, ApplyRunsThePlanThroughToFinished) {
    auto model = make();
    executor->drain();
    model->toggle(tweak("path-bar"), true);
    model->setAIOff(true);
    std::vector<std::string> runs;
    model->observe([&] {
        if (!model->run()) return;
        std::string name = std::visit(
            [](const auto& state) -> std::string {
                using T = std::decay_t<decltype(state)>;
                if constexpr (std::is_same_v<T, run::Working>) return "working " + state.text;
                if constexpr (std::is_same_v<T, run::ApproveProfile>)
                    return state.remove ? "remove" : "approve";
                return "finished";
            },
            *model->run());
        if (runs.empty() || runs.back() != name) runs.push_back(name);
    });
    model->apply();
    executor->drain();
    EXPECT_EQ(runs, (std::vector<std::string>{"working Changing settings", "approve",
                                              "working Deleting Apple Intelligence models", "finished"}));
    const auto& finished = std::get<run::Finished>(*model->run());
    EXPECT_TRUE(finished.problems.empty()) << finished.problems.front();
    EXPECT_EQ(finished.freed, 10'000'000);
    EXPECT_EQ(model->currentAI(), std::set<std::string>{});
    EXPECT_EQ(model->wanted(), std::set<std::string>{"path-bar"});

    runs.clear();
    model->undoEverything();
    executor->drain();
    EXPECT_EQ(runs, (std::vector<std::string>{"working Undoing changes", "remove", "finished"}));
    EXPECT_TRUE(std::get<run::Finished>(*model->run()).problems.empty());
    EXPECT_FALSE(model->currentAI());
    EXPECT_TRUE(model->wanted().empty());
}

TEST_F(AppModelTest, ACancelledApprovalIsAProblemLine) {
    ASSERT_EQ(mac.macsim({"auto", "off"}).status, 0);
    auto model = make();
    model->toggle(tweak("analytics"), true);
    model->apply();
    model->setCancelWait(true); // the user cancels while the run waits
    executor->drain();
    const auto& finished = std::get<run::Finished>(*model->run());
    EXPECT_EQ(
        finished.problems,
        std::vector<std::string>{
            "The profile wasn't approved, so the locked settings and Apple Intelligence didn't change."});
    EXPECT_FALSE(finished.freed);
}

TEST_F(AppModelTest, AnUndoThatFailsFinishesWithItsProblemAndKeepsTheRecord) {
    ASSERT_TRUE(Engine::runLocal(Plan{{tweak("path-bar")}, {}, std::nullopt, {}}).empty());
    auto model = make();
    executor->drain();
    const fs::path preferences = platform::home() / "Library/Preferences";
    fs::permissions(preferences, fs::perms::owner_write, fs::perm_options::remove);
    model->undoEverything();
    executor->drain();
    fs::permissions(preferences, fs::perms::owner_write, fs::perm_options::add);
    const auto& finished = std::get<run::Finished>(*model->run());
    ASSERT_EQ(finished.problems.size(), 1u);
    EXPECT_TRUE(finished.problems[0].starts_with("could not put back com.apple.finder ShowPathbar: "))
        << finished.problems[0];
    EXPECT_EQ(Engine::loadJournal().entries.count("pref:com.apple.finder:ShowPathbar"), 1u);
}

TEST_F(AppModelTest, DeletingModelsForTheWindow) {
    EXPECT_EQ(AppModel::deleteModels({}).problems, std::vector<std::string>{});
    EXPECT_EQ(AppModel::deleteModels({}).freed, 0);
    EXPECT_EQ(AppModel::deleteModels({"com.apple.modelcatalog", "no.such.set"}).problems,
              std::vector<std::string>{"unknown model set no.such.set"});
    ASSERT_EQ(
        mac.macsim({"asset", "com.apple.MobileAsset.UAF.FM.Visual", "--type", "com.example.Other"}).status,
        0);
    const auto deletion =
        AppModel::deleteModels({"com.apple.MobileAsset.UAF.FM.Visual", "com.apple.modelcatalog"});
    EXPECT_EQ(deletion.problems,
              std::vector<std::string>{
                  "Image and Genmoji models stayed: its asset type is com.example.Other on this "
                  "version of macOS, so it was left alone"});
    EXPECT_EQ(deletion.freed, 2'000'000);

    auto model = make();
    model->deleteLeftoverModels();
    EXPECT_FALSE(model->run()) << "no profile turning Apple Intelligence off: nothing happens";
}

TEST_F(AppModelTest, DeletingModelsSendsASetThatReadsNothingButStillHoldsFiles) {
    const std::string set = "com.apple.MobileAsset.UAF.FM.Visual";
    const std::string root = platform::path(Models::assetsRoot).string();
    ASSERT_EQ(mac.macsim({"asset", set, "--size", "0"}).status, 0);
    ASSERT_TRUE(Models::folderHoldsFiles(Catalog::modelSet(set)->assetType, root));
    const auto deletion = AppModel::deleteModels({set});
    EXPECT_EQ(deletion.problems, std::vector<std::string>{});
    EXPECT_EQ(deletion.freed, 0);
    EXPECT_FALSE(Models::folderHoldsFiles(Catalog::modelSet(set)->assetType, root)) << "the leftovers went";
}

class AppModelWithoutAssets : public AppModelTest {
protected:
    AppModelWithoutAssets() : AppModelTest({"--no-asset-framework"}) {}
};

TEST_F(AppModelWithoutAssets, SizesAreUnknownAndStatesStillCome) {
    auto model = make();
    executor->drain();
    EXPECT_FALSE(model->modelsAvailable());
    EXPECT_TRUE(model->modelBytes().empty());
    EXPECT_EQ(model->modelTotal(), 0);
    EXPECT_EQ(model->featureStates().size(), 14u);
    EXPECT_EQ(AppModel::deleteModels({"com.apple.modelcatalog"}).problems,
              std::vector<std::string>{"Apple's asset service didn't answer, so the models stay for now."});
}

TEST(L10n, SizesAndMessages) {
    setDecimalSeparator(",");
    EXPECT_EQ(localizedSize(1'500'000'000), "1,5 GB");
    EXPECT_EQ(localizedSize(-1), "0 MB");
    setDecimalSeparator(".");
    EXPECT_EQ(localizedSize(999'499'999), "999 MB");
    EXPECT_EQ(localizedSize(999'500'000), "1.0 GB");
    EXPECT_EQ(localizedMessage("Its sound library stays, because Logic Pro and MainStage uses it too."),
              "Its sound library stays, because Logic Pro and MainStage uses it too.");
    EXPECT_EQ(L(""), "");
    EXPECT_EQ(localizedFormat("%@ stayed: %@", {"A", "b"}), "A stayed: b");
    EXPECT_EQ(localizedFormat("%lld changes ready", {"3"}), "3 changes ready");
}

class AppModelWithItems : public AppModelTest {
protected:
    AppModelWithItems() : AppModelTest({"--background", "--storage", "--models", "none"}) {}
};

TEST_F(AppModelWithItems, BackgroundItemsSwitchAndDiskSpaceIsScannedAndCleaned) {
    auto model = make();
    executor->drain();
    ASSERT_FALSE(model->background().empty());
    const BackgroundItem* user = nullptr;
    for (const auto& item : model->background())
        if (!item.system && !item.isLeftover()) user = &item;
    ASSERT_NE(user, nullptr);
    const BackgroundItem item = *user;
    model->setBackground(item, true);
    EXPECT_TRUE(model->backgroundBusy());
    executor->drain();
    EXPECT_FALSE(model->backgroundBusy());
    EXPECT_EQ(model->backgroundOff().count(item.id()), 1u);
    EXPECT_EQ(model->journal().entries.count(item.id()), 1u);
    EXPECT_FALSE(model->run()) << "no problems, no sheet";

    model->scan();
    EXPECT_TRUE(model->scanning());
    executor->drain();
    EXPECT_TRUE(model->scanned());
    ASSERT_FALSE(model->storage().empty());
    for (const auto& id : model->storageChosen())
        EXPECT_TRUE(id == "derived-data" || id == "installers" || id == "ios-firmware" || id == "simulators")
            << id;
    std::set<std::string> files;
    for (const auto& entry : model->storage())
        if (entry.kind == StorageItem::Kind::files && entry.bytes > 0) files.insert(entry.id);
    ASSERT_FALSE(files.empty());
    model->setStorageChosen({*files.begin()});
    const auto chosen = model->chosenBytes();
    EXPECT_GT(chosen, 0);
    model->clean();
    executor->drain();
    EXPECT_FALSE(model->cleaning());
    EXPECT_TRUE(model->storageChosen().empty());
    ASSERT_TRUE(model->cleanMessage());
    EXPECT_TRUE(model->cleanMessage()->starts_with("Moved ")) << *model->cleanMessage();
    EXPECT_TRUE(model->cleanThanks());
}

// A Trash that is a file: the Storage page's message ends with its one line, and no Full Disk Access row.
TEST_F(AppModelWithItems, ACleanIntoATrashThatIsAFileSaysSo) {
    auto model = make();
    model->scan();
    executor->drain();
    const fs::path trash = platform::home(mac.root()) / ".Trash";
    fs::remove_all(trash);
    ASSERT_EQ(platform::writeFileAtomically(trash, "a file"), "");
    model->setStorageChosen({"caches"});
    model->clean();
    executor->drain();
    ASSERT_TRUE(model->cleanMessage());
    EXPECT_TRUE(model->cleanMessage()->ends_with("\n/" + trash.lexically_relative(mac.root()).string() +
                                                 " isn't a folder, so nothing was moved to the Trash"))
        << *model->cleanMessage();
    EXPECT_FALSE(model->cleanProtected());
    EXPECT_FALSE(model->cleanThanks());
}
