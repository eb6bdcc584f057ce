// Undo keeps its word under the faults a real Mac produces: a failed change or restore keeps its record
// and fails the command, and neither a kill halfway nor commands at once lose a record.
#include "Run.hpp"
#include "core/EngineJournal.hpp"
#include "core/ProfileStep.hpp"
#include "core/Shell.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using hushmark::platform::Plist;
using testing_support::check;
using testing_support::contains;
using testing_support::Outcome;
using testing_support::SimulatedMac;

namespace {

// Each test gets a simulated Mac of its own, so a fault can't leak into the next test. The helpers
// look at the Mac from two sides: journal, recorded and preference read the files directly, while
// state asks the command itself. A test that uses both notices when the command reports something
// other than what is on the disk.
class UndoFaults : public ::testing::Test {
protected:
    fs::path home() const { return mac.root() / "Users" / testing_support::loginName(); }
    fs::path preferences() const { return home() / "Library/Preferences"; }
    fs::path journalFolder() const { return home() / "Library/Application Support/Hushmark"; }

    // A missing file gives an empty object, so journal().empty() holds both before the first
    // change and after the last undo. The file must be readable: lift a fault on its permissions
    // before asking.
    nlohmann::json journal() const {
        auto bytes = hushmark::platform::readFile(journalFolder() / "journal.json");
        return bytes ? nlohmann::json::parse(*bytes)["entries"] : nlohmann::json::object();
    }
    bool recorded(const std::string& key) const { return journal().contains(key); }

    // The answer comes from a run of "tweaks --json". An unknown id gives an empty string, which
    // equals none of the states the tests expect, so a misspelt name fails instead of passing
    // unnoticed.
    std::string state(const std::string& tweak) const {
        for (const auto& item : nlohmann::json::parse(mac.hushmark({"tweaks", "--json"}).out))
            if (item["id"] == tweak) return item["state"];
        return "";
    }

    // Adds the key to what the file already holds and starts from an empty dictionary if it can't
    // be read, so the user's other values in that domain stay. It returns void because ASSERT_EQ
    // needs that.
    void setPreference(const std::string& domain, const std::string& key, Plist value) const {
        const fs::path file = preferences() / (domain + ".plist");
        auto values = Plist::read(file).value_or(Plist::Dictionary{});
        (*values.dictionary())[key] = std::move(value);
        ASSERT_EQ(hushmark::platform::writeFileAtomically(file, *values.serialize(Plist::Format::binary)),
                  "");
    }
    // A missing file and a missing key both give nullopt. The value is copied out, since the
    // pointer from find refers to "values", which ends with this function.
    std::optional<Plist> preference(const std::string& domain, const std::string& key) const {
        auto values = Plist::read(preferences() / (domain + ".plist"));
        const Plist* value = values ? values->find(key) : nullptr;
        return value ? std::optional(*value) : std::nullopt;
    }

    SimulatedMac mac{{"--background", "--models", "none"}};
};

// A command that did not finish every step: status 1, no success mark, the closing word.
void expectIncomplete(const Outcome& outcome, const std::string& problem) {
    // Only standard output is searched for the problem: one told on standard error alone fails
    // here. The checks are all EXPECT, so a run that breaks several of them shows each.
    EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
    EXPECT_TRUE(contains(outcome.out, problem)) << outcome.out;
    EXPECT_FALSE(contains(outcome.out, check)) << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "Incomplete.")) << outcome.out;
}

} // namespace

