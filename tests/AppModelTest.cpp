// The application model against simulated Macs, its jobs run by an executor the test drives.
#include "app/model/AppModel.hpp"

#include "DrivenExecutor.hpp"
#include "HeldJournal.hpp"
#include "Lookup.hpp"
#include "Roads.hpp"
#include "Run.hpp"
#include "app/model/L10n.hpp"
#include "cli/Term.hpp"
#include "core/Catalog.hpp"
#include "core/Profile.hpp"
#include "platform/Clock.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"
#include "platform/Preferences.hpp"
#include "platform/Text.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::heldJournal;
using namespace hushmark;
namespace preferences = platform::preferences;
using testing_support::DrivenExecutor;

namespace {

// Each test gets its own simulated Mac and executor. A test prepares the Mac, makes a model, makes
// choices on it and calls executor->drain() to run the queued jobs. Checks placed before a drain
// therefore look at the model while its jobs still wait, and their position matters.
class AppModelTest : public ::testing::Test {
protected:
    // The byte counts expected below rest on these defaults: five model sets of 2'000'000 bytes
    // make 10'000'000. Subclasses pass a list of their own, which replaces the defaults instead of
    // adding to them.
    explicit AppModelTest(std::vector<std::string> init = {"--auto", "--time-scale", "50", "--model-bytes",
                                                           "2000000"})
        : mac(init) {}
    void SetUp() override {
        // The Mac and the journal folder are settings of the whole process, so each test sets both
        // again. TearDown() lets go of the Mac before the member `mac` is destroyed.
        platform::useMac(mac.root());
        Engine::setFolder(std::nullopt);
    }
    void TearDown() override { platform::useMac(std::nullopt); }
    std::unique_ptr<AppModel> make() { return std::make_unique<AppModel>(executor); }
    static const Tweak& tweak(const std::string& id) { return testing_support::tweak(id); }

    // The window's first read of a journal spoilt after its first record, with standard error captured
    // from before it.
    std::unique_ptr<AppModel> readAheadOfASpoiltJournal() {
        fs::create_directories(Engine::folder());
        // The text stops inside the first record, after its key "k" and the name "tweak". A quick
        // look can find that a record exists, while decoding the whole text fails.
        EXPECT_EQ(platform::writeFileAtomically(Engine::journalURL(), R"({"entries": {"k": {"tweak": )"), "");
        // The caller has to end this capture with GetCapturedStderr(), because Google Test allows
        // one capture of standard error at a time.
        testing::internal::CaptureStderr();
        AppModel::readAhead();
        return make();
    }

    // The window reviews the undo of the applied two-setting tweak, `meanwhile` changes the Mac, and the
    // run leaves the tweak and says so.
    std::unique_ptr<AppModel> undoSmartPunctuationAfter(const std::function<void()>& meanwhile) {
        auto model = make();
        executor->drain();
        // This order is what both callers test: the toggle fixes the undo with the records seen
        // now, `meanwhile` then changes the Mac, and apply() has to notice the difference.
        model->toggle(tweak("smart-punctuation"), false);
        meanwhile();
        model->apply();
        executor->drain();
        EXPECT_EQ(
            std::get<run::Finished>(*model->run()).problems,
            std::vector<std::string>{"Turn off smart quotes and dashes changed since you reviewed it, so "
                                     "it was left as it is now."});
        return model;
    }

    testing_support::SimulatedMac mac;
    // make() hands the same executor to each model of a test, so one drain() serves them.
    std::shared_ptr<DrivenExecutor> executor = std::make_shared<DrivenExecutor>();
};

} // namespace

TEST_F(AppModelTest, ConstructionReadsTheMacAndTheDefaults) {
    auto model = make();
    EXPECT_TRUE(model->showingWelcome());
    EXPECT_FALSE(model->showMoreTools()) << "nothing stored, no journal, no profile tweaks";
    // The model sizes are read by a job, so they are still loading here and are there after the
    // drain.
    EXPECT_TRUE(model->loadingModels());
    EXPECT_EQ(model->page(), Page::overview());
    EXPECT_EQ(AppModel::shared(), model.get());
    executor->drain();
    EXPECT_FALSE(model->loadingModels());
    EXPECT_TRUE(model->modelsAvailable());
    EXPECT_EQ(model->modelBytes().size(), 5u);
    // Five sets of 2'000'000 bytes each.
    EXPECT_EQ(model->modelTotal(), 10'000'000);
    EXPECT_EQ(model->featureStates().at("siri"), FeatureState::on);

    // Both choices are stored on the Mac and not just in this model, which the second model on the
    // same Mac shows.
    model->closeWelcome();
    model->setMoreTools(true);
    auto again = make();
    EXPECT_FALSE(again->showingWelcome());
    EXPECT_TRUE(again->showMoreTools());
    // Hiding the extra tools also leaves a page that belongs to them, so the Finder group gives
    // way to the overview. The changes page is listed either way, so it stays.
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
    // Applied through the engine before a model exists, so the model meets a journal record it
    // didn't write itself. That record is what makes path-bar wanted and turns the extra pages on.
    ASSERT_TRUE(Engine::runLocal(heldJournal(), Plan{{tweak("path-bar")}, {}, std::nullopt, {}}).empty());
    auto model = make();
    EXPECT_TRUE(model->showMoreTools());
    EXPECT_EQ(model->wanted(), std::set<std::string>{"path-bar"});
    EXPECT_EQ(model->appliedCount(), 1);
    // Turning off an applied tweak is a pending change too, with `apply` false because it is an
    // undo.
    model->toggle(tweak("path-bar"), false);
    EXPECT_EQ(model->pendingTweaks().size(), 1u);
    EXPECT_FALSE(model->pendingTweaks()[0].apply);
    model->reload(false);
    EXPECT_TRUE(model->wanted().empty()) << "choices stay without a reset";
    // With true, the reload drops the user's choices: `wanted` is filled from the Mac again, where
    // path-bar is still applied, and `touched` is emptied.
    model->reload(true);
    EXPECT_EQ(model->wanted(), std::set<std::string>{"path-bar"});
    EXPECT_TRUE(model->touched().empty());
}

