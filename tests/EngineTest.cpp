// The change engine, tweak states and plans against a simulated Mac and a fake launchctl.
#include "core/Engine.hpp"

#include "HeldJournal.hpp"
#include "Lookup.hpp"
#include "Run.hpp"
#include "core/Catalog.hpp"
#include "core/Prefs.hpp"
#include "core/Profile.hpp"
#include "core/Snapshot.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Preferences.hpp"
#include "uaf/UAF.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;
using testing_support::heldJournal;
using namespace hushmark;
using platform::Plist;
namespace preferences = platform::preferences;
using Ids = std::vector<std::string>;

namespace {

// Keeps the order of the plan, so the comparisons below also check the order in which tweaks would
// be changed.
Ids idsOf(const std::vector<Tweak>& tweaks) {
    Ids ids;
    for (const auto& tweak : tweaks) ids.push_back(tweak.id);
    return ids;
}

// The smallest tile these tests need: the app is identified by the bundle identifier inside
// tile-data, not at the top level of the tile.
Plist tile(const std::string& id) {
    return Plist::Dictionary{{"tile-data", Plist::Dictionary{{"bundle-identifier", id}, {"file-label", id}}}};
}

// Runs the engine inside the test process, on a new simulated Mac for each test. The Mac in use,
// the engine's folder, its launchctl and the journal block belong to the process and not to the
// fixture, so SetUp points them at this test and TearDown has to put back what would reach the
// next one. The fake launchctl keeps its services in the sets below, which tests fill to arrange a
// situation and read to see the result.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before anything that looks up the home folder, since paths are worked out from the
        // Mac in use.
        platform::useMac(mac.root());
        Engine::setFolder(std::nullopt);
        // replace hands back the function that was there, which TearDown reinstalls. The fake
        // captures this, so it must not stay in place after the fixture is gone.
        saved = Engine::launchctl.replace([this](const std::vector<std::string>& arguments) {
            // Logged before it is answered, so calls that fail are in the list too.
            calls.push_back(arguments);
            // The two branches differ in type, so the result is a temporary string. The reference
            // keeps it alive until the end of the lambda.
            const std::string& operation = arguments.empty() ? "" : arguments.front();
            // The part after the last slash: "gui/501/com.apple.rcd" gives "com.apple.rcd".
            // Without a slash rfind returns npos, adding 1 wraps it to 0, and the whole argument
            // is the label.
            const std::string label =
                arguments.empty() ? "" : arguments.back().substr(arguments.back().rfind('/') + 1);
            // The list also holds one service marked enabled, so a parser that took each listed
            // label for a disabled one would be caught.
            if (operation == "print-disabled") {
                std::string text = "disabled services = {\n";
                for (const auto& item : disabled) text += "\t\"" + item + "\" => disabled\n";
                return Shell::Result{0, text + "\t\"com.example.on\" => enabled\n}\n"};
            }
            if (operation == "disable") disabled.insert(label);
            if (operation == "enable") {
                // The label stays in the disabled set, as after a real failure. The blanks and the
                // newline around the text check that the engine trims it before putting it in a
                // problem.
                if (enableFails.count(label)) return Shell::Result{5, " enable failed \n"};
                disabled.erase(label);
            }
            // Only the exit status answers whether a service is loaded: 0 for loaded, anything
            // else for not.
            if (operation == "print") return Shell::Result{loaded.count(label) ? 0 : 113, ""};
            if (operation == "bootout") loaded.erase(label);
            return Shell::Result{0, ""};
        });
    }
    void TearDown() override {
        Engine::launchctl.replace(saved);
        // A test that blocks the journal leaves this set for the whole process, and later runs
        // would then refuse to change anything.
        Engine::setJournalBlocked(std::nullopt);
        platform::useMac(std::nullopt);
    }
    static const Tweak& tweak(const std::string& id) { return testing_support::tweak(id); }
    // Replaces the whole row of apps. A failing ASSERT leaves only this helper, not the test that
    // called it.
    void setDock(const Ids& ids) {
        Plist::Array tiles;
        for (const auto& id : ids) tiles.push_back(tile(id));
        ASSERT_EQ(
            preferences::setValue("persistent-apps", Plist(tiles), "com.apple.dock", preferences::Host::any),
            "");
    }
    // Reads through the engine's own dockTiles, left to right, so comparisons check the order of
    // the apps as well as which ones are there.
    Ids dock() const {
        Ids ids;
        for (const auto& entry : Engine::dockTiles())
            ids.push_back(testing_support::textOf(
                testing_support::at(testing_support::at(entry, "tile-data"), "bundle-identifier")));
        return ids;
    }
    // Takes the way a user would: the file is downloaded first and then approved. Until the second
    // step the profile is not installed.
    void installProfile(const std::string& bytes) {
        const fs::path file = mac.root() / "profile.mobileconfig";
        ASSERT_EQ(platform::writeFileAtomically(file, bytes), "");
        ASSERT_EQ(mac.macsim({"download", file.string()}).status, 0);
        ASSERT_EQ(mac.macsim({"approve"}).status, 0);
    }

    testing_support::SimulatedMac mac;
    std::function<Shell::Result(const std::vector<std::string>&)> saved;
    std::vector<std::vector<std::string>> calls;
    // The fake's whole state: what is disabled, what is running, and the labels for which enable
    // is to fail. All three start empty in each test.
    std::set<std::string> disabled, loaded, enableFails;
};

} // namespace