// Each fault: what sets the Mac up, the fault, the command that meets it, the problem it must show,
// the record that must stay, and what lifts the fault so that the same command then succeeds.
TEST_F(UndoFaults, ARestoreThatFailsKeepsItsRecordAndTheNextUndoPutsItBack) {
    // The loop uses the fields in this order: setUp, inject, command, lift, command once more,
    // restored. The problem is looked for in the first run of the command and the record right
    // after it.
    struct Fault {
        std::string name;
        std::vector<std::string> setUp;
        std::function<void()> inject;
        std::vector<std::string> command;
        std::string problem;
        // The journal key, or empty to leave out the check, as the row with the unreadable journal
        // does.
        std::string record;
        std::function<void()> lift;
        std::function<void()> restored;
    };
    // Without write permission on the folder no file in it can be created, renamed or removed,
    // while the files can still be read. The command therefore gets as far as the save before it
    // fails.
    const auto readOnly = [this] {
        fs::permissions(preferences(), fs::perms::owner_write, fs::perm_options::remove);
    };
    const auto writable = [this] {
        fs::permissions(preferences(), fs::perms::owner_write, fs::perm_options::add);
    };
    // A Dock record is keyed by the list of apps the change removes, in the table's order, whether
    // or not they were on this Dock. Changing the list in the table changes this key.
    const std::string dockRecord = "dock:com.apple.news,com.apple.TV,com.apple.Music,com.apple.podcasts,com."
                                   "apple.iBooksX,com.apple.freeform,"
                                   "com.apple.Maps,com.apple.stocks";
    const Fault faults[] = {
        {"read-only preferences, undo of a preference",
         {"apply", "path-bar", "--yes"},
         readOnly,
         {"undo", "path-bar", "--yes"},
         "Show the path bar: could not put back com.apple.finder ShowPathbar: the preferences of "
         "com.apple.finder couldn't be saved: ",
         "pref:com.apple.finder:ShowPathbar",
         writable,
         [this] { EXPECT_EQ(state("path-bar"), "notApplied"); }},
        {"read-only preferences, revert of the Dock",
         {"apply", "dock-apple-apps", "--yes"},
         readOnly,
         {"revert"},
         "could not put back the Dock's apps: the preferences of com.apple.dock couldn't be saved: ",
         dockRecord,
         writable,
         [this, dock = preference("com.apple.dock", "persistent-apps")] {
             // "dock" was captured when the table was built, before any row ran, so this compares
             // with the Dock as the user had it and not with one the tweak had already changed.
             EXPECT_EQ(preference("com.apple.dock", "persistent-apps"), dock);
         }},
        {"cancelled password dialog, revert of a background item for all users",
         {"background", "off", "com.example.helperd", "--yes"},
         [this] {
             // The helper is registered for all users, as the "system/" in its record shows, so
             // turning it back on asks for a password. Cancelling must leave the record, or
             // nothing would remember that the item was once on.
             ASSERT_EQ(mac.macsim({"dialog", "cancel"}).status, 0);
         },
         {"revert"},
         "  ! Cancelled, so nothing that needs your password changed.\n  ! com.example.helperd is still "
         "off\n",
         "background:system/com.example.helperd",
         [this] {
             ASSERT_EQ(mac.macsim({"dialog", "allow"}).status, 0);
         },
         [this] { EXPECT_TRUE(journal().empty()); }},
        {"journal unreadable in a read-only folder",
         {"apply", "path-bar", "--yes"},
         [this] {
             // It takes both. A journal that merely can't be read would be moved aside and the run
             // would go on, so the folder is closed as well, which makes the move fail too and
             // leaves the command nothing to do but stop.
             fs::permissions(journalFolder() / "journal.json", fs::perms::none);
             fs::permissions(journalFolder(), fs::perms::owner_write, fs::perm_options::remove);
         },
         {"revert"},
         "journal.json can't be read or moved aside (Permission denied), so Hushmark changes nothing until "
         "it "
         "is moved or fixed.",
         "",
         [this] {
             fs::permissions(journalFolder(), fs::perms::owner_write, fs::perm_options::add);
             fs::permissions(journalFolder() / "journal.json",
                             fs::perms::owner_read | fs::perms::owner_write);
         },
         [this] { EXPECT_EQ(state("path-bar"), "notApplied"); }},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        ASSERT_EQ(mac.hushmark(fault.setUp).status, 0);
        fault.inject();
        const Outcome failed = mac.hushmark(fault.command);
        // Lifted before anything is checked: recorded() has to read the journal, which one of the
        // faults makes unreadable.
        fault.lift();
        expectIncomplete(failed, fault.problem);
        if (!fault.record.empty()) {
            EXPECT_TRUE(recorded(fault.record)) << journal().dump();
        }
        // The very same command, with no repair in between, must now succeed. That works only if
        // the failed run kept all it needed in the journal.
        const Outcome again = mac.hushmark(fault.command);
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_TRUE(contains(again.out, check)) << again.out;
        fault.restored();
    }
}

// A change that failed and left its setting as it was keeps no record: the user then makes the change
// himself, and revert leaves his value and his switch as they are.
TEST_F(UndoFaults, AChangeThatFailedLeavesTheUsersOwnLaterChoiceToHim) {
    // Permission bits don't hold root back, so the fault wouldn't occur.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    fs::permissions(preferences(), fs::perms::owner_write, fs::perm_options::remove);
    // Both tweaks write to the same Dock file but take different ways, one as a plain preference
    // and one as a list of tiles, so each must tell its own failure and drop its own record.
    const Outcome apply = mac.hushmark({"apply", "dock-delay", "dock-apple-apps", "--yes"});
    fs::permissions(preferences(), fs::perms::owner_write, fs::perm_options::add);
    expectIncomplete(apply, "com.apple.dock autohide-delay did not change: ");
    EXPECT_TRUE(contains(apply.out, "the Dock did not change: ")) << apply.out;
    EXPECT_TRUE(journal().empty()) << journal().dump();

    // launchd refuses the switch-off.
    const fs::path launchctl = mac.root() / "bin/launchctl";
    const fs::path real = mac.root() / "sbin/launchctl";
    fs::create_directories(real.parent_path());
    fs::rename(launchctl, real);
    ASSERT_EQ(hushmark::platform::writeFileAtomically(
                  launchctl,
                  "#!/bin/sh\nif [ \"$1\" = disable ]; then echo 'Operation not permitted' >&2; exit 1; fi\n"
                  "exec " +
                      hushmark::Shell::quote(real.string()) + " \"$@\"\n",
                  0755),
              "");
    const Outcome off = mac.hushmark({"background", "off", "com.example.sync", "--yes"});
    fs::remove(launchctl);
    fs::rename(real, launchctl);
    EXPECT_EQ(off.status, 1) << off.out;
    EXPECT_TRUE(contains(off.out, "! com.example.sync is still on")) << off.out;
    EXPECT_FALSE(recorded("background:gui/com.example.sync")) << journal().dump();

    // The user now makes by hand the two changes that failed before. Had a record of either
    // attempt survived, revert would take these values for the command's work and undo them.
    setPreference("com.apple.dock", "autohide-delay", 1.0);
    // launchctl wants the user's number in the target, such as gui/501/com.example.sync, while the
    // journal key above has just "gui/".
    const std::string target = "gui/" + std::to_string(::getuid()) + "/com.example.sync";
    ASSERT_EQ(testing_support::run(launchctl, {"disable", target}).status, 0);
    const Outcome revert = mac.hushmark({"revert"});
    EXPECT_EQ(revert.status, 0) << revert.out;
    EXPECT_EQ(preference("com.apple.dock", "autohide-delay"), Plist(1.0));
    EXPECT_TRUE(
        contains(testing_support::run(launchctl, {"print-disabled", "gui/" + std::to_string(::getuid())}).out,
                 "\"com.example.sync\" => disabled"));
}