// A run's Apple Intelligence choice against the profile installed at its moment: left as installed,
// it keeps what a profile turning it off keeps and nothing else; turned on or off, the profile is moot.
TEST(AIChoice, KeepsWhatTheChoiceAndTheInstalledProfileSay) {
    using Kept = std::optional<std::set<std::string>>;
    // `off` turns Apple Intelligence off but keeps Genmoji; `tweaksOnly` is an installed profile
    // that holds a tweak and leaves Apple Intelligence alone.
    const Profile::Installed none{}, off{true, true, {"genmoji"}, {}, std::nullopt},
        tweaksOnly{true, false, {}, {"analytics"}, std::nullopt};
    // No value and an empty set differ: no value means Apple Intelligence isn't turned off, an
    // empty set means it is off with nothing kept. In the last row the choice replaces the
    // profile's list, so writing-tools is kept and genmoji isn't.
    const struct {
        AIChoice choice;
        const Profile::Installed& installed;
        Kept kept;
    } cases[] = {
        {AIChoice{}, none, std::nullopt},
        {AIChoice{}, off, Kept{{"genmoji"}}},
        {AIChoice{}, tweaksOnly, std::nullopt},
        {AIChoice::turnOn(), off, std::nullopt},
        {AIChoice::turnOff({}), none, Kept{std::set<std::string>{}}},
        {AIChoice::turnOff({"writing-tools"}), off, Kept{{"writing-tools"}}},
    };
    for (const auto& test : cases) EXPECT_EQ(test.choice.kept(test.installed), test.kept);
}

// The window's first read: the model is made from the snapshot and the states while the journal
// still decodes; the first look goes by its first record, and whatever reads the journal waits for it.
TEST_F(AppModelTest, AJournalReadAheadIsTakenByItsFirstUse) {
    ASSERT_TRUE(Engine::runLocal(heldJournal(), Plan{{tweak("path-bar")}, {}, std::nullopt, {}}).empty());
    // Called before the model is made, as construction takes over what was read ahead.
    AppModel::readAhead();
    auto model = make();
    EXPECT_TRUE(model->showMoreTools());
    EXPECT_EQ(model->wanted(), std::set<std::string>{"path-bar"});
    model->toggle(tweak("path-bar"), false);
    // No job has run yet, so the record can't come from the executor's work: asking for the
    // choices has to finish the decode itself.
    EXPECT_EQ(model->choices().records.count("path-bar"), 1u) << "the undo is planned with its record";
    EXPECT_EQ(model->journal().entries.size(), 1u);
    // The drain runs the job that would otherwise have taken the decoded journal. The journal was
    // already taken above, and the counts have to stay the same.
    executor->drain();
    EXPECT_TRUE(model->showMoreTools());
    EXPECT_EQ(model->journal().entries.size(), 1u);
}

// Spoilt after its first record: the first look shows the extra pages, the whole journal's decode puts
// that right and the undo tells why.
TEST_F(AppModelTest, AJournalReadAheadThatCantBeUsedPutsTheFirstLookRight) {
    auto model = readAheadOfASpoiltJournal();
    EXPECT_TRUE(model->showMoreTools());
    int notices = 0;
    // Registered after the first look, so a notice counted here comes from the correction made
    // during the drain and not from construction.
    model->observe([&] { ++notices; });
    executor->drain();
    // Taken after the drain, because the warning is written when the whole journal is decoded, not
    // when the model is made.
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_GT(notices, 0);
    EXPECT_FALSE(model->showMoreTools());
    EXPECT_TRUE(model->journal().entries.empty());
    EXPECT_NE(warning.find(" could not be read, so it was kept as "), std::string::npos) << warning;
    // The journal is empty by now, yet the undo still has to give one problem line instead of
    // finishing as if there had been nothing to restore.
    model->undoEverything();
    executor->drain();
    const auto& problems = std::get<run::Finished>(*model->run()).problems;
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].ends_with(". Undo can't restore what it recorded.")) << problems[0];
}

// A reload while the first read's journal still decodes: what that read found must not be lost.
TEST_F(AppModelTest, AReloadBeforeTheJournalReadAheadIsTakenKeepsItsWarning) {
    auto model = readAheadOfASpoiltJournal();
    EXPECT_TRUE(model->showMoreTools());
    EXPECT_TRUE(fs::exists(Engine::journalURL())) << "its decode waits for the first frame";
    // The reload reads the journal itself, ahead of the waiting job, and moves the spoilt file
    // aside. The job that runs later finds no file, so the warning and the undo's problem line
    // have to come from what the reload met.
    model->reload(true);
    EXPECT_FALSE(fs::exists(Engine::journalURL()));
    executor->drain();
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find(" could not be read, so it was kept as "), std::string::npos) << warning;
    // The first record had turned the extra pages on. The reload has to withdraw that as the
    // normal decode would.
    EXPECT_FALSE(model->showMoreTools()) << "the hint of a spoilt file stays";
    model->undoEverything();
    executor->drain();
    const auto& problems = std::get<run::Finished>(*model->run()).problems;
    EXPECT_EQ(problems.size(), 1u) << "undo is not told the journal was moved aside";
}

// The first look showed the more tools by a spoilt file's first record and the user went to one:
// once the decode hides them, the window leaves that page as hiding them by hand does.
TEST_F(AppModelTest, AMoreToolShownByTheFirstRecordIsLeftWhenTheDecodeHidesIt) {
    auto model = readAheadOfASpoiltJournal();
    ASSERT_TRUE(model->showMoreTools());
    // Chosen before the drain, while the page is still listed on the strength of the first record.
    model->setPage(Page::backgroundItems());
    executor->drain();
    // The text isn't needed here, but the capture has to end or the next one in this process would
    // fail.
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(model->showMoreTools());
    EXPECT_EQ(model->page(), Page::overview()) << "a page the sidebar no longer lists";
}

TEST_F(AppModelTest, ChoicesAndCounts) {
    auto model = make();
    // States and wanted tweaks are set straight on the model, which covers all four cases without
    // bringing the Mac into them.
    model->setStates({{"smart-punctuation", TweakState::partial},
                      {"autocorrect", TweakState::applied},
                      {"analytics", TweakState::managed},
                      {"tile-margins", TweakState::unsupported}});
    model->setWanted({"autocorrect"});
    model->toggle(tweak("autocorrect"), true);
    EXPECT_TRUE(model->touched().empty()) << "already wanted: nothing happens";
    EXPECT_TRUE(model->pendingTweaks().empty());
    // autocorrect is applied, so switching it off makes the one pending change; the two toggles
    // after it add none.
    model->toggle(tweak("autocorrect"), false);
    ASSERT_EQ(model->pendingTweaks().size(), 1u);
    EXPECT_EQ(model->pendingTweaks()[0].tweak.id, "autocorrect");
    model->toggle(tweak("analytics"), true);
    model->toggle(tweak("tile-margins"), true);
    EXPECT_EQ(model->pendingTweaks().size(), 1u) << "managed and unsupported tweaks are never pending";
    EXPECT_EQ(model->switchedOn(TweakGroup::privacy).total, 7);
    EXPECT_EQ(model->switchedOn(TweakGroup::privacy).on, 0);
    EXPECT_EQ(model->availableCount(), static_cast<int>(Tweaks::all().size()) - 2)
        << "every tweak but the managed and the unsupported one";

    EXPECT_FALSE(model->aiPending());
    // A preset sets the Apple Intelligence choice along with the tweaks, which is why aiPending()
    // turns from false to true.
    model->choose(Preset::recommended);
    EXPECT_TRUE(model->aiOff());
    EXPECT_TRUE(model->aiPending());
    EXPECT_EQ(model->wanted().count("dock-recents"), 1u);
    // The three are autocorrect, analytics and tile-margins, each toggled by hand above. Toggling
    // a managed or unsupported tweak is noted here even though it is never pending, while the
    // preset's own tweaks aren't added.
    EXPECT_EQ(model->touched().size(), 3u) << "choose leaves touched alone";
}