TEST_F(EngineTest, APreferenceKeepsItsFirstRecordAndUndoRestoresIt) {
    Engine::Journal journal;
    // An explicit false, not a missing key: undo has to write a value back here, which deleting
    // the key would not do.
    ASSERT_EQ(preferences::setValue("ShowPathbar", false, "com.apple.finder", preferences::Host::any), "");
    EXPECT_TRUE(Engine::apply(tweak("path-bar"), journal).empty());
    EXPECT_TRUE(PlistValue(true).matches(Prefs::read("com.apple.finder", "ShowPathbar", false)));
    const auto first = journal.entries.at("pref:com.apple.finder:ShowPathbar");
    // Somebody changes the setting between two applies. The second apply sets it to true again but
    // must not record the 7, or undo would restore a value from after the first change.
    ASSERT_EQ(preferences::setValue("ShowPathbar", 7, "com.apple.finder", preferences::Host::any), "");
    EXPECT_TRUE(Engine::apply(tweak("path-bar"), journal).empty());
    EXPECT_EQ(journal.entries.at("pref:com.apple.finder:ShowPathbar").date, first.date)
        << "the first record wins";
    EXPECT_TRUE(Engine::revert(tweak("path-bar"), journal).empty());
    // Back to false, the value from before the first apply, and not to 7.
    EXPECT_TRUE(PlistValue(false).matches(Prefs::read("com.apple.finder", "ShowPathbar", false)));
    EXPECT_TRUE(journal.entries.empty());

    // A record without a value, or none at all, removes the key.
    EXPECT_TRUE(Engine::apply(tweak("hidden-files"), journal).empty());
    EXPECT_TRUE(Engine::revert(tweak("hidden-files"), journal).empty());
    EXPECT_FALSE(Prefs::read("com.apple.finder", "AppleShowAllFiles", false));
    // The undo above used up the record, so this value is in place without one.
    ASSERT_EQ(preferences::setValue("AppleShowAllFiles", true, "com.apple.finder", preferences::Host::any),
              "");
    EXPECT_TRUE(Engine::revert(tweak("hidden-files"), journal).empty());
    EXPECT_FALSE(Prefs::read("com.apple.finder", "AppleShowAllFiles", false));
}

TEST_F(EngineTest, APreferenceFileThatCantBeReadIsLeftAloneAndNotRecorded) {
    // Must be worked out after SetUp has chosen the simulated Mac. Otherwise it would name the
    // preferences of the account running the tests.
    const fs::path file = platform::home() / "Library/Preferences/com.apple.finder.plist";
    fs::create_directories(file.parent_path());
    ASSERT_EQ(platform::writeFileAtomically(file, "not a property list"), "");
    Engine::Journal journal;
    EXPECT_EQ(Engine::apply(tweak("path-bar"), journal),
              Engine::Problems{
                  "com.apple.finder ShowPathbar did not change: the preferences of "
                  "com.apple.finder can't be read (it isn't a property list), so they were left alone"});
    // A record for a change that was not made would let a later undo overwrite a file the engine
    // never altered.
    EXPECT_TRUE(journal.entries.empty());
    EXPECT_EQ(platform::readFile(file), "not a property list");

    // Both Dock removals of one tweak fail alike on an unreadable Dock: one line says it.
    const fs::path dockFile = file.parent_path() / "com.apple.dock.plist";
    ASSERT_EQ(platform::writeFileAtomically(dockFile, "not a property list"), "");
    // This line names no key, unlike the one for the path bar above, which is what makes the two
    // failures equal so that they can be reported once.
    EXPECT_EQ(Engine::apply(tweak("dock-apple-apps"), journal),
              Engine::Problems{"the preferences of com.apple.dock can't be read (it isn't a property list), "
                               "so they were left alone"});
    EXPECT_EQ(platform::readFile(dockFile), "not a property list");
}