// The folder stays writable here, so putting a new file over the unreadable one would work and
// would lose every value in it. Only the command's own refusal keeps the file, which is why its
// bytes are compared and not just one key.
TEST_F(UndoFaults, AnUnreadablePreferenceFileIsNeitherRecordedNorWritten) {
    setPreference("com.apple.finder", "AppleShowAllFiles", false);
    const fs::path file = preferences() / "com.apple.finder.plist";
    // Read before the permissions go, as the test couldn't read the file afterwards either.
    const auto bytes = hushmark::platform::readFile(file);
    fs::permissions(file, fs::perms::none);
    const Outcome failed = mac.hushmark({"apply", "hidden-files", "--yes"});
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    expectIncomplete(failed, "com.apple.finder AppleShowAllFiles did not change: the preferences of "
                             "com.apple.finder can't be read (permission denied), so they were left alone");
    EXPECT_FALSE(recorded("pref:com.apple.finder:AppleShowAllFiles"));
    EXPECT_EQ(hushmark::platform::readFile(file), bytes);

    // Readable again: the user's own value is what undo puts back.
    ASSERT_EQ(mac.hushmark({"apply", "hidden-files", "--yes"}).status, 0);
    ASSERT_EQ(mac.hushmark({"revert"}).status, 0);
    // False and not absent: the first, failed run must not have left a record that says there was
    // no value before.
    EXPECT_EQ(preference("com.apple.finder", "AppleShowAllFiles"), Plist(false));
}

// Two ways a journal can fail. One that can't be understood must not be taken for an empty one, or
// revert would tell the user that nothing was ever changed. One that can't be saved must stop the
// change itself.
TEST_F(UndoFaults, AJournalThatCantBeUsedIsNeverNothingToUndo) {
    ASSERT_EQ(mac.hushmark({"apply", "path-bar", "--yes"}).status, 0);
    ASSERT_EQ(hushmark::platform::writeFileAtomically(journalFolder() / "journal.json", "garbage"), "");
    const Outcome revert = mac.hushmark({"revert"});
    expectIncomplete(revert, "journal.json could not be read, so it was kept as ");
    EXPECT_FALSE(contains(revert.out, "nothing to undo"));

    // A journal that can't be saved: nothing is changed that undo couldn't put back.
    fs::permissions(journalFolder(), fs::perms::owner_write, fs::perm_options::remove);
    // The preferences are still writable, so the tweak could go through. That it doesn't shows the
    // order the command has to keep: the record is saved first and the setting changed after, as a
    // setting changed without its record could never be put back.
    const Outcome apply = mac.hushmark({"apply", "file-extensions", "--yes"});
    fs::permissions(journalFolder(), fs::perms::owner_write, fs::perm_options::add);
    expectIncomplete(apply, "could not be saved to ");
    EXPECT_TRUE(contains(apply.out, ", so nothing was applied")) << apply.out;
    EXPECT_EQ(state("file-extensions"), "notApplied");
}

