// hushmark clean from end to end on simulated Macs: the report, bad ids, the dry run, the question, and
// cleaning through the Trash, the administrator dialog and the developer and Time Machine stand-ins.
#include "Roads.hpp"
#include "Run.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::contains;
using testing_support::Outcome;
using testing_support::RunOptions;
using testing_support::SimulatedMac;

namespace {

using testing_support::check;
using testing_support::header;
// Expected as the last line of a --yes run that moved something. Cancelled runs and runs that
// moved nothing end without it.
const std::string sponsor =
    "I make Hushmark by myself. If it was useful, you can sponsor it: https://github.com/sponsors/hushmark\n";

// The rows also fix the order in which chosen items are named later, whatever order the ids are
// typed in. Their sizes are the source of the totals in the tests: derived-data and caches, for
// example, give 2 + 3 = 5 MB. Snapshots have a count in place of a size.
const std::string report =
    "Space you can get back\n"
    "  aerials         Aerial wallpaper videos           8 MB\n"
    "    You use an aerial wallpaper or screen saver now, so macOS will download it again.\n"
    "  installers      macOS installers                  6 MB\n"
    "  ios-firmware    iPhone and iPad updates           4 MB\n"
    "  derived-data    Xcode build data                  2 MB\n"
    "  device-support  Xcode device support              3 MB\n"
    "  simulators      Unavailable simulators            2 MB\n"
    "    Deleted right away, not moved to the Trash.\n"
    "  caches          App caches                        3 MB\n"
    "    Quit your apps first. The macOS caches Hushmark knows about are left alone.\n"
    "  garageband      GarageBand                        6 MB\n"
    "  keynote         Keynote                           2 MB\n"
    "  snapshots       Time Machine local snapshots      3 snapshots\n"
    "    Deleted right away, not moved to the Trash. Your backups on the backup disk "
    "aren't touched.\n"
    "\n";

// Permission bits don't hold root back and root needs no password, so several expectations differ
// or are skipped when the tests run as root.
bool asRoot() {
    return ::geteuid() == 0;
}

// Each test gets a new simulated Mac filled with cleanable storage, because the commands really
// move and delete files in it. Tests can therefore change permissions, owners and folders without
// affecting one another.
class CleanCommand : public ::testing::Test {
protected:
    fs::path home() const { return hushmark::platform::home(mac.root()); }
    fs::path at(std::string_view macPath) const { return hushmark::platform::path(mac.root(), macPath); }
    // Moved by the user, or by an administrator into a folder of its own in the Trash.
    bool inTrash(const std::string& name) const {
        if (fs::exists(home() / ".Trash" / name)) return true;
        // The Trash folder has to exist by now, since this form of the iterator throws when it
        // can't open it.
        for (const auto& entry : fs::directory_iterator(home() / ".Trash"))
            if (entry.path().filename().string().starts_with("Hushmark.") && fs::exists(entry.path() / name))
                return true;
        return false;
    }
    std::string snapshots() const {
        // A file that can't be read counts as no snapshots, so an empty result doesn't tell the
        // two apart.
        return hushmark::platform::readFile(mac.root() / ".macsim/snapshots").value_or("");
    }

    SimulatedMac mac{{"--storage"}};
    // The start shared by plain, uncoloured runs. There the measuring line stays in the output,
    // while coloured output wipes it.
    const std::string intro = header + "Measuring...\n" + report;
};

} // namespace

TEST(CleanCommandOnAPlainMac, NothingToCleanEvenWithIds) {
    SimulatedMac mac;
    // With an empty list the ids aren't checked at all, so even the unknown one gives no error and
    // the exit status stays 0.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"clean"}, {"clean", "caches", "nope"}}) {
        Outcome outcome = mac.hushmark(arguments);
        EXPECT_EQ(outcome.out, header + "Measuring...\nNothing to clean.\n");
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, 0);
    }
}