TEST_F(EngineTest, DockRemovalsGrowTheirRecordAndGoBackInPlace) {
    Engine::Journal journal;
    setDock({"com.example.mail", "com.apple.news", "com.example.editor", "com.apple.Maps"});
    EXPECT_TRUE(Engine::apply(tweak("dock-apple-apps"), journal).empty());
    EXPECT_EQ(dock(), (Ids{"com.example.mail", "com.example.editor"}));
    // Each change of a tweak has its own key. This one belongs to the first of the two Dock
    // removals, the one that covers News and Maps.
    const std::string key = Engine::journalKey(tweak("dock-apple-apps").changes[0]);
    // News was at index 1 and Maps at index 3.
    ASSERT_EQ(std::get<Engine::previous::Dock>(journal.entries.at(key).previous).tiles.size(), 2u);

    setDock({"com.example.mail", "com.example.editor", "com.apple.Maps"}); // the user put Maps back
    EXPECT_TRUE(Engine::apply(tweak("dock-apple-apps"), journal).empty());
    // The record grows instead of being replaced: Maps is now in it twice, once for each time it
    // was removed.
    EXPECT_EQ(std::get<Engine::previous::Dock>(journal.entries.at(key).previous).tiles.size(), 3u);

    setDock({"com.apple.news"}); // shorter now, and News is back
    EXPECT_TRUE(Engine::revert(tweak("dock-apple-apps"), journal).empty());
    // News is already in the Dock and is skipped. Maps was recorded at index 3, past the end of a
    // Dock with one tile, so it is appended. Its second record then finds it present and adds
    // nothing.
    EXPECT_EQ(dock(), (Ids{"com.apple.news", "com.apple.Maps"}))
        << "tiles go at their place or the end; an app already there, or just put back, is not added again";

    Engine::Journal empty;
    setDock({"com.example.mail"});
    // A tweak that finds nothing to remove still succeeds without a problem.
    EXPECT_TRUE(Engine::apply(tweak("dock-apple-apps"), empty).empty());
    EXPECT_TRUE(empty.entries.empty()) << "nothing removed, nothing recorded";
}