// The journal moved aside is revert's problem line, told once and on standard output, and the run ends
// incomplete, also when it goes on to remove the profile.
TEST_F(UndoFaults, RevertTellsOfTheJournalItMovedAside) {
    // Turns a path on the disk into the one the command prints, which leaves out the simulated
    // root: <root>/Users/me/x becomes /Users/me/x.
    const auto shown = [this](const fs::path& disk) {
        return "/" + disk.lexically_relative(mac.root()).string();
    };
    const std::string incomplete =
        "Incomplete. What is listed above is not back yet; run this again once it is fixed.\n";
    const std::string removal =
        "System Settings is open. Select Hushmark, then click Remove.\n"
        "From a terminal instead: sudo profiles remove -identifier example.hushmark\n" +
        check + " Profile removed. Your own settings apply again.\n" +
        "macOS downloads the models again when you turn a feature back on.\n";
    ASSERT_EQ(mac.macsim({"auto", "on"}).status, 0);
    // The first round has a local setting only, the second a profile. In the second the profile
    // can be removed without any help from the journal, and the run must still end as incomplete.
    for (const bool profile : {false, true}) {
        SCOPED_TRACE(profile ? "a profile installed" : "no profile");
        ASSERT_EQ(mac.hushmark({"apply", profile ? "analytics" : "path-bar", "--yes"}).status, 0);
        const fs::path file = journalFolder() / "journal.json";
        ASSERT_EQ(hushmark::platform::writeFileAtomically(file, "garbage"), "");
        const Outcome revert = mac.hushmark({"revert"});
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(journalFolder()))
            if (entry.path().filename().string().starts_with("journal-unreadable-"))
                aside.push_back(entry.path());
        // Exactly one file, and an ASSERT, because the lines below use the first entry.
        ASSERT_EQ(aside.size(), 1u);
        // The damaged journal is kept as it was, so that whatever is left in it can still be
        // looked at.
        EXPECT_EQ(hushmark::platform::readFile(aside[0]), "garbage");
        EXPECT_EQ(revert.status, 1);
        // Comparing the whole output is what proves that the problem is told once and that no line
        // claims a success for the lost records.
        EXPECT_EQ(revert.out, testing_support::header + "  ! " + shown(file) +
                                  " could not be read, so it was kept as " + shown(aside[0]) +
                                  ". Undo can't restore what it recorded.\n" + (profile ? removal : "") +
                                  incomplete);
        EXPECT_EQ(revert.err, "");
        // The next round counts the files set aside again and must start from none.
        fs::remove(aside[0]);
    }
}

TEST_F(UndoFaults, UndoAndRevertNameTheRecordsTheyCantUndoAndKeepThem) {
    ASSERT_EQ(mac.hushmark({"apply", "path-bar", "--yes"}).status, 0);
    // A record of a tweak a newer version knows.
    auto entries = journal();
    // Written by hand under keys that the table doesn't have, beside the real record of path-bar,
    // so the journal now holds three records.
    entries["pref:com.example.newer:Key"] = {{"tweak", "newer-tweak"},
                                             {"date", "2026-12-01T09:30:00Z"},
                                             {"previous", {{"pref", nlohmann::json::object()}}}};
    // And one of a tweak it knows, under a change a newer version added to it.
    entries["pref:com.apple.finder:ShowPathbarNewer"] = {{"tweak", "path-bar"},
                                                         {"date", "2026-12-01T09:30:00Z"},
                                                         {"previous", {{"pref", nlohmann::json::object()}}}};
    ASSERT_EQ(hushmark::platform::writeFileAtomically(journalFolder() / "journal.json",
                                                      nlohmann::json{{"entries", entries}}.dump()),
              "");
    const std::string newerChange = "  ! the undo record of \"path-bar\" under "
                                    "\"pref:com.apple.finder:ShowPathbarNewer\" names a change this "
                                    "version of Hushmark doesn't know, so it was kept\n";
    const Outcome undo = mac.hushmark({"undo", "path-bar", "--yes"});
    EXPECT_EQ(undo.status, 1) << undo.err;
    // The undo of path-bar names the unknown change recorded for that tweak. It says nothing of
    // "newer-tweak", which this command wasn't asked about; revert, which covers every record,
    // names both.
    EXPECT_EQ(undo.out, testing_support::header + "Undo\n  - Show the path bar\n\n" + newerChange +
                            "\nIncomplete.  Undo everything with: hushmark revert\n");
    // Three records less the one that was undone. The setting itself is back, yet the status was
    // 1, since something recorded for the same tweak is still open.
    EXPECT_EQ(journal().size(), 2u) << journal().dump();
    EXPECT_TRUE(recorded("pref:com.apple.finder:ShowPathbarNewer"));
    EXPECT_EQ(state("path-bar"), "notApplied");

    const std::string kept = "  ! the undo record of \"newer-tweak\" names a tweak this version of "
                             "Hushmark doesn't know, so it was kept\n" +
                             newerChange;
    // Run twice, because the first revert must not use up what it can't undo: the second has to
    // name the same records in the same words.
    for (int run = 0; run < 2; ++run) {
        const Outcome revert = mac.hushmark({"revert"});
        EXPECT_EQ(revert.status, 1) << revert.err;
        EXPECT_EQ(revert.out, testing_support::header + kept +
                                  "Incomplete. What is listed above is not back yet; run this again once it "
                                  "is fixed.\n");
        EXPECT_EQ(journal().size(), 2u) << journal().dump();
        EXPECT_TRUE(recorded("pref:com.example.newer:Key"));
        EXPECT_TRUE(recorded("pref:com.apple.finder:ShowPathbarNewer"));
        EXPECT_EQ(state("path-bar"), "notApplied");
    }
}