TEST_F(AppModelTest, ApplyRunsThePlanThroughToFinished) {
    auto model = make();
    executor->drain();
    model->toggle(tweak("path-bar"), true);
    model->setAIOff(true);
    std::vector<std::string> runs;
    // The observer is called on any change of the model, including those before a run exists, so
    // it turns each run state into a short name and skips the calls that have no run.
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
        // Several notices can arrive during one step. Only a name that differs from the last is
        // kept, which leaves the order of the steps.
        if (runs.empty() || runs.back() != name) runs.push_back(name);
    });
    model->apply();
    executor->drain();
    // The models go after the approval step, once the profile that turns Apple Intelligence off is
    // in place.
    EXPECT_EQ(runs, (std::vector<std::string>{"working Changing settings", "approve",
                                              "working Deleting Apple Intelligence models", "finished"}));
    // This refers to the state inside the model, which the next run replaces, so the checks after
    // the undo ask run() again.
    const auto& finished = std::get<run::Finished>(*model->run());
    // Google Test evaluates the message only when the check fails, so front() isn't called on an
    // empty list.
    EXPECT_TRUE(finished.problems.empty()) << finished.problems.front();
    EXPECT_EQ(finished.freed, 10'000'000);
    // An empty set means Apple Intelligence is off with no feature kept. After the undo below
    // there is no value at all, because no profile turns it off any more.
    EXPECT_EQ(model->currentAI(), std::set<std::string>{});
    EXPECT_EQ(model->wanted(), std::set<std::string>{"path-bar"});

    // The observer stays registered and goes on filling this list, so it is emptied before the
    // second run.
    runs.clear();
    model->undoEverything();
    executor->drain();
    EXPECT_EQ(runs, (std::vector<std::string>{"working Undoing changes", "remove", "finished"}));
    EXPECT_TRUE(std::get<run::Finished>(*model->run()).problems.empty());
    EXPECT_FALSE(model->currentAI());
    EXPECT_TRUE(model->wanted().empty());
}

// The user's own values of a tweak of two settings, one the same as the tweak's: put back by a
// command after the review, the tweak reads partly applied, and the window leaves it and says so.
TEST_F(AppModelTest, AnUndoReviewedBeforeAnotherRunPutTheTweakBackLeavesIt) {
    // Synchronized before each read, so that what the command wrote is seen and not a value cached
    // earlier.
    const auto own = [](const std::string& key) {
        preferences::synchronize(preferences::anyApplication, preferences::Host::any);
        return preferences::copyValue(key, preferences::anyApplication, preferences::Host::any);
    };
    // The tweak turns both settings off. Quotes are off already and dashes are on, so after the
    // command's undo one setting of two still matches the tweak and it reads as partly applied
    // instead of not applied.
    for (const auto& [key, value] : {std::pair{"NSAutomaticQuoteSubstitutionEnabled", false},
                                     std::pair{"NSAutomaticDashSubstitutionEnabled", true}})
        ASSERT_EQ(preferences::setValue(key, platform::Plist(value), preferences::anyApplication,
                                        preferences::Host::any),
                  "");
    ASSERT_EQ(mac.hushmark({"apply", "smart-punctuation", "--yes"}).status, 0);
    undoSmartPunctuationAfter([&] {
        ASSERT_EQ(mac.hushmark({"undo", "smart-punctuation", "--yes"}).status, 0);
    });
    // Both settings hold the user's own values: the window's undo, which was reviewed with older
    // records, didn't write over them.
    EXPECT_EQ(own("NSAutomaticQuoteSubstitutionEnabled"), platform::Plist(false));
    EXPECT_EQ(own("NSAutomaticDashSubstitutionEnabled"), platform::Plist(true));
}

// Only one of a two-setting tweak's records went after the review: the undo reviewed with both is not
// the one the journal now holds, so the tweak is left and keeps the record it still has.
TEST_F(AppModelTest, AnUndoGoesAheadOnlyWhileEveryRecordItWasReviewedWithIsThere) {
    const std::string kept = "pref:NSGlobalDomain:NSAutomaticQuoteSubstitutionEnabled";
    const std::string gone = "pref:NSGlobalDomain:NSAutomaticDashSubstitutionEnabled";
    ASSERT_EQ(mac.hushmark({"apply", "smart-punctuation", "--yes"}).status, 0);
    const auto model = undoSmartPunctuationAfter([&] {
        // Only the journal is edited; the two preferences keep the values the tweak gave them.
        // That is why the tweak still reads as applied at the end although one of its records is
        // gone.
        auto journal = Engine::loadJournal();
        ASSERT_EQ(journal.entries.count(kept), 1u);
        ASSERT_EQ(journal.entries.erase(gone), 1u);
        ASSERT_TRUE(Engine::save(journal));
    });
    // The remaining record has to survive, or a later undo could no longer put the quotes setting
    // back.
    EXPECT_EQ(Engine::loadJournal().entries.count(kept), 1u);
    EXPECT_EQ(model->stateOf(tweak("smart-punctuation")), TweakState::applied);
}

TEST_F(AppModelTest, ACancelledApprovalIsAProblemLine) {
    // Turned off before the run, so no approval comes by itself and the run stays in its wait
    // until the cancel ends it.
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
    // No value, as opposed to 0, says that no deletion was part of the outcome.
    EXPECT_FALSE(finished.freed);
}