// A macOS 26 Dock holds apps of both removals: the second is made from the Dock the first leaves, and
// undo puts every tile back where it was.
TEST_F(EngineTest, BothDockRemovalsOfOneRunTakeEffectAndUndoRestoresTheOrder) {
    // The first removal takes Music and stocks, the second journal and GenerativePlaygroundApp.
    // They alternate here, so putting them back in the wrong order can't give the right row by
    // luck.
    const Ids before{"com.example.mail",
                     "com.apple.Music",
                     "com.apple.journal",
                     "com.apple.stocks",
                     "com.apple.GenerativePlaygroundApp",
                     "com.example.editor"};
    setDock(before);
    Plan plan;
    plan.apply = {tweak("dock-apple-apps")};
    EXPECT_EQ(Engine::runLocal(heldJournal(), plan), Ids{});
    EXPECT_EQ(dock(), (Ids{"com.example.mail", "com.example.editor"}));
    // Filled by hand with the Dock alone, which is all that the state of this tweak needs.
    Snapshot snapshot;
    snapshot.dockApps = Engine::dockApps();
    EXPECT_EQ(snapshot.state(tweak("dock-apple-apps")), TweakState::applied);

    const auto journal = Engine::loadJournal();
    // The recorded places of one removal, in the order of its record.
    const auto positions = [&](size_t change) {
        std::vector<std::int64_t> indexes;
        const auto& entry = journal.entries.at(Engine::journalKey(tweak("dock-apple-apps").changes[change]));
        for (const auto& tile : std::get<Engine::previous::Dock>(entry.previous).tiles)
            indexes.push_back(tile.index);
        return indexes;
    };
    // Music and stocks were at 1 and 3 of the full Dock. Without them the row is mail, journal,
    // GenerativePlaygroundApp, editor, which gives 1 and 2 for the second removal.
    EXPECT_EQ(positions(0), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(positions(1), (std::vector<std::int64_t>{1, 2})) << "positions in the Dock the first left";

    // The second removal has to be undone first, because its positions count in the shorter Dock.
    // Putting back 1 and 2 gives mail, journal, GenerativePlaygroundApp, editor, and then 1 and 3
    // slip Music and stocks into their old places. The other way round the apps would end up
    // mixed.
    EXPECT_EQ(Engine::revertAll(heldJournal()), Ids{});
    EXPECT_EQ(dock(), before);
    EXPECT_TRUE(Engine::loadJournal().entries.empty());
}

TEST_F(EngineTest, ServicesAndTheirRecords) {
    Engine::Journal journal;
    // Disabled before the tweak is applied, so the record says that undo has nothing to enable.
    disabled.insert("com.apple.rcd");
    EXPECT_TRUE(Engine::apply(tweak("media-keys"), journal).empty());
    // Drops the calls made by apply, so that the list holds only what revert does.
    calls.clear();
    EXPECT_TRUE(Engine::revert(tweak("media-keys"), journal).empty());
    EXPECT_TRUE(calls.empty()) << "a service disabled before stays so, and nothing runs";
    EXPECT_TRUE(disabled.count("com.apple.rcd"));

    // Starts again with a service that is enabled and not loaded, the case in which undo has work
    // to do.
    disabled.clear();
    calls.clear();
    EXPECT_TRUE(Engine::apply(tweak("media-keys"), journal).empty());
    // Services are addressed in the login session of the user: gui, the user id, the label.
    const std::string target = "gui/" + std::to_string(Engine::uid()) + "/com.apple.rcd";
    EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{
                         {"print-disabled", "gui/" + std::to_string(Engine::uid())},
                         {"disable", target},
                         {"print", target}}))
        << "not loaded: no bootout";
    enableFails.insert("com.apple.rcd");
    // The failure text reaches the problem trimmed, without the blanks and the newline the fake
    // put around it.
    EXPECT_EQ(Engine::revert(tweak("media-keys"), journal),
              Engine::Problems{"could not enable com.apple.rcd: enable failed"});
    EXPECT_EQ(journal.entries.count("service:com.apple.rcd"), 1u) << "kept for the next undo";
    enableFails.clear();
    EXPECT_TRUE(Engine::revert(tweak("media-keys"), journal).empty());
    EXPECT_TRUE(journal.entries.empty());
    // The fake's list still names com.example.on as enabled, and that must not count as disabled.
    EXPECT_EQ(Engine::disabledServices(), std::set<std::string>{});
}

TEST_F(EngineTest, TheLibraryFolderIsShownAndHiddenAgain) {
    Engine::Journal journal;
    // A new Mac hides the folder, so the tweak has something to change.
    EXPECT_TRUE(Engine::libraryHidden());
    EXPECT_TRUE(Engine::apply(tweak("show-library"), journal).empty());
    EXPECT_FALSE(Engine::libraryHidden());

    // The flag can't be set: the record stays for the next undo.
    const fs::path flags = mac.root() / ".macsim/hidden.plist";
    fs::remove(flags);
    // A folder in place of the file that holds the flag makes writing it fail for any user, root
    // included, which taking away permissions would not.
    fs::create_directory(flags);
    EXPECT_EQ(Engine::revert(tweak("show-library"), journal), Engine::Problems{"could not hide ~/Library"});
    EXPECT_EQ(journal.entries.count("library"), 1u);
    // The empty folder has to go before the second undo, so that the file can be written again.
    fs::remove(flags);
    EXPECT_TRUE(Engine::revert(tweak("show-library"), journal).empty());
    EXPECT_TRUE(Engine::libraryHidden());
    EXPECT_TRUE(journal.entries.empty());
}

TEST_F(EngineTest, AValueTheJournalCantHoldRefusesOnlyItsOwnChange) {
    // The journal is JSON, which has no way to write NaN. The old value could not be recorded, and
    // a change without a record could not be undone, so it is refused.
    ASSERT_EQ(
        preferences::setValue("ShowPathbar", Plist(std::nan("")), "com.apple.finder", preferences::Host::any),
        "");
    Plan plan;
    plan.apply = {tweak("path-bar"), tweak("status-bar")};
    // runLocal puts the title of the tweak in front of the engine's problem, which apply alone
    // does not do.
    EXPECT_EQ(
        Engine::runLocal(heldJournal(), plan),
        Engine::Problems{"Show the path bar: com.apple.finder ShowPathbar did not change: its value can't "
                         "be kept in the undo record"});
    // The status bar was changed and recorded although the tweak before it was refused.
    const auto entries = Engine::loadJournal().entries;
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.count("pref:com.apple.finder:ShowStatusBar"), 1u);
    // Asks isnan because NaN is not equal to itself: a comparison would fail even on the untouched
    // value.
    EXPECT_TRUE(std::isnan(*Prefs::read("com.apple.finder", "ShowPathbar", false)->real()));
}