TEST_F(CleanCommand, ReportsWhatItFound) {
    Outcome outcome = mac.hushmark({"clean"});
    EXPECT_EQ(outcome.out, intro + "Move some to the Trash with: hushmark clean <names>\n");
    EXPECT_EQ(outcome.status, 0);

    // The variable asks for colour although the output is captured. Without ids, --dry-run and
    // --yes change nothing, and the run still ends with the hint on how to choose.
    RunOptions forced;
    forced.env["CLICOLOR_FORCE"] = "1";
    Outcome coloured = mac.hushmark({"clean", "--dry-run", "--yes"}, forced);
    // After the dim measuring line, the cursor goes up one line and clears it, so the report's
    // title takes its place on screen.
    EXPECT_TRUE(contains(coloured.out,
                         "\x1b[2mMeasuring...\x1b[0m\n\x1b[1A\x1b[K\x1b[1mSpace you can get back\x1b[0m\n"))
        << coloured.out;
    EXPECT_TRUE(contains(coloured.out, "    \x1b[2mDeleted right away, not moved to the Trash.\x1b[0m\n"));
    EXPECT_TRUE(
        coloured.out.ends_with("\x1b[2mMove some to the Trash with: hushmark clean <names>\x1b[0m\n"));
}

TEST_F(CleanCommand, BadIdsAndNoTerminalFailAfterTheReport) {
    // One good id and two unknown ones: the first unknown id is named, and the good one isn't
    // cleaned either, since --yes doesn't excuse a bad list.
    Outcome unknown = mac.hushmark({"clean", "caches", "nope", "other", "--yes"});
    EXPECT_EQ(unknown.out, intro);
    EXPECT_EQ(unknown.err, "error: \"nope\" is not in the list above\n");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(fs::exists(home() / "Library/Caches/ExampleCache"));

    // Nobody can answer the question here, so the command refuses instead of taking silence for a
    // yes.
    Outcome noTerminal = mac.hushmark({"clean", "caches"});
    EXPECT_EQ(noTerminal.out, intro);
    EXPECT_EQ(noTerminal.err, "error: run it in a terminal, or add --yes\n");
    EXPECT_EQ(noTerminal.status, 1);
    EXPECT_TRUE(fs::exists(home() / "Library/Caches/ExampleCache"));
}

TEST_F(CleanCommand, ADryRunMovesNothing) {
    Outcome outcome = mac.hushmark({"clean", "simulators", "derived-data", "--dry-run"});
    // 2 MB of simulators and 2 MB of build data make 4 MB. The warning names just the simulators,
    // as the build data would go to the Trash.
    EXPECT_EQ(outcome.out, intro +
                               "! Unavailable simulators are deleted right away, not moved to the Trash.\n"
                               "Dry run, nothing moved. It would free about 4 MB.\n");
    EXPECT_EQ(outcome.status, 0);
    // Measuring again is the proof that nothing moved: the same rows with the same sizes.
    EXPECT_EQ(mac.hushmark({"clean"}).out, intro + "Move some to the Trash with: hushmark clean <names>\n");
}

TEST_F(CleanCommand, TheQuestionNamesWhatHappens) {
    // The question says Remove, because snapshots can't go to the Trash, and names the items in
    // report order although they were typed the other way round. Saying no is a normal end with
    // status 0. Lines end in a carriage return and a line feed because the output passes through a
    // terminal.
    Outcome declined = mac.hushmarkOnTerminal({"clean", "snapshots", "installers"}, "n");
    EXPECT_EQ(declined.status, 0) << declined.out;
    EXPECT_TRUE(contains(declined.out, "Remove macOS installers, Time Machine local snapshots? [y/N] n\r\n"
                                       "Nothing moved.\r\n"))
        << declined.out;
    EXPECT_EQ(snapshots(), "2026-01-12-093000\n2026-01-12-103000\n2026-01-12-113000\n");

    // Both items can go to the Trash, so the question says so. The repeated id counts once: 2 + 3
    // = 5 MB, not 8.
    Outcome accepted = mac.hushmarkOnTerminal({"clean", "caches", "derived-data", "caches"}, "y");
    EXPECT_EQ(accepted.status, 0) << accepted.out;
    EXPECT_TRUE(contains(accepted.out, "Move Xcode build data, App caches to the Trash? [y/N] y\r\n" + check +
                                           " Moved to the Trash. Empty the Trash to free about 5 MB.\r\n"))
        << accepted.out;
    EXPECT_TRUE(inTrash("ExampleCache"));
    EXPECT_TRUE(inTrash("com.example.Browser"));
    EXPECT_TRUE(inTrash("Example-bxkqfnzhdlwcqa"));
    // Safari's cache is among those the report promises to leave alone.
    EXPECT_FALSE(inTrash("com.apple.Safari"));
}