// A journal lock that is a link can't keep another Hushmark out: the run refuses and changes nothing.
TEST_F(UndoFaults, ALinkAtTheJournalsLockRefusesTheRun) {
    ASSERT_EQ(mac.hushmark({"apply", "path-bar", "--yes"}).status, 0);
    const auto bytes = hushmark::platform::readFile(journalFolder() / "journal.json");
    const fs::path lock = journalFolder() / "journal.lock";
    // The first apply has created a real lock file, which must make way for the link. The link's
    // target doesn't exist, so opening the lock through the link could create it; the last check
    // of the loop looks for that.
    fs::remove(lock);
    fs::create_symlink(mac.root() / "elsewhere", lock);
    const std::string refused = "/Users/" + testing_support::loginName() +
                                "/Library/Application Support/Hushmark/journal.lock can't be locked (it is "
                                "a link), so Hushmark changes nothing until it is moved or fixed.";
    // Each of the three would change something on this Mac, an apply, an undo and a revert, so
    // none can succeed just because it had nothing to do and never needed the lock.
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"apply", "status-bar", "--yes"}, {"undo", "path-bar", "--yes"}, {"revert"}}) {
        SCOPED_TRACE(command.front());
        const Outcome outcome = mac.hushmark(command);
        expectIncomplete(outcome, "! " + refused + "\n");
        EXPECT_EQ(hushmark::platform::readFile(journalFolder() / "journal.json"), bytes);
        EXPECT_EQ(state("path-bar"), "applied");
        EXPECT_EQ(state("status-bar"), "notApplied");
        EXPECT_TRUE(fs::is_symlink(lock));
        // symlink_status doesn't follow links, so anything at all under that name is found, even
        // another dangling link.
        EXPECT_FALSE(fs::exists(fs::symlink_status(mac.root() / "elsewhere")));
    }
}

// A profile lock that is a link can't keep another Hushmark's profile step out: each command that
// would change the profile says so and fails, and the installed profile stays as it was.
TEST_F(UndoFaults, ALinkAtTheProfilesLockRefusesTheProfileStep) {
    ASSERT_EQ(mac.macsim({"auto", "on"}).status, 0);
    ASSERT_EQ(mac.hushmark({"apply", "improve-siri", "--yes"}).status, 0);
    const fs::path lock = journalFolder() / "profile.lock";
    fs::remove(lock);
    fs::create_symlink(mac.root() / "elsewhere", lock);
    const std::string refused = "error: /Users/" + testing_support::loginName() +
                                "/Library/Application Support/Hushmark/profile.lock can't be locked (it is "
                                "a link), so Hushmark leaves the profile as it is until it is moved or "
                                "fixed.\n";
    // The log of what was opened on the Mac. Comparing it before and after shows that the user
    // wasn't sent to System Settings for a step that had already been refused.
    const auto opened = [&] {
        return hushmark::platform::readFile(mac.root() / ".macsim/opened.log").value_or("");
    };
    const std::string openedBefore = opened();
    // What the first apply installed: one tweak and nothing else. Each command must leave exactly
    // this, neither adding analytics nor removing the profile.
    const hushmark::Profile::Contents installed{std::nullopt, {"improve-siri"}};
    const struct {
        std::vector<std::string> command;
        bool onStandardError; // off ends through its fatal error, as when it can't write the profile
    } cases[] = {{{"apply", "analytics", "--yes"}, false}, {{"off", "--yes"}, true}, {{"revert"}, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.command.front());
        const Outcome outcome = mac.hushmark(test.command);
        EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
        EXPECT_TRUE(contains(test.onStandardError ? outcome.err : outcome.out, refused))
            << outcome.out << outcome.err;
        EXPECT_FALSE(contains(outcome.out, check)) << outcome.out;
        EXPECT_EQ(opened(), openedBefore) << "neither the profile nor System Settings was opened";
        // Profile::installed() runs in the test's own process, so that process is pointed at the
        // simulated Mac for the one call. It is set back at once, as the setting would otherwise
        // still hold for whatever runs next.
        hushmark::platform::useMac(mac.root());
        EXPECT_EQ(hushmark::Profile::installed().contents(), installed);
        hushmark::platform::useMac(std::nullopt);
        EXPECT_TRUE(fs::is_symlink(lock));
        EXPECT_FALSE(fs::exists(fs::symlink_status(mac.root() / "elsewhere")));
    }
}