// A profile lock that is a link can't keep another Hushmark's profile step out: the window's runs
// finish with its line, ask for no approval, and leave the installed profile as it was.
TEST_F(AppModelTest, ALinkAtTheProfilesLockRefusesTheProfileStep) {
    // The command installs a profile, which gives both runs below something they could change by
    // mistake.
    ASSERT_EQ(mac.hushmark({"apply", "improve-siri", "--yes"}).status, 0);
    const fs::path lock = Engine::folder() / "profile.lock";
    fs::remove(lock);
    // The target doesn't exist, so following the link while creating the lock would make a new
    // file there. The last check looks for that file.
    fs::create_symlink(mac.root() / "elsewhere", lock);
    const std::vector<std::string> refused{platform::shown(lock) +
                                           " can't be locked (it is a link), so Hushmark leaves the profile "
                                           "as it is until it is moved or fixed."};
    // What the profile holds before the runs: no Apple Intelligence part and one tweak. It is
    // compared again after each run.
    const Profile::Contents installed{std::nullopt, {"improve-siri"}};
    auto model = make();
    executor->drain();
    bool approving = false;
    // An approval state may come and go within one drain, so the flag stays true once it has been
    // seen.
    model->observe([&] {
        approving = approving || (model->run() && std::holds_alternative<run::ApproveProfile>(*model->run()));
    });
    model->toggle(tweak("analytics"), true);
    model->apply();
    executor->drain();
    EXPECT_EQ(std::get<run::Finished>(*model->run()).problems, refused);
    EXPECT_EQ(Profile::installed().contents(), installed);
    // Undoing everything would remove the profile, so it needs the same lock and has to stop with
    // the same line.
    model->undoEverything();
    executor->drain();
    EXPECT_EQ(std::get<run::Finished>(*model->run()).problems, refused);
    EXPECT_EQ(Profile::installed().contents(), installed);
    EXPECT_FALSE(approving);
    EXPECT_TRUE(fs::is_symlink(lock));
    // symlink_status looks at the name itself, so a link left there would count as existing too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(mac.root() / "elsewhere")));
}

TEST_F(AppModelTest, ACancelledApprovalDeletesNoModelTheInstalledProfileStillKeeps) {
    // This has to come before approvals are turned off below, as the command needs its own profile
    // approved to succeed.
    ASSERT_EQ(mac.hushmark({"off", "--keep", "genmoji", "--yes"}).status, 0);
    const auto visual = Catalog::modelSet("com.apple.MobileAsset.UAF.FM.Visual")->assetType;
    const std::string root = platform::path(Models::assetsRoot).string();
    // Makes sure there is something to lose: the command kept Genmoji, so its models must still be
    // on disk before the window's run starts.
    ASSERT_TRUE(Models::folderHoldsFiles(visual, root));
    ASSERT_EQ(mac.macsim({"auto", "off"}).status, 0);
    auto model = make();
    executor->drain();
    model->setAIKept({}); // Genmoji off too: its models are in the plan
    // If the plan held no models, the final check would pass without testing anything.
    ASSERT_FALSE(model->plan().models.empty());
    model->apply();
    model->setCancelWait(true);
    executor->drain();
    const auto& finished = std::get<run::Finished>(*model->run());
    EXPECT_EQ(
        finished.problems,
        std::vector<std::string>{
            "The profile wasn't approved, so the locked settings and Apple Intelligence didn't change."});
    EXPECT_FALSE(finished.freed);
    // The plan came from the choice to turn Genmoji off, but the profile in force still keeps it.
    // What may be deleted has to follow the installed profile.
    EXPECT_TRUE(Models::folderHoldsFiles(visual, root)) << "Genmoji is still on, and its models stay";
}

TEST_F(AppModelTest, AfterACancelledApprovalOnlyWhatTheInstalledProfileTurnsOffLosesItsModels) {
    // The profile in place when the user cancels: nothing, one that leaves Apple Intelligence on, and
    // one that turns it off but keeps Genmoji.
    const std::vector<std::pair<const char*, std::optional<Profile::Contents>>> installed{
        {"no profile", std::nullopt},
        {"a profile leaving Apple Intelligence on", Profile::Contents{std::nullopt, {"improve-siri"}}},
        {"a profile keeping Genmoji", Profile::Contents{std::set<std::string>{"genmoji"}, {}}},
    };
    for (const auto& [what, contents] : installed) {
        SCOPED_TRACE(what);
        // This Mac starts without --auto, so profiles wait for the approve command. Each case gets
        // a fresh one, as the last case deletes models.
        testing_support::SimulatedMac fresh({"--time-scale", "50", "--model-bytes", "2000000"});
        platform::useMac(fresh.root());
        if (contents) {
            const fs::path file = fresh.root() / "installed.mobileconfig";
            ASSERT_EQ(platform::writeFileAtomically(file, Profile::data(*contents)), "");
            // A profile is installed in two steps, download and then approve, which puts it in
            // place without a run of the program.
            ASSERT_EQ(fresh.macsim({"download", file.string()}).status, 0);
            ASSERT_EQ(fresh.macsim({"approve"}).status, 0);
        }
        auto model = make();
        executor->drain();
        model->setAIOff(true);
        model->setAIKept({});
        // Copied before the run, so the list of sets to look at stays the one that was planned.
        const auto sets = model->plan().models;
        ASSERT_FALSE(sets.empty());
        model->apply();
        model->setCancelWait(true);
        executor->drain();
        const auto& finished = std::get<run::Finished>(*model->run());
        ASSERT_FALSE(finished.problems.empty());
        EXPECT_EQ(
            finished.problems.front(),
            "The profile wasn't approved, so the locked settings and Apple Intelligence didn't change.");
        // A profile may exist and still leave Apple Intelligence on, as in the second case, so the
        // presence of a profile alone doesn't decide.
        const bool turnsOff = contents && contents->ai;
        const auto off = Catalog::setsToRemove(turnsOff ? *contents->ai : std::set<std::string>{});
        for (const auto& name : sets) {
            // In the first two cases no set may go. In the third, `off` holds the sets that can go
            // while Genmoji is kept, so a planned set missing from it has to keep its files.
            const bool goes = turnsOff && std::find(off.begin(), off.end(), name) != off.end();
            EXPECT_EQ(Models::holdsSomething(name), !goes) << name;
        }
        // A freed size is given only where a deletion took place, which is the third case.
        EXPECT_EQ(finished.freed.has_value(), turnsOff);
    }
    // Each fresh Mac is gone after its turn, so the process is pointed back at the fixture's own.
    platform::useMac(mac.root());
}