TEST_F(EngineTest, RunLocalPrefixesTitlesRestartsAndHonoursTheBlock) {
    // An empty plan is no error and writes no records.
    EXPECT_TRUE(Engine::runLocal(heldJournal(), Plan{}).empty());
    EXPECT_TRUE(Engine::loadJournal().entries.empty());
    Plan plan;
    plan.apply = {tweak("path-bar"), tweak("dock-recents"), tweak("analytics")};
    EXPECT_TRUE(Engine::runLocal(heldJournal(), plan).empty());
    // Two records for three tweaks: analytics is set by a profile and not on this Mac's
    // preferences, so runLocal records nothing for it.
    EXPECT_EQ(Engine::loadJournal().entries.size(), 2u);
    std::ifstream log(mac.root() / ".macsim" / "killall.log");
    std::set<std::string> restarted;
    for (std::string line; std::getline(log, line);) restarted.insert(line);
    EXPECT_EQ(restarted.size(), 2u) << "Finder and the Dock, once each";

    // A journal that can be neither read nor moved aside: the run's one line is the blocked message, and
    // nothing is undone, applied or restarted.
    if (::geteuid() == 0) GTEST_SKIP() << "root can move a file out of a read-only folder";
    ASSERT_EQ(platform::writeFileAtomically(Engine::journalURL(), "garbage"), "");
    // Renaming a file needs write permission on its folder, so the damaged journal can't be moved
    // aside while the folder is read-only.
    fs::permissions(Engine::folder(), fs::perms(0555));
    Plan blocked;
    blocked.revert = {tweak("path-bar")};
    blocked.apply = {tweak("file-extensions")};
    // The log already holds the restarts of the first run, so its text is kept for comparison and
    // not expected to be empty.
    const auto killed = platform::readFile(mac.root() / ".macsim" / "killall.log");
    const auto problems = Engine::runLocal(heldJournal(), blocked);
    // Given back before the first check: a failing ASSERT would leave the test with a folder that
    // can't be cleaned up.
    fs::permissions(Engine::folder(), fs::perms(0755));
    ASSERT_TRUE(Engine::journalBlocked());
    EXPECT_EQ(problems, Ids{*Engine::journalBlocked()});
    EXPECT_TRUE(
        Engine::journalBlocked()->ends_with("so Hushmark changes nothing until it is moved or fixed."));
    // The path bar set by the first run is still on, so the undo in the blocked plan was not made.
    // The next line shows the same for its apply.
    EXPECT_EQ(Prefs::read("com.apple.finder", "ShowPathbar", false), platform::Plist(true));
    EXPECT_FALSE(Prefs::read("NSGlobalDomain", "AppleShowAllExtensions", false));
    EXPECT_EQ(platform::readFile(mac.root() / ".macsim" / "killall.log"), killed);
}

TEST_F(EngineTest, RevertAllUndoesEveryRecordedTweakAndLeavesUnknownOnes) {
    Plan plan;
    plan.apply = {tweak("path-bar"), tweak("show-library")};
    EXPECT_TRUE(Engine::runLocal(heldJournal(), plan).empty());
    {
        // The lock covers loading and saving together, so the added record can't overwrite a
        // change made between them. The block ends before revertAll, which must not find the lock
        // still held here.
        const Engine::JournalLock lock;
        auto journal = Engine::loadJournal();
        // A record such as another version could leave: a tweak id that isn't in this catalog, an
        // empty date and no previous value.
        journal.entries.emplace("pref:com.example:k",
                                Engine::Journal::Entry{"no-such-tweak", {}, Engine::previous::Pref{}});
        Engine::save(journal);
    }
    // Kept for the version that wrote it, and said so: what it recorded is not back.
    EXPECT_EQ(Engine::revertAll(heldJournal()),
              std::vector<std::string>{"the undo record of \"no-such-tweak\" names a tweak this version of "
                                       "Hushmark doesn't know, so it was kept"});
    const auto left = Engine::loadJournal().entries;
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.begin()->second.tweak, "no-such-tweak");
    // The unknown record did not stop the others from being undone.
    EXPECT_TRUE(Engine::libraryHidden());
}