TEST_F(CleanCommand, TrashesMovesAnInstallerThroughTheDialogAndDeletesTheRest) {
    // Three kinds of removal in one run. The 6 MB are the installer's alone: the simulators' 2 MB
    // are freed at once, so emptying the Trash wouldn't give them back.
    Outcome outcome = mac.hushmark({"clean", "snapshots", "installers", "simulators", "--yes"});
    EXPECT_EQ(outcome.out,
              intro +
                  "! Unavailable simulators and Time Machine local snapshots are deleted right away, "
                  "not moved to the Trash.\n" +
                  check + " Moved to the Trash. Empty the Trash to free about 6 MB.\n" + check +
                  " Deleted Unavailable simulators and Time Machine local snapshots.\n" + sponsor);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(inTrash("Install macOS Sequoia.app"));
    EXPECT_EQ(snapshots(), "");
    EXPECT_FALSE(
        fs::exists(home() / "Library/Developer/CoreSimulator/Devices/1F0E2D3C-4B5A-4968-8776-655443322110"));
    // The installer is root's: only an administrator moves it, which root is already.
    EXPECT_EQ(fs::exists(mac.root() / ".macsim/dialog-prompt"), !asRoot());
}

TEST_F(CleanCommand, ACancelledDialogFreesNothingAndSaysSo) {
    if (asRoot()) GTEST_SKIP() << "root needs no password, so there is no dialog to cancel";
    // Set up beforehand, so the dialog is answered with a cancel as soon as it is asked.
    ASSERT_EQ(mac.macsim({"dialog", "cancel"}).status, 0);
    Outcome outcome = mac.hushmark({"clean", "installers", "snapshots", "--yes"});
    // Neither a moved nor a deleted line may follow the cancel, and the status is 1 because
    // nothing that was asked for got done.
    EXPECT_EQ(outcome.out,
              intro + "! Time Machine local snapshots are deleted right away, not moved to the Trash.\n"
                      "! Cancelled, so nothing that needs your password changed.\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(inTrash("Install macOS Sequoia.app"));
}

TEST_F(CleanCommand, WhatMacOSProtectsIsCounted) {
    if (asRoot()) GTEST_SKIP() << "root moves files out of read-only folders";
    const fs::path videos = home() / "Library/Application Support/com.apple.wallpaper/aerials/videos";
    // Moving an entry out of a folder needs write permission on that folder. Taking it away keeps
    // the videos directly inside where they are, while the rest of the aerials can still go: 2 of
    // the 8 MB.
    fs::permissions(videos, fs::perms::owner_read | fs::perms::owner_exec);
    Outcome some = mac.hushmark({"clean", "aerials", "--yes"});
    EXPECT_EQ(some.out, intro + check + " Moved to the Trash. Empty the Trash to free about 2 MB.\n" +
                            "  2 item(s) macOS protects stayed where they were.\n" + sponsor);
    // Protected items are reported but aren't a failure, so the status stays 0.
    EXPECT_EQ(some.status, 0);

    // Now nothing but protected items is left.
    Outcome none = mac.hushmark({"clean", "aerials", "--yes"});
    // Write permission comes back before the checks, so the folder can be deleted afterwards
    // whatever they find.
    fs::permissions(videos, fs::perms::owner_all);
    // The new report shows what stayed: 8 - 2 = 6 MB. Nothing moves this time, so the count of
    // protected items follows the report directly, without a moved line before it.
    EXPECT_TRUE(contains(none.out, "  aerials         Aerial wallpaper videos           6 MB\n"));
    EXPECT_TRUE(none.out.ends_with("\n\n  2 item(s) macOS protects stayed where they were.\n")) << none.out;
    EXPECT_EQ(none.status, 0);
}

// A Trash that isn't a writable folder moves nothing: one line with its reason, and exit 1.
TEST_F(CleanCommand, ATrashThatIsNoWritableFolderFailsWithItsReason) {
    const fs::path trash = home() / ".Trash";
    // Takes the simulated root off the front, because the command shows paths as they would read
    // on the Mac itself.
    const std::string shown = "/" + trash.lexically_relative(mac.root()).string();
    // Each row pairs a way to spoil the Trash with the reason expected in the message. The steps
    // are stored as functions, since they must run one at a time, each after the previous Trash is
    // gone.
    std::vector<std::pair<std::function<void()>, std::string>> table{
        {[&] { ASSERT_EQ(hushmark::platform::writeFileAtomically(trash, "a file"), ""); },
         " isn't a folder"}};
    // Root could write to the folder regardless of its mode, so this row would not fail there.
    if (!asRoot())
        table.emplace_back(
            [&] {
                fs::create_directory(trash);
                fs::permissions(trash, fs::perms::owner_read | fs::perms::owner_exec);
            },
            " can't be written to (permission denied)");
    for (const auto& [make, why] : table) {
        // Removes whatever the row before left, a file or a folder, so that make starts with no
        // Trash at all.
        fs::remove_all(trash);
        make();
        Outcome outcome = mac.hushmark({"clean", "caches", "derived-data", "--yes"});
        std::error_code ignored;
        // Gives the owner access again before the next round or the cleanup. The error code keeps
        // a failure here from throwing and hiding the real result.
        fs::permissions(trash, fs::perms::owner_all, fs::perm_options::add, ignored);
        EXPECT_EQ(outcome.out, intro + "! " + shown + why + ", so nothing was moved to the Trash\n");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(fs::exists(home() / "Library/Caches/ExampleCache"));
        EXPECT_TRUE(fs::exists(home() / "Library/Developer/Xcode/DerivedData"));
    }
}

// While the password is asked for, another program of the user swaps DerivedData for a link to
// /private/etc: root moves only what is in the real folder that was looked at, so root's own sudoers stays
// where it is, and the item of DerivedData that needed the password stays with its line. Through the
// dialog and through sudo alike, the clean fails.
TEST_F(CleanCommand, AFolderSwappedForALinkWhileThePasswordIsAskedForMovesNoRootFile) {
    const fs::path derived = home() / "Library/Developer/Xcode/DerivedData";
    const fs::path etc = at("/private/etc");
    const std::string shown = "/" + derived.lexically_relative(mac.root()).string();
    fs::create_directories(etc);
    // The first round goes through the dialog and the second through sudo. Both use the same Mac,
    // so every round writes its files anew and undoes the swap at its end.
    for (const bool terminal : {false, true}) {
        ASSERT_EQ(hushmark::platform::writeFileAtomically(etc / "sudoers", "root ALL=(ALL) ALL\n"), "");
        // Has the same name as the file in etc, so a move that followed the link would take root's
        // file. The different contents tell the two apart.
        ASSERT_EQ(hushmark::platform::writeFileAtomically(derived / "sudoers", std::string(1 << 16, 'x')),
                  "");
        // Lists the item under its Mac path with owner 0, which makes it root's on the simulated
        // Mac. That is what sends it down the administrator's road instead of being moved by the
        // user.
        const hushmark::platform::Plist owners(
            hushmark::platform::Plist::Dictionary{{shown + "/sudoers", 0}});
        ASSERT_EQ(hushmark::platform::writeFileAtomically(
                      mac.root() / ".macsim/owners.plist",
                      *owners.serialize(hushmark::platform::Plist::Format::binary)),
                  "");
        // Has to be set up before the command starts, as the swap happens in the middle of it: the
        // real folder is renamed with .real at its end and a link to etc takes its name.
        testing_support::swapBeforeRootRuns(mac.root(), derived, etc);

        const std::vector<std::string> clean{"clean", "derived-data", "--yes"};
        const Outcome outcome = terminal ? mac.hushmarkOnTerminal(clean, "") : mac.hushmark(clean);
        EXPECT_TRUE(contains(outcome.out, "! " + shown + "/sudoers stayed, because " + shown +
                                              " changed after it was looked at"))
            << outcome.out;
        EXPECT_EQ(outcome.status, 1) << terminal;
        // The file behind the link must still be there with its own text, and the looked-at item
        // must still be in the renamed folder. Finding nothing of that name in the Trash rules out
        // both having been moved.
        EXPECT_EQ(hushmark::platform::readFile(etc / "sudoers"), "root ALL=(ALL) ALL\n") << terminal;
        EXPECT_TRUE(fs::exists(derived.string() + ".real/sudoers")) << terminal;
        EXPECT_FALSE(inTrash("sudoers")) << terminal;
        // The log tells which road was taken: it must be missing after the dialog round and
        // present after the terminal one, except for root, who needs no sudo.
        EXPECT_EQ(fs::exists(mac.root() / ".macsim/sudo.log"), terminal && !asRoot());

        // This removes the link itself and not the folder it points to. It has to go first,
        // because the real folder can't be renamed back while the link holds its name.
        fs::remove(derived);
        fs::rename(derived.string() + ".real", derived);
    }
}

// A name from the Mac with a line break in it, in a line the administrator's script tells: it must not
// start a line of its own that reads as the command's own.
TEST_F(CleanCommand, ANameWithALineBreakInAnAdministratorsLineStartsNoLineOfItsOwn) {
    const fs::path derived = home() / "Library/Developer/Xcode/DerivedData";
    // After the break come the three UTF-8 bytes of a check mark and a copy of the success line.
    // The 9 GB is far more than this Mac holds, so the text can't be mistaken for a genuine total.
    const std::string name = "evil\n\xE2\x9C\x93 Moved to the Trash. Empty the Trash to free about 9 GB.";
    const std::string shown = "/" + derived.lexically_relative(mac.root()).string();
    ASSERT_EQ(hushmark::platform::writeFileAtomically(derived / name, std::string(1 << 16, 'x')), "");
    const hushmark::platform::Plist owners(hushmark::platform::Plist::Dictionary{{shown + "/" + name, 0}});
    ASSERT_EQ(
        hushmark::platform::writeFileAtomically(mac.root() / ".macsim/owners.plist",
                                                *owners.serialize(hushmark::platform::Plist::Format::binary)),
        "");
    // The swap makes the item stay, and an item that stays is told by name. That is how the name
    // gets into the administrator's lines.
    testing_support::swapBeforeRootRuns(mac.root(), derived, at("/private/etc"));
    fs::create_directories(at("/private/etc"));
    const Outcome outcome = mac.hushmark({"clean", "derived-data", "--yes"});
    EXPECT_EQ(outcome.status, 1);
    // Looks for the break directly before the check mark. The name may still be shown in some
    // other form, as long as its second half doesn't begin a line.
    EXPECT_FALSE(
        contains(outcome.out, "\n\xE2\x9C\x93 Moved to the Trash. Empty the Trash to free about 9 GB."))
        << outcome.out;
}

// Root's item stayed, in the real folder, because its folder was swapped for a link to an empty one: the
// space it holds is not counted as moved to the Trash.
TEST_F(CleanCommand, AnItemThatStayedBecauseItsFolderWasSwappedIsNotCountedAsFreed) {
    const fs::path derived = home() / "Library/Developer/Xcode/DerivedData";
    const std::string shown = "/" + derived.lexically_relative(mac.root()).string();
    // 20 MB on top of the 2 MB already in the folder, so a wrong total would stand out as about 22
    // MB.
    ASSERT_EQ(hushmark::platform::writeFileAtomically(derived / "big", std::string(20'000'000, 'x')), "");
    const hushmark::platform::Plist owners(hushmark::platform::Plist::Dictionary{{shown + "/big", 0}});
    ASSERT_EQ(
        hushmark::platform::writeFileAtomically(mac.root() / ".macsim/owners.plist",
                                                *owners.serialize(hushmark::platform::Plist::Format::binary)),
        "");
    fs::create_directories(mac.root() / "empty");
    // Through the link the item seems to be gone, just as if it had been moved. Checking the path
    // alone would count it as freed.
    testing_support::swapBeforeRootRuns(mac.root(), derived, mac.root() / "empty");
    const Outcome outcome = mac.hushmark({"clean", "derived-data", "--yes"});
    // The run fails because one item stayed, although the user's own 2 MB did reach the Trash and
    // are still announced.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(fs::exists(derived.string() + ".real/big"));
    EXPECT_TRUE(contains(outcome.out, "Empty the Trash to free about 2 MB.")) << outcome.out;
}