TEST_F(AppModelTest, TheApprovalWaitTakesOnlyTheProfileThisRunInstalled) {
    ASSERT_EQ(mac.macsim({"auto", "off"}).status, 0);
    auto model = make();
    executor->drain();
    model->toggle(tweak("analytics"), true);
    model->apply();
    // Another profile of the program is installed while the run waits; it is not the one it wrote.
    const fs::path other = mac.root() / "other.mobileconfig";
    // It carries improve-siri while the run asks for analytics, so a wait that accepted just any
    // profile of the program would take this one for its own.
    ASSERT_EQ(platform::writeFileAtomically(other, Profile::data({std::nullopt, {"improve-siri"}})), "");
    ASSERT_EQ(mac.macsim({"download", other.string()}).status, 0);
    ASSERT_EQ(mac.macsim({"approve"}).status, 0);
    // Without the cancel the wait would go on, since the right profile isn't coming.
    model->setCancelWait(true);
    executor->drain();
    // The line has to appear even though a profile was approved in the meantime.
    EXPECT_EQ(
        std::get<run::Finished>(*model->run()).problems,
        std::vector<std::string>{
            "The profile wasn't approved, so the locked settings and Apple Intelligence didn't change."});
}

// Another Hushmark holds the profile's lock while its user approves: the run sheet says the window
// waits for it, and the user's Cancel ends the run with nothing changed and the choices still pending.
TEST_F(AppModelTest, AWaitForAnotherHushmarkEndsOnCancel) {
    const struct {
        const char* run;
        std::function<void(AppModel&)> start;
        size_t pending;
    } cases[] = {
        {"Changing settings",
         [](AppModel& model) {
             model.toggle(tweak("analytics"), true);
             model.toggle(tweak("dock-delay"), true);
             model.apply();
         },
         2},
        {"Undoing changes", [](AppModel& model) { model.undoEverything(); }, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.run);
        // Without --auto the command below stays in its approval wait and keeps hold of the lock,
        // until approve is called at the end of the case.
        testing_support::SimulatedMac busy({"--time-scale", "50", "--models", "none"});
        platform::useMac(busy.root());
        // Gives the undo case something to undo. Both cases later check that path-bar is still
        // applied.
        ASSERT_TRUE(Engine::runLocal(heldJournal(), Plan{{tweak("path-bar")}, {}, std::nullopt, {}}).empty());
        testing_support::Outcome other;
        // The command blocks until its profile is approved, so it needs a thread of its own beside
        // the window's run.
        std::thread terminal([&] { other = busy.hushmark({"apply", "improve-siri", "--yes"}); });
        // The command opens System Settings when it asks for approval. Seeing that in the log
        // means it has reached its wait and the window's run can start.
        const auto waiting = [&] {
            return platform::readFile(busy.root() / ".macsim/opened.log")
                       .value_or("")
                       .find("x-apple.systempreferences") != std::string::npos;
        };
        // At most 400 waits of 25 ms, about 10 seconds, after which the check below reports that
        // the command didn't get there.
        for (int i = 0; i < 400 && !waiting(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // A check that doesn't return on failure: leaving here would destroy a thread that hasn't
        // been joined, and that ends the process.
        EXPECT_TRUE(waiting()) << "the command waits for its approval";
        auto model = make();
        executor->drain();
        std::vector<std::string> working;
        model->observe([&] {
            const auto* state = model->run() ? std::get_if<run::Working>(&*model->run()) : nullptr;
            if (state && (working.empty() || working.back() != state->text)) working.push_back(state->text);
            // Cancelled from inside the observer, once the waiting text shows. Earlier, the cancel
            // could end the run before it had met the lock.
            if (state && state->text == run::waitingForAnother) model->setCancelWait(true);
        });
        test.start(*model);
        executor->drain();
        EXPECT_EQ(working, (std::vector<std::string>{test.run, std::string(run::waitingForAnother)}));
        EXPECT_EQ(std::get<run::Finished>(*model->run()).problems,
                  std::vector<std::string>{"Nothing changed."});
        EXPECT_EQ(model->stateOf(tweak("path-bar")), TweakState::applied);
        EXPECT_EQ(model->stateOf(tweak("dock-delay")), TweakState::notApplied);
        // Applying leaves analytics and dock-delay pending, 2 in all; the undo case made no
        // choices, so it has 0.
        EXPECT_EQ(model->pendingTweaks().size(), test.pending) << "the choices stay for another try";
        model.reset();
        // Approving lets the command finish. The join then has to come before `other` is read and
        // before the simulated Mac is destroyed, as the thread uses both.
        EXPECT_EQ(busy.macsim({"approve"}).status, 0);
        terminal.join();
        EXPECT_EQ(other.status, 0) << other.out << other.err;
    }
}

TEST_F(AppModelTest, UndoingEverythingTellsOfAJournalThatCantBeUsed) {
    ASSERT_TRUE(Engine::runLocal(heldJournal(), Plan{{tweak("path-bar")}, {}, std::nullopt, {}}).empty());
    const fs::path folder = Engine::folder();
    {
        // Spoilt after the window read it: the undo itself moves it aside, and says so.
        auto model = make();
        executor->drain();
        // Written after the model has read a good journal, so the model doesn't know about it and
        // the undo is the first to meet the spoilt file.
        ASSERT_EQ(platform::writeFileAtomically(folder / "journal.json", "garbage"), "");
        model->undoEverything();
        executor->drain();
        const auto& problems = std::get<run::Finished>(*model->run()).problems;
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_TRUE(problems[0].ends_with(". Undo can't restore what it recorded.")) << problems[0];
    }
    // Here the spoilt file is in place before the model exists. The model's own read moves it
    // aside, and the undo has to remember that although the file is gone by then.
    ASSERT_EQ(platform::writeFileAtomically(folder / "journal.json", "garbage"), "");
    {
        // Moved aside when the window reads the Mac: its undo says so.
        auto model = make();
        executor->drain();
        model->undoEverything();
        executor->drain();
        const auto& problems = std::get<run::Finished>(*model->run()).problems;
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_TRUE(problems[0].ends_with(". Undo can't restore what it recorded.")) << problems[0];
    }
    // Neither read nor moved aside: exactly the blocked line.
    ASSERT_EQ(platform::writeFileAtomically(folder / "journal.json", "garbage"), "");
    // Moving a file aside changes its folder, so taking the folder's write permission away makes
    // the move fail while the folder can still be listed.
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
    auto model = make();
    executor->drain();
    model->undoEverything();
    executor->drain();
    // Given back before the checks, so a failed check can't leave a folder behind that cleaning up
    // is unable to empty.
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(
        std::get<run::Finished>(*model->run()).problems,
        std::vector<std::string>{platform::shown(folder / "journal.json") +
                                 " can't be read or moved aside (Permission denied), so Hushmark changes "
                                 "nothing until it is moved or fixed."});
}

// Run again in a process of its own, with colour forced before anything decides it: the window's
// runs, model deletion included, write nothing to standard output.
TEST_F(AppModelTest, RunsWriteNothingToTheTerminal) {
    // The variable tells the two roles apart. The first process doesn't have it and starts this
    // same test again with it set; the second one does the runs and returns before reaching the
    // starting code.
    if (const char* file = std::getenv("HUSHMARK_TEST_STDOUT")) {
        ASSERT_TRUE(Term::color()) << "CLICOLOR_FORCE=1";
        // Keeps the original standard output, which is needed again below: Google Test's report
        // has to reach the parent process, not the file.
        const int saved = ::dup(1);
        const int out = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        ::dup2(out, 1);
        auto model = make();
        executor->drain();
        model->toggle(tweak("path-bar"), true);
        model->setAIOff(true);
        model->apply();
        executor->drain();
        // A copy, unlike in the other tests, because the undo that follows replaces the run's
        // state and the checks wait until standard output is back.
        const auto finished = std::get<run::Finished>(*model->run());
        model->undoEverything();
        executor->drain();
        // Flushed while descriptor 1 still leads to the file. Later, anything still buffered would
        // go to the parent's pipe and the file would look empty without being so.
        std::cout.flush();
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(out);
        EXPECT_TRUE(finished.problems.empty());
        EXPECT_EQ(finished.freed, 10'000'000) << "the models were deleted";
        return;
    }
    testing_support::TempFolder folder;
    const fs::path file = folder.path() / "stdout";
    testing_support::RunOptions options;
    // NO_COLOR is removed for the child, since it would win over CLICOLOR_FORCE. With colour
    // forced on, escape codes written by mistake would show up in the file as well.
    options.env = {
        {"CLICOLOR_FORCE", "1"}, {"NO_COLOR", std::nullopt}, {"HUSHMARK_TEST_STDOUT", file.string()}};
    const auto child = testing_support::run(
        "/proc/self/exe", {"--gtest_filter=AppModelTest.RunsWriteNothingToTheTerminal"}, options);
    EXPECT_EQ(child.status, 0) << child.out << child.err;
    // The exit status alone isn't enough: a filter that matches no test also ends with 0. The
    // count shows that the test ran.
    EXPECT_TRUE(testing_support::contains(child.out, "[  PASSED  ] 1 test")) << child.out;
    EXPECT_EQ(platform::readFile(file), "");
}

TEST_F(AppModelTest, AnUndoThatFailsFinishesWithItsProblemAndKeepsTheRecord) {
    ASSERT_TRUE(Engine::runLocal(heldJournal(), Plan{{tweak("path-bar")}, {}, std::nullopt, {}}).empty());
    auto model = make();
    executor->drain();
    const fs::path preferences = platform::home() / "Library/Preferences";
    // Without write permission on the folder the old preference value can't be saved, which makes
    // the undo fail at its last step and not in its planning.
    fs::permissions(preferences, fs::perms::owner_write, fs::perm_options::remove);
    model->undoEverything();
    executor->drain();
    fs::permissions(preferences, fs::perms::owner_write, fs::perm_options::add);
    const auto& finished = std::get<run::Finished>(*model->run());
    ASSERT_EQ(finished.problems.size(), 1u);
    EXPECT_TRUE(finished.problems[0].starts_with("could not put back com.apple.finder ShowPathbar: "))
        << finished.problems[0];
    // The record stays because the value wasn't put back, so the undo can be tried again.
    EXPECT_EQ(Engine::loadJournal().entries.count("pref:com.apple.finder:ShowPathbar"), 1u);
}

TEST_F(AppModelTest, DeletingModelsForTheWindow) {
    EXPECT_EQ(AppModel::deleteModels({}).problems, std::vector<std::string>{});
    // An empty list still gives a size, 0, and not a missing value.
    EXPECT_EQ(AppModel::deleteModels({}).freed, 0);
    EXPECT_EQ(AppModel::deleteModels({"com.apple.modelcatalog", "no.such.set"}).problems,
              std::vector<std::string>{"unknown model set no.such.set"});
    // Gives the set an asset type other than the one in the catalog. The deletion has to leave
    // such a set alone, as the type no longer says what the files belong to.
    ASSERT_EQ(
        mac.macsim({"asset", "com.apple.MobileAsset.UAF.FM.Visual", "--type", "com.example.Other"}).status,
        0);
    const auto deletion =
        AppModel::deleteModels({"com.apple.MobileAsset.UAF.FM.Visual", "com.apple.modelcatalog"});
    EXPECT_EQ(deletion.problems,
              std::vector<std::string>{
                  "Image and Genmoji models stayed: its asset type is com.example.Other on this "
                  "version of macOS, so it was left alone"});
    // Just the model catalog's 2'000'000 bytes: the other set stayed. It also shows that the
    // earlier call with the unknown name hadn't deleted the catalog already.
    EXPECT_EQ(deletion.freed, 2'000'000);

    auto model = make();
    model->deleteLeftoverModels();
    EXPECT_FALSE(model->run()) << "no profile turning Apple Intelligence off: nothing happens";
}

// What the window's runs say when the profile isn't as they need it: gone before a model is deleted,
// still there after an undo the user didn't approve, or a profile file that couldn't be written.
TEST_F(AppModelTest, RunsSayWhatTheProfileLeftUndone) {
    const fs::path file = mac.root() / "installed.mobileconfig";
    // An empty set in the first place turns Apple Intelligence off and keeps no feature, so
    // setsToRemove({}) below gives the matching list of models.
    ASSERT_EQ(
        platform::writeFileAtomically(file, Profile::data(Profile::Contents{std::set<std::string>{}, {}})),
        "");
    ASSERT_EQ(mac.macsim({"auto", "off"}).status, 0);
    ASSERT_EQ(mac.macsim({"download", file.string()}).status, 0);
    ASSERT_EQ(mac.macsim({"approve"}).status, 0);
    const auto sets = Catalog::setsToRemove({});
    auto model = make();
    executor->drain();
    // The model has to believe Apple Intelligence is off, or deleteLeftoverModels() would do
    // nothing and the next step would test nothing.
    ASSERT_TRUE(model->currentAI());

    // Removed while the page showed it: no model is deleted.
    ASSERT_EQ(mac.macsim({"remove-profile"}).status, 0);
    model->deleteLeftoverModels();
    executor->drain();
    const auto& deleted = std::get<run::Finished>(*model->run());
    EXPECT_EQ(deleted.problems,
              std::vector<std::string>{"Apple Intelligence is on again, so no model was deleted."});
    for (const auto& name : sets) EXPECT_TRUE(Models::holdsSomething(name)) << name;

    // Installed again, and its removal not approved: the undo says the profile stays.
    ASSERT_EQ(mac.macsim({"download", file.string()}).status, 0);
    ASSERT_EQ(mac.macsim({"approve"}).status, 0);
    // Needed because the profile came back behind the model's back, and the undo goes by what the
    // model has read.
    model->reload(true);
    model->undoEverything();
    model->setCancelWait(true);
    executor->drain();
    EXPECT_EQ(std::get<run::Finished>(*model->run()).problems,
              std::vector<std::string>{"The profile is still installed. Remove Hushmark in System Settings > "
                                       "General > Device Management."});

    // Downloads is a file: the profile can't be written there, and the run says why.
    const fs::path downloads = platform::home() / "Downloads";
    // The folder has to go first, since a file can't take the name of an existing folder.
    fs::remove_all(downloads);
    ASSERT_EQ(platform::writeFileAtomically(downloads, "not a folder"), "");
    model->reload(true);
    model->toggle(tweak("analytics"), true);
    model->apply();
    model->setCancelWait(true);
    executor->drain();
    const auto& problems = std::get<run::Finished>(*model->run()).problems;
    ASSERT_FALSE(problems.empty());
    EXPECT_TRUE(problems.front().starts_with("Could not write the profile: ")) << problems.front();
    // Compared in lower case, so the check doesn't depend on how the system's error text is
    // capitalized.
    EXPECT_TRUE(testing_support::contains(platform::lowercased(problems.front()), "not a directory"))
        << problems.front();
}

TEST_F(AppModelTest, DeletingModelsSendsASetThatReadsNothingButStillHoldsFiles) {
    const std::string set = "com.apple.MobileAsset.UAF.FM.Visual";
    const std::string root = platform::path(Models::assetsRoot).string();
    // The set now reports 0 bytes while its files stay on disk. The assertion below confirms that
    // the two disagree before the deletion is tried.
    ASSERT_EQ(mac.macsim({"asset", set, "--size", "0"}).status, 0);
    ASSERT_TRUE(Models::folderHoldsFiles(Catalog::modelSet(set)->assetType, root));
    const auto deletion = AppModel::deleteModels({set});
    EXPECT_EQ(deletion.problems, std::vector<std::string>{});
    // The freed size follows the reported bytes, so it is 0 even though files were removed.
    EXPECT_EQ(deletion.freed, 0);
    EXPECT_FALSE(Models::folderHoldsFiles(Catalog::modelSet(set)->assetType, root)) << "the leftovers went";
}

class AppModelWithoutAssets : public AppModelTest {
protected:
    // Replaces the default arguments, so approvals and model sizes aren't set up here either.
    AppModelWithoutAssets() : AppModelTest({"--no-asset-framework"}) {}
};

TEST_F(AppModelWithoutAssets, SizesAreUnknownAndStatesStillCome) {
    auto model = make();
    executor->drain();
    EXPECT_FALSE(model->modelsAvailable());
    EXPECT_TRUE(model->modelBytes().empty());
    EXPECT_EQ(model->modelTotal(), 0);
    // The feature states don't depend on the asset framework, so all 14 are there although no size
    // could be read.
    EXPECT_EQ(model->featureStates().size(), 14u);
    EXPECT_EQ(AppModel::deleteModels({"com.apple.modelcatalog"}).problems,
              std::vector<std::string>{"Apple's asset service didn't answer, so the models stay for now."});
}

TEST(L10n, SizesAndMessages) {
    // The separator is kept for the whole process, so it is set back to a point before the checks
    // that expect one.
    setDecimalSeparator(",");
    EXPECT_EQ(localizedSize(1'500'000'000), "1,5 GB");
    // A negative size, such as the -1 for unknown, is shown as nothing instead of with a minus
    // sign.
    EXPECT_EQ(localizedSize(-1), "0 MB");
    setDecimalSeparator(".");
    EXPECT_EQ(localizedSize(999'499'999), "999 MB");
    // 999'500'000 would round to 1000 MB, so the unit changes; one byte less stays at 999 MB.
    EXPECT_EQ(localizedSize(999'500'000), "1.0 GB");
    EXPECT_EQ(localizedMessage("Its sound library stays, because Logic Pro and MainStage uses it too."),
              "Its sound library stays, because Logic Pro and MainStage uses it too.");
    EXPECT_EQ(L(""), "");
    // Each placeholder takes the next text in order. The number for %lld is passed as text as
    // well.
    EXPECT_EQ(localizedFormat("%@ stayed: %@", {"A", "b"}), "A stayed: b");
    EXPECT_EQ(localizedFormat("%lld changes ready", {"3"}), "3 changes ready");
}

class AppModelWithItems : public AppModelTest {
protected:
    // Background items and storage to clean take the place of the models, which are left out with
    // "none".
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
    // Copied, because switching the item makes the model read its list again, and the pointer
    // would then refer to an entry that is gone.
    const BackgroundItem item = *user;
    // True means switched off: afterwards the item is counted in backgroundOff(), with a journal
    // record for the undo.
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
    // These four are the only kinds the scan may choose by itself; the loop also accepts fewer of
    // them.
    for (const auto& id : model->storageChosen())
        EXPECT_TRUE(id == "derived-data" || id == "installers" || id == "ios-firmware" || id == "simulators")
            << id;
    // Keeps the entries that are plain files and have a size, so that the clean below has
    // something to move to the Trash.
    std::set<std::string> files;
    for (const auto& entry : model->storage())
        if (entry.kind == StorageItem::Kind::files && entry.bytes > 0) files.insert(entry.id);
    ASSERT_FALSE(files.empty());
    // Replaces the choice made by the scan with a single entry, which makes chosenBytes() and the
    // message speak of that one alone.
    model->setStorageChosen({*files.begin()});
    const auto chosen = model->chosenBytes();
    EXPECT_GT(chosen, 0);
    model->clean();
    executor->drain();
    EXPECT_FALSE(model->cleaning());
    // The choice is cleared after a clean, so pressing the button again doesn't repeat it.
    EXPECT_TRUE(model->storageChosen().empty());
    ASSERT_TRUE(model->cleanMessage());
    EXPECT_TRUE(model->cleanMessage()->starts_with("Moved ")) << *model->cleanMessage();
    EXPECT_TRUE(model->cleanThanks());
}

TEST_F(AppModelWithItems, SwitchesAndCleansActOnTheMacAsItIsNow) {
    auto model = make();
    executor->drain();
    model->scan();
    executor->drain();
    // Done after the scan, so the window's list still shows the space that the command has just
    // freed.
    ASSERT_EQ(mac.hushmark({"clean", "derived-data", "--yes"}).status, 0) << "another run frees it first";
    model->setStorageChosen({"derived-data"});
    model->clean();
    executor->drain();
    ASSERT_TRUE(model->cleanMessage());
    EXPECT_EQ(*model->cleanMessage(), "Nothing to clean.") << "nothing is claimed as moved";
    EXPECT_FALSE(model->cleanThanks());

    const auto found =
        std::find_if(model->background().begin(), model->background().end(),
                     [](const BackgroundItem& item) { return item.label == "com.example.sync"; });
    ASSERT_NE(found, model->background().end());
    // Copied for the same reason as the stale list matters here: the item has to stay as it was
    // read while the file behind it goes away.
    const BackgroundItem item = *found;
    fs::remove(item.plist); // its app went away since the list was read
    model->setBackground(item, true);
    executor->drain();
    ASSERT_TRUE(model->run());
    EXPECT_EQ(
        std::get<run::Finished>(*model->run()).problems,
        std::vector<std::string>{"com.example.sync changed since the list was read, so it was left alone."});
    // Nothing was switched off, so no record may be left that a later undo would act on.
    EXPECT_EQ(Engine::loadJournal().entries.count(item.id()), 0u);
}

// The window's Trash step, with ~/Library/LaunchAgents swapped for a link to /Library/LaunchDaemons while
// the password is asked for: root's daemon of the leftover's file name stays, and the sheet says why.
TEST_F(AppModelWithItems, ALeftoversFolderSwappedWhileThePasswordIsAskedForMovesNoRootFile) {
    auto model = make();
    executor->drain();
    const auto found =
        std::find_if(model->background().begin(), model->background().end(),
                     [](const BackgroundItem& item) { return item.label == "com.example.gone"; });
    ASSERT_NE(found, model->background().end());
    const BackgroundItem leftover = *found;
    const fs::path agents = platform::home(mac.root()) / "Library/LaunchAgents";
    // The path as the user would see it, without the simulated Mac's root in front; the problem
    // line is expected in this form.
    const std::string shown = "/" + agents.lexically_relative(mac.root()).string();
    // It has the leftover's file name, so once the folder is swapped for a link the leftover's
    // path leads to this file.
    const fs::path daemon = mac.root() / "Library/LaunchDaemons/com.example.gone.plist";
    const platform::Plist owners(platform::Plist::Dictionary{{shown + "/com.example.gone.plist", 4242}});
    ASSERT_EQ(platform::writeFileAtomically(mac.root() / ".macsim/owners.plist",
                                            *owners.serialize(platform::Plist::Format::binary)),
              "");
    ASSERT_EQ(platform::writeFileAtomically(daemon, "root's own"), "");
    testing_support::swapBeforeRootRuns(mac.root(), agents, daemon.parent_path());
    model->trashBackground(leftover);
    executor->drain();
    ASSERT_TRUE(model->run());
    EXPECT_EQ(std::get<run::Finished>(*model->run()).problems,
              std::vector<std::string>{"com.example.gone stayed, because " + shown +
                                       " changed after it was looked at"});
    EXPECT_EQ(platform::readFile(daemon), "root's own");
    // The swap moved the real folder to a name ending in .real, and the leftover is still there:
    // neither file was moved.
    EXPECT_TRUE(fs::exists(agents.string() + ".real/com.example.gone.plist"));
}

// The window's undo of everything undoes the background items in the same one pass as revert: one
// password for the daemons, and a cancelled one told once, their records kept.
TEST_F(AppModelWithItems, UndoEverythingUndoesBackgroundItemsInOnePass) {
    const testing_support::ThroughTheDialog dialog;
    // Two daemons of the system and one item of the user's, so the undo has work that needs a
    // password and work that doesn't.
    ASSERT_EQ(mac.hushmark({"background", "off", "com.example.helperd", "com.example.olddaemon",
                            "com.example.sync", "--yes"})
                  .status,
              0);
    // Set after the command above, which needed its password to be accepted.
    ASSERT_EQ(mac.macsim({"dialog", "cancel"}).status, 0);
    auto model = make();
    executor->drain();
    model->undoEverything();
    executor->drain();
    // One line for the cancelled password, however many daemons it covered, then one for each
    // daemon that stays off. com.example.sync has no line, because it was undone.
    EXPECT_EQ(
        std::get<run::Finished>(*model->run()).problems,
        (std::vector<std::string>{"Cancelled, so nothing that needs your password changed.",
                                  "com.example.helperd is still off", "com.example.olddaemon is still off"}));
    std::vector<std::string> kept;
    for (const auto& [key, entry] : model->journal().entries) kept.push_back(key);
    // The record of com.example.sync is gone, as undoing it took no password. The two daemons keep
    // theirs, and the second undo below works from them.
    EXPECT_EQ(kept, (std::vector<std::string>{"background:system/com.example.helperd",
                                              "background:system/com.example.olddaemon"}));

    ASSERT_EQ(mac.macsim({"dialog", "allow"}).status, 0);
    model->undoEverything();
    executor->drain();
    EXPECT_EQ(std::get<run::Finished>(*model->run()).problems, std::vector<std::string>{});
    EXPECT_TRUE(model->journal().entries.empty());
    EXPECT_TRUE(model->backgroundOff().empty());
}

// A Trash that is a file: the Storage page's message is its one line, and no Full Disk Access row.
TEST_F(AppModelWithItems, ACleanIntoATrashThatIsAFileSaysSo) {
    auto model = make();
    model->scan();
    executor->drain();
    const fs::path trash = platform::home(mac.root()) / ".Trash";
    // Done after the scan, so the list is complete and the trouble starts only when the clean
    // tries to move something.
    fs::remove_all(trash);
    ASSERT_EQ(platform::writeFileAtomically(trash, "a file"), "");
    model->setStorageChosen({"caches"});
    model->clean();
    executor->drain();
    ASSERT_TRUE(model->cleanMessage());
    // Only the line: nothing moved, so no sentence says something did.
    EXPECT_EQ(*model->cleanMessage(), "/" + trash.lexically_relative(mac.root()).string() +
                                          " isn't a folder, so nothing was moved to the Trash");
    // A Trash that isn't a folder has nothing to do with missing access, so the page must not
    // suggest granting any.
    EXPECT_FALSE(model->cleanProtected());
    EXPECT_FALSE(model->cleanThanks());
}