TEST_F(EngineTest, AServiceLabelTooLongForAFileNameIsStillEnabled) {
    // 328 characters, more than the 255 bytes common file systems allow in one name. Looking for a
    // file named after this label fails, and that must not keep the service from being enabled.
    const std::string label = "application.com.apple.Music." + std::string(300, '7');
    {
        const Engine::JournalLock lock;
        Engine::Journal journal;
        // Written straight into the journal: false says that the service was not disabled before,
        // so undo has to enable it.
        journal.entries.emplace(
            "service:" + label,
            Engine::Journal::Entry{"music-launches", {}, Engine::previous::Service{false}});
        Engine::save(journal);
    }
    EXPECT_TRUE(Engine::revertAll(heldJournal()).empty());
    // Enabling is the only call.
    EXPECT_EQ(calls, (std::vector<std::vector<std::string>>{
                         {"enable", "gui/" + std::to_string(Engine::uid()) + "/" + label}}));
    EXPECT_TRUE(Engine::loadJournal().entries.empty());
}

TEST(EngineLabels, OnlyLabelsThatStayInTheirPlaceReachAPathOrLaunchctl) {
    // Dots are harmless inside a name or at its start. Only "." and ".." as the whole label mean
    // another folder, so "a..b" is accepted.
    for (const char* good : {"com.example.sync", "application.com.apple.Music.12.34", "a..b", ".hidden"})
        EXPECT_TRUE(Engine::validLabel(good)) << good;
    // The length 3 is needed for the last one: built from the literal alone the string would end
    // at the zero byte and be "a", a valid label.
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "../x", "a/b", "/", std::string("a\0b", 3)})
        EXPECT_FALSE(Engine::validLabel(bad)) << bad;
}

TEST_F(EngineTest, TweakStates) {
    // Reads a new snapshot for each question. One taken earlier would not show the settings, tiles
    // and profiles changed in between.
    const auto state = [](const std::string& id) {
        return Snapshot::read().state(testing_support::tweak(id));
    };
    EXPECT_EQ(state("path-bar"), TweakState::notApplied);
    ASSERT_EQ(preferences::setValue("ShowPathbar", 1, "com.apple.finder", preferences::Host::any), "");
    EXPECT_EQ(state("path-bar"), TweakState::applied) << "an integer 1 counts as true";
    // One of this tweak's settings has the wanted value and the rest do not, which makes it
    // partial.
    ASSERT_EQ(
        preferences::setValue("StandardHideWidgets", true, "com.apple.WindowManager", preferences::Host::any),
        "");
    EXPECT_EQ(state("desktop-widgets"), TweakState::partial);
    // Maps is one of the apps the tweak removes and is still there, while the others are absent.
    // So part of the tweak counts as done.
    setDock({"com.example.mail", "com.apple.Maps"});
    EXPECT_EQ(state("dock-apple-apps"), TweakState::partial);
    setDock({});
    // What counts is that none of the apps is in the Dock, not that Hushmark removed them: an
    // empty Dock is enough.
    EXPECT_EQ(state("dock-apple-apps"), TweakState::applied);
    EXPECT_EQ(state("analytics"), TweakState::notApplied);

    // Our profile's restriction is applied; another profile's makes the tweak managed.
    installProfile(Profile::data({std::nullopt, {"analytics"}}));
    EXPECT_EQ(state("analytics"), TweakState::applied);
    EXPECT_EQ(state("spotlight-web"), TweakState::notApplied);
    EXPECT_EQ(Snapshot::read().appliedTweaks().count("analytics"), 1u);

    // Builds a profile with one payload for the given domain. The identifiers are those of another
    // organisation, so its settings are not taken for Hushmark's own.
    const auto foreign = [](const std::string& domain, Plist::Dictionary settings) {
        Plist::Dictionary payload{{"PayloadType", domain},
                                  {"PayloadIdentifier", "com.example.mdm." + domain},
                                  {"PayloadUUID", "X"},
                                  {"PayloadVersion", 1}};
        for (auto& [key, value] : settings) payload[key] = value;
        Plist::Array payloads;
        payloads.emplace_back(std::move(payload));
        return *Plist(Plist::Dictionary{{"PayloadType", "Configuration"},
                                        {"PayloadIdentifier", "com.example.mdm"},
                                        {"PayloadUUID", "Y"},
                                        {"PayloadVersion", 1},
                                        {"PayloadContent", payloads}})
                    .serialize(Plist::Format::xml);
    };
    installProfile(foreign("com.apple.applicationaccess", {{"allowSpotlightInternetResults", 0}}));
    EXPECT_EQ(state("spotlight-web"), TweakState::managed)
        << "another profile's restriction, whatever its value";
    installProfile(foreign("com.apple.finder", {{"ShowPathbar", true}}));
    EXPECT_EQ(state("path-bar"), TweakState::managed)
        << "a forced local setting, even with the tweak's value";
}