// The undo works and only the note of it fails: the journal's folder is closed while the
// preferences stay writable. The command must then say that the record is out of date, not that
// the setting couldn't be put back, and must say it once even when several things were undone.
TEST_F(UndoFaults, AJournalThatCantBeSavedAfterAnUndoIsOneTrueLine) {
    struct Case {
        std::vector<std::vector<std::string>> setUp;
        std::vector<std::string> command;
        std::string what;
    };
    // One row for each command that takes records out of the journal: undo, revert and background
    // on. The revert row undoes a tweak and a background item together, where a message for each
    // would show up as two.
    const Case cases[] = {
        {{{"apply", "path-bar", "--yes"}}, {"undo", "path-bar", "--yes"}, "what was just put back"},
        {{{"apply", "path-bar", "dock-delay", "--yes"}, {"background", "off", "com.example.sync", "--yes"}},
         {"revert"},
         "what was just put back"},
        {{{"background", "off", "com.example.sync", "--yes"}},
         {"background", "on", "com.example.sync", "--yes"},
         "what was just switched back on"},
    };
    const std::string unsaved =
        "the undo record could not be saved to /Users/" + testing_support::loginName() +
        "/Library/Application Support/Hushmark/journal.json (Permission denied), so the "
        "undo record still lists ";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.command.front());
        for (const auto& command : test.setUp) ASSERT_EQ(mac.hushmark(command).status, 0);
        const auto bytes = hushmark::platform::readFile(journalFolder() / "journal.json");
        fs::permissions(journalFolder(), fs::perms::owner_write, fs::perm_options::remove);
        // The folder is closed for this command alone, after the setup has saved its records and
        // before the checks.
        const Outcome outcome = mac.hushmark(test.command);
        fs::permissions(journalFolder(), fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(outcome.status, 1) << outcome.out << outcome.err;
        EXPECT_TRUE(contains(outcome.out, "! " + unsaved + test.what + "\n")) << outcome.out;
        EXPECT_FALSE(contains(outcome.out, check)) << outcome.out;
        // One line for the run, and nothing said that it didn't do.
        EXPECT_EQ(outcome.out.find(unsaved), outcome.out.rfind(unsaved)) << outcome.out;
        EXPECT_FALSE(contains(outcome.out, "can't put back what was just changed")) << outcome.out;
        // A save that fails must leave the old journal whole, not cut short or half written.
        EXPECT_EQ(hushmark::platform::readFile(journalFolder() / "journal.json"), bytes);
        // What it put back stays back; an undo later only clears the records still listed.
        EXPECT_EQ(state("path-bar"), "notApplied");
        // The records still listed describe settings that are already back. Undoing them again
        // must do no harm and count as success, and it empties the journal, so the next row starts
        // afresh.
        const Outcome revert = mac.hushmark({"revert"});
        EXPECT_EQ(revert.status, 0) << revert.out << revert.err;
        EXPECT_TRUE(journal().empty()) << journal().dump();
    }
}

TEST_F(UndoFaults, LabelsThatWouldReachOutsideTheirPlaceAreRefused) {
    // A launch agent whose label climbs out of every folder it would be looked for in.
    const fs::path agents = home() / "Library/LaunchAgents";
    // The label is what launchd goes by, not the name of the file, so a harmless file name can
    // carry it.
    const auto job = Plist(Plist::Dictionary{{"Label", "../../evil"}, {"Program", "/usr/local/bin/evil"}});
    ASSERT_EQ(
        hushmark::platform::writeFileAtomically(agents / "evil.plist", *job.serialize(Plist::Format::xml)),
        "");
    const Outcome off = mac.hushmark({"background", "off", "../../evil", "--yes"});
    EXPECT_EQ(off.status, 1);
    EXPECT_TRUE(contains(off.out,
                         "../../evil is not a name launchd accepts (it holds a \"/\"), so it was left alone"))
        << off.out;

    // A journal record under such a label.
    fs::create_directories(journalFolder());
    ASSERT_EQ(
        hushmark::platform::writeFileAtomically(
            journalFolder() / "journal.json",
            R"({"entries": {"service:application.com.apple.Music.1/../../x": {"date": "2025-03-01T09:30:00Z",
                      "previous": {"service": {"disabled": false}}, "tweak": "music-launches"}}})"),
        "");
    // The record comes from the file and not from the table, so its label has to be checked again
    // on the way back. It stays in the journal, as it wasn't undone.
    const Outcome revert = mac.hushmark({"revert"});
    expectIncomplete(revert,
                     "could not enable application.com.apple.Music.1/../../x: not a name launchd accepts");
    EXPECT_TRUE(recorded("service:application.com.apple.Music.1/../../x"));
    // The log holds the calls that reached launchctl. An error message alone wouldn't show that
    // the label was turned down before the call rather than by launchctl.
    const auto calls = hushmark::platform::readFile(mac.root() / ".macsim/launchctl.log").value_or("");
    EXPECT_FALSE(contains(calls, "evil")) << calls;
    EXPECT_FALSE(contains(calls, "../../x")) << calls;
}

TEST_F(UndoFaults, UndoOfTheDockKeepsElementsItDidNotInsert) {
    auto dock = Plist::read(preferences() / "com.apple.dock.plist");
    ASSERT_TRUE(dock);
    // A reference into "dock", so the insertions below change the dictionary that is then saved.
    // It is used again at the end as the expected value, which needs "dock" to live that long.
    auto& apps = *(*dock->dictionary())["persistent-apps"].array();
    // Neither a string nor a number is a tile with an app in it. One goes near the front and one
    // at the end, so that removal has to step over both and undo has to count them when it finds
    // the old positions.
    apps.insert(apps.begin() + 1, Plist("a spacer someone else wrote"));
    apps.push_back(Plist(7));
    ASSERT_EQ(hushmark::platform::writeFileAtomically(preferences() / "com.apple.dock.plist",
                                                      *dock->serialize(Plist::Format::binary)),
              "");
    ASSERT_EQ(mac.hushmark({"apply", "dock-apple-apps", "--yes"}).status, 0);
    EXPECT_EQ(state("dock-apple-apps"), "applied");
    ASSERT_EQ(mac.hushmark({"revert"}).status, 0);
    EXPECT_EQ(preference("com.apple.dock", "persistent-apps"), Plist(apps));
}

TEST_F(UndoFaults, ACommandThatWaitsForAnotherSaysSo) {
    // The journal's lock, and the profile's, which another run holds while its user approves.
    const struct {
        // A shared_ptr<void> lets two unrelated lock types share one table. It remembers how to
        // destroy what it was made with, so reset() below releases either lock.
        const char* tweak;
        std::function<std::shared_ptr<void>()> hold;
    } cases[] = {
        {"path-bar", [] { return std::make_shared<hushmark::Engine::JournalLock>(); }},
        {"analytics", [] { return std::make_shared<hushmark::Profile::Lock>(); }},
    };
    ASSERT_EQ(mac.macsim({"auto", "on"}).status, 0);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.tweak);
        // Has to come before hold(): the lock is taken by this process and must be the same file
        // that the command, a process of its own, will try to lock.
        hushmark::platform::useMac(mac.root());
        hushmark::Engine::setFolder(std::nullopt);
        auto held = test.hold();
        Outcome applied;
        // The command runs on a thread because it can't return until this one lets go of the lock.
        std::thread other([&] { applied = mac.hushmark({"apply", test.tweak, "--yes"}); });
        // Time for the command to start and reach the lock. If it were still starting, the check
        // that follows would prove nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // Listing the tweaks runs a command as well, and does so while the lock is held. It must
        // therefore work without the lock, or the test would stop here.
        EXPECT_EQ(state(test.tweak), "notApplied") << "nothing changes while another holds the lock";
        // Release before join, or both would wait for each other. "applied" is written by the
        // thread and may be read only after the join.
        held.reset();
        other.join();
        hushmark::platform::useMac(std::nullopt);
        EXPECT_EQ(applied.status, 0) << applied.out << applied.err;
        // An exact match on standard error: the notice is given once, however long the wait, and
        // standard output stays as it is without one.
        EXPECT_EQ(applied.err, "Waiting for another Hushmark to finish\xe2\x80\xa6\n");
        EXPECT_EQ(state(test.tweak), "applied");
    }
}

namespace {

// What undo must give back: every preference of the user (a file that isn't there counts as empty),
// the services launchd lists as disabled, and the Library folder's flag.
std::map<std::string, Plist> macState(const SimulatedMac& mac, const fs::path& home) {
    std::map<std::string, Plist> state;
    for (const auto& entry : fs::recursive_directory_iterator(home / "Library/Preferences")) {
        if (entry.path().extension() != ".plist") continue;
        auto values = Plist::read(entry.path());
        // An empty file is left out, so it compares equal to a missing one. Undo may leave an
        // empty dictionary where a tweak created the file, and that counts as restored.
        if (values && values->dictionary() && !values->dictionary()->empty())
            state[fs::relative(entry.path(), home).string()] = *values;
    }
    const auto disabled = testing_support::run(mac.root() / "bin/launchctl",
                                               {"print-disabled", "gui/" + std::to_string(::getuid())});
    std::string off;
    // Takes the output one line at a time, from after one line break up to the next, and keeps the
    // lines that name a disabled service. One that was enabled again may stay listed as enabled
    // without counting as a difference.
    for (size_t start = 0, end; (end = disabled.out.find('\n', start)) != std::string::npos; start = end + 1)
        if (const auto line = disabled.out.substr(start, end - start); contains(line, "=> disabled"))
            off += line + "\n";
    state["launchd"] = off;
    auto flags = Plist::read(mac.root() / ".macsim/hidden.plist");
    const Plist* library =
        flags ? flags->find("/Users/" + testing_support::loginName() + "/Library") : nullptr;
    // With no entry for it the Library folder counts as hidden, as it is by default on macOS, so a
    // flag that was never touched and one that was set back compare equal.
    state["library hidden"] = library && library->boolean() ? *library->boolean() : true;
    return state;
}

// The tweaks that change this Mac outside a profile and are not in effect yet.
std::vector<std::string> localTweaks(const SimulatedMac& mac) {
    // Profile tweaks are left out, as they need an approval. So are those already in effect, since
    // applying them changes nothing and undo would have nothing to give back.
    std::vector<std::string> ids;
    for (const auto& item : nlohmann::json::parse(mac.hushmark({"tweaks", "--json"}).out))
        if (!item["profile"] && (item["state"] == "notApplied" || item["state"] == "partial"))
            ids.push_back(item["id"]);
    return ids;
}

// Gives every preference the tweaks write a value of the user's own, which only a record can bring back.
void seedUserValues(const SimulatedMac& mac, const fs::path& home, const std::vector<std::string>& tweaks) {
    // The dry run prints a "defaults write" line for each preference it would change, and these
    // are read to learn domains and keys. The list therefore always follows the table, but it
    // depends on how the plan is printed.
    std::vector<std::string> arguments{"apply"};
    arguments.insert(arguments.end(), tweaks.begin(), tweaks.end());
    arguments.push_back("--dry-run");
    const std::string plan = mac.hushmark(arguments).out;
    const std::string command = "defaults write ";
    for (size_t at = plan.find(command); at != std::string::npos; at = plan.find(command, at + 1)) {
        // For defaults write com.apple.finder "ShowPathbar" the domain runs up to the next blank.
        // The key starts two characters after that, past the blank and the opening quote, and ends
        // before the closing quote.
        const size_t domainEnd = plan.find(' ', at + command.size());
        std::string domain = plan.substr(at + command.size(), domainEnd - at - command.size());
        const size_t keyEnd = plan.find('"', domainEnd + 2);
        const std::string key = plan.substr(domainEnd + 2, keyEnd - domainEnd - 2);
        // The global domain is stored under this file name, not under the name that the command
        // takes.
        if (domain == "NSGlobalDomain") domain = ".GlobalPreferences";
        const fs::path file = home / "Library/Preferences" / (domain + ".plist");
        auto values = Plist::read(file).value_or(Plist::Dictionary{});
        (*values.dictionary())[key] = "the user's own";
        ASSERT_EQ(hushmark::platform::writeFileAtomically(file, *values.serialize(Plist::Format::binary)),
                  "");
    }
}

// Waits until the killed process is really gone, and with it any lock it held, and leaves no
// zombie behind.
int reap(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

} // namespace

TEST(UndoAfterAKill, EveryChangeMadeBeforeTheKillIsUndone) {
    SimulatedMac mac({"--models", "none"});
    const fs::path home = mac.root() / "Users" / testing_support::loginName();
    auto arguments = localTweaks(mac);
    // Enough tweaks that a run has many steps, so that kills spread over its length fall between
    // different changes.
    ASSERT_GE(arguments.size(), 25u);
    seedUserValues(mac, home, arguments);
    // Taken after the user's own values are in place, since those are what undo must give back.
    const auto untouched = macState(mac, home);
    arguments.insert(arguments.begin(), "apply");
    arguments.push_back("--yes");

    // One whole run tells how long a run takes; the kills then fall across all of it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(mac.hushmark(arguments).status, 0);
    const auto whole = std::chrono::steady_clock::now() - start;
    // First an undo with no kill at all. If that didn't restore everything, the trials below would
    // blame the kill for it.
    ASSERT_EQ(mac.hushmark({"revert"}).status, 0);
    ASSERT_EQ(macState(mac, home), untouched);

    constexpr int trials = 12;
    // A fixed seed gives the same fractions in every run of the test, though what the command is
    // doing at that moment still varies.
    std::mt19937 random(20261216);
    std::uniform_real_distribution<double> within(0, 1);
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const pid_t child = mac.start(arguments);
        // Each trial gets its own twelfth of the run and a random point within it. Trial 3 with a
        // draw of 0.5 waits (3 + 0.5) / 12, about 29 percent of the whole.
        std::this_thread::sleep_for(whole * ((trial + within(random)) / trials));
        ::kill(child, SIGKILL);
        reap(child);
        // This must succeed wherever the kill fell: before the first change, between a record and
        // its change, or after the last one.
        const Outcome revert = mac.hushmark({"revert"});
        ASSERT_EQ(revert.status, 0) << revert.out << revert.err;
        // An ASSERT, because each trial starts from the state the one before it left.
        ASSERT_EQ(macState(mac, home), untouched) << revert.out;
    }
}