TEST_F(EngineTest, PlansChangeOnlyWhatDiffers) {
    // Left at its defaults: what a plan needs to know is set by hand, and the states come from the
    // function below.
    Snapshot snapshot;
    const auto states = [](std::map<std::string, TweakState> map) {
        // Takes the map by value, since this function outlives the call that made it. A tweak that
        // isn't named counts as not applied.
        return [map](const Tweak& tweak) {
            auto found = map.find(tweak.id);
            return found != map.end() ? found->second : TweakState::notApplied;
        };
    };
    EXPECT_TRUE(Plan::make({}, std::nullopt, {}, snapshot, states({})).empty());

    auto plan = Plan::make({"path-bar", "autocorrect", "file-extensions", "tile-margins"}, std::nullopt,
                           {"hidden-files"}, snapshot,
                           states({{"path-bar", TweakState::applied},
                                   {"autocorrect", TweakState::partial},
                                   {"hidden-files", TweakState::partial},
                                   {"status-bar", TweakState::partial},
                                   {"file-extensions", TweakState::managed},
                                   {"tile-margins", TweakState::unsupported},
                                   {"dock-recents", TweakState::applied}}));
    // Of the four wanted tweaks only autocorrect is left: path-bar is applied already,
    // file-extensions is managed by another profile, and tile-margins isn't supported.
    EXPECT_EQ(idsOf(plan.apply), (Ids{"autocorrect"}));
    // dock-recents is applied but no longer wanted. hidden-files is only partial and goes back
    // because the third argument names it; status-bar is just as partial but isn't named, so it is
    // left alone.
    EXPECT_EQ(idsOf(plan.revert), (Ids{"hidden-files", "dock-recents"}));
    EXPECT_FALSE(plan.profile);

    snapshot.profile = Profile::Installed{true, true, {"mail"}, {"analytics"}, std::nullopt};
    // Same kept features and same tweaks as the installed profile, so there is nothing to do.
    plan = Plan::make({"analytics"}, std::set<std::string>{"mail"}, {}, snapshot,
                      states({{"analytics", TweakState::applied}}));
    EXPECT_TRUE(plan.empty());
    // nullopt in place of a kept set means Apple Intelligence stays on. The profile is rewritten
    // with the tweak alone, and no models are deleted.
    plan =
        Plan::make({"analytics"}, std::nullopt, {}, snapshot, states({{"analytics", TweakState::applied}}));
    EXPECT_EQ(plan.profile, (Profile::Contents{std::nullopt, {"analytics"}}));
    EXPECT_TRUE(plan.models.empty());
    plan = Plan::make({}, std::nullopt, {}, snapshot, states({{"analytics", TweakState::applied}}));
    EXPECT_EQ(plan.profile, (Profile::Contents{std::nullopt, {}})) << "nothing left: the profile goes";

    // A different kept set deletes the sets that still hold bytes or files.
    ASSERT_TRUE(UAFLoad());
    ASSERT_EQ(mac.macsim({"asset", "com.apple.MobileAsset.UAF.FM.Visual", "--size", "0"}).status, 0);
    // An empty set is not nullopt: it turns everything off and keeps no feature. Mail was kept
    // before, so the models are planned for deletion too.
    plan = Plan::make({}, std::set<std::string>{}, {}, snapshot, states({}));
    EXPECT_EQ(plan.models.size(), 5u) << "the visual set reads 0 but still holds files";
    snapshot.profile.features = std::set<std::string>{"mail"}; // stale: built before this macOS's features
    // The kept set and the tweaks match what is installed. The outdated feature list alone is
    // reason to write the profile again.
    plan = Plan::make({"analytics"}, std::set<std::string>{"mail"}, {}, snapshot,
                      states({{"analytics", TweakState::applied}}));
    EXPECT_EQ(plan.profile, (Profile::Contents{std::set<std::string>{"mail"}, {"analytics"}}));
    EXPECT_FALSE(plan.models.empty());
    // A stale profile still switches the features off: with them wanted on, it is replaced.
    plan =
        Plan::make({"analytics"}, std::nullopt, {}, snapshot, states({{"analytics", TweakState::applied}}));
    EXPECT_EQ(plan.profile, (Profile::Contents{std::nullopt, {"analytics"}}));
}