TEST(UndoUnderConcurrency, CommandsAtOnceLoseNoRecordAndChangeOnlyWhatTheyName) {
    SimulatedMac mac({"--models", "none"});
    const fs::path home = mac.root() / "Users" / testing_support::loginName();
    const auto tweaks = localTweaks(mac);
    seedUserValues(mac, home, tweaks);
    const auto untouched = macState(mac, home);
    constexpr size_t commands = 8;
    std::vector<std::vector<std::string>> groups(commands);
    // Dealt out in turn, so no tweak is in two groups: of 25, the first command would get numbers
    // 0, 8, 16 and 24. The commands never disagree about a setting, yet they share the journal and
    // may write to the same preference file, which is where a record or a value could be lost.
    for (size_t i = 0; i < tweaks.size(); ++i) groups[i % commands].push_back(tweaks[i]);

    // Each command applies its own tweaks, undoes them and applies them again, all at once.
    std::vector<std::thread> threads;
    // One slot for each thread, so they can count without a lock; read only after all have been
    // joined.
    std::vector<int> failures(commands, 0);
    for (size_t i = 0; i < commands; ++i) {
        // The index is copied, since the loop has moved on by the time the thread uses it. The
        // groups are shared by reference and no longer change.
        threads.emplace_back([&, i] {
            // Ends with everything applied. The undo in between makes records leave the journal
            // while other commands add theirs.
            for (const char* verb : {"apply", "undo", "apply"}) {
                std::vector<std::string> arguments{verb};
                arguments.insert(arguments.end(), groups[i].begin(), groups[i].end());
                arguments.push_back("--yes");
                failures[i] += mac.hushmark(arguments).status != 0;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(commands, 0));
    for (const auto& item : nlohmann::json::parse(mac.hushmark({"tweaks", "--json"}).out))
        if (std::find(tweaks.begin(), tweaks.end(), item["id"]) != tweaks.end()) {
            EXPECT_EQ(item["state"], "applied") << item["id"].dump();
        }

    const Outcome revert = mac.hushmark({"revert"});
    EXPECT_EQ(revert.status, 0) << revert.out;
    // The second apply had to record the user's values afresh. If the undo before it had put back
    // too little, or another command had overwritten a file with old contents, the difference
    // would show here.
    EXPECT_EQ(macState(mac, home), untouched);
}