// The runs that make no tweak plan are plans as well: what each changes, and what it leaves alone.
TEST_F(EngineTest, OffOnUndoAllAndTheLeftoversArePlans) {
    // The four starting points: no profile, one that turns Apple Intelligence off and carries a
    // tweak, one with the tweak only, and one that is out of date.
    const Profile::Installed none;
    const Profile::Installed turnsOff{true, true, {"mail"}, {"analytics"}, std::nullopt};
    const Profile::Installed tweaksOnly{true, false, {}, {"analytics"}, std::nullopt};
    Profile::Installed stale = turnsOff;
    stale.features = std::set<std::string>{"mail"};
    const std::set<std::string> mail{"mail"};

    auto plan = Plan::off(mail, turnsOff);
    EXPECT_EQ(plan.local, Plan::Local::nothing) << "off never loads the journal";
    EXPECT_FALSE(plan.profile) << "the installed profile keeps exactly these";
    EXPECT_EQ(plan.models, Catalog::setsToRemove(mail)) << "the models also when the profile matches";
    // Keeping fewer features rewrites the profile, and the tweak it already carried is taken over.
    // Leaving it out would undo analytics without being asked.
    EXPECT_EQ(Plan::off({}, turnsOff).profile, (Profile::Contents{std::set<std::string>{}, {"analytics"}}));
    // The kept set is the same, but the outdated profile is replaced all the same.
    EXPECT_EQ(Plan::off(mail, stale).profile, (Profile::Contents{mail, {"analytics"}}));
    EXPECT_EQ(Plan::off(mail, none).profile, (Profile::Contents{mail, {}}));

    // Only the Apple Intelligence part goes, the tweak stays in the profile.
    EXPECT_EQ(Plan::on(turnsOff).profile, (Profile::Contents{std::nullopt, {"analytics"}}));
    // With no tweak in it, the profile would be left without contents, so it is removed instead.
    EXPECT_TRUE(Plan::on(Profile::Installed{true, true, {}, {}, std::nullopt}).removesProfile());
    EXPECT_TRUE(Plan::on(tweaksOnly).empty()) << "nothing of Apple Intelligence to give back";
    EXPECT_TRUE(Plan::on(none).empty());

    // The first argument says whether the journal holds records. If so the plan undoes them all,
    // and the profile goes even though it doesn't touch Apple Intelligence.
    plan = Plan::undoAll(true, tweaksOnly);
    EXPECT_EQ(plan.local, Plan::Local::everything);
    EXPECT_TRUE(plan.removesProfile()) << "any profile of the program goes";
    EXPECT_FALSE(Plan::undoAll(true, none).empty()) << "what the journal records is something to do";
    EXPECT_TRUE(Plan::undoAll(false, none).empty());

    // Sizes are read once a second: every change to them comes first.
    ASSERT_TRUE(UAFLoad());
    ASSERT_EQ(mac.macsim({"asset", "com.apple.MobileAsset.UAF.FM.Visual", "--size", "0"}).status, 0);
    EXPECT_EQ(Plan::leftovers().models, Catalog::setsToRemove({})) << "it reads 0 but still holds files";
    // Takes away the files themselves. The size was 0 before and still is, so only their absence
    // can change the plan.
    fs::remove_all(mac.root() / "System/Library/AssetsV2/com_apple_MobileAsset_UAF_FM_Visual");
    plan = Plan::leftovers();
    EXPECT_EQ(plan.local, Plan::Local::nothing);
    // One fewer than the five sets that deleting everything covers. The next line makes sure that
    // the missing one is the set whose folder was removed.
    EXPECT_EQ(plan.models.size(), 4u);
    EXPECT_EQ(std::count(plan.models.begin(), plan.models.end(), "com.apple.MobileAsset.UAF.FM.Visual"), 0);
}
