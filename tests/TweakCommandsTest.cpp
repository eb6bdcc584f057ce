// The tweaks, apply, undo, on and revert commands run as a user would on simulated Macs.
#include "Run.hpp"
#include "core/Tweaks.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"
#include "platform/Text.hpp"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

using testing_support::Outcome;
using testing_support::SimulatedMac;

using testing_support::contains;

namespace {

using hushmark::platform::Plist;
using testing_support::header;
using Ids = std::vector<std::string>;

// The home is resolved under the simulated Mac's root, so setDock and dock work on the file that
// the command under test reads, not on the Dock of whoever runs the tests.
std::filesystem::path dockFile(const SimulatedMac& mac) {
    return hushmark::platform::home(mac.root()) / "Library/Preferences/com.apple.dock.plist";
}

// Writes the smallest tile that dock() can read back, with the id under "tile-data" and
// "bundle-identifier". The whole file is replaced, so a Dock key other than "persistent-apps"
// doesn't survive. ASSERT_EQ needs a function that returns void, and a failure in it ends this
// helper, not the test that called it.
void setDock(const SimulatedMac& mac, const Ids& ids) {
    Plist::Array tiles;
    for (const auto& id : ids)
        tiles.push_back(Plist::Dictionary{{"tile-data", Plist::Dictionary{{"bundle-identifier", id}}},
                                          {"tile-type", "file-tile"}});
    const auto bytes = Plist(Plist::Dictionary{{"persistent-apps", tiles}}).serialize(Plist::Format::binary);
    ASSERT_EQ(hushmark::platform::writeFileAtomically(dockFile(mac), *bytes), "");
}

// Gives the ids in the order of the file, so a comparison checks the order of the tiles as well as
// which are there. Each lookup is dereferenced at once: use it only where every tile has an id, as
// in a Dock written by setDock.
Ids dock(const SimulatedMac& mac) {
    Ids ids;
    const auto value = Plist::read(dockFile(mac));
    for (const auto& tile : *value->find("persistent-apps")->array())
        ids.push_back(*tile.find("tile-data")->find("bundle-identifier")->text());
    return ids;
}

// A missing journal reads as an empty object. Asking it for "entries" then gives a null value
// whose size is 0, so a journal without records and one that was never written look alike to a
// test that counts records.
nlohmann::json journal(const SimulatedMac& mac) {
    const auto file =
        hushmark::platform::home(mac.root()) / "Library/Application Support/Hushmark/journal.json";
    return nlohmann::json::parse(hushmark::platform::readFile(file).value_or("{}"));
}

// Every file and folder of the Mac, files with their size and time, but the stand-ins' logs and locks.
std::map<std::string, std::string> everything(const SimulatedMac& mac) {
    namespace fs = std::filesystem;
    // Keyed by the path relative to the root. Two snapshots compare with ==, which finds a file
    // that was added, removed or changed.
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(mac.root())) {
        const auto name = fs::relative(entry.path(), mac.root()).string();
        const auto extension = entry.path().extension();
        // Only logs and locks under .macsim/ are left out. A lock that a command creates
        // elsewhere, such as in the user's Library, still counts as a difference.
        if (name.starts_with(".macsim/") && (extension == ".log" || extension == ".lock")) continue;
        std::error_code error;
        // A folder counts by its presence alone: its value is empty and its time isn't compared,
        // since a change inside it already shows as an entry of its own.
        if (!entry.is_regular_file(error)) {
            found[name] = "";
            continue;
        }
        // The time catches what the size can't: a file written again with the same number of
        // bytes.
        found[name] = std::to_string(entry.file_size(error)) + " " +
                      std::to_string(fs::last_write_time(entry.path(), error).time_since_epoch().count());
    }
    return found;
}

} // namespace

TEST(TweakCommands, DryRunsWriteNothing) {
    SimulatedMac mac({"--auto", "--time-scale", "50", "--storage"});
    // One snapshot serves all five commands. Since it is never taken again, something left behind
    // by one command also fails the ones that follow: the first trace to fail names the culprit.
    const auto before = everything(mac);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"apply", "path-bar", "analytics", "--dry-run"},
          {"apply", "--preset", "privacy", "--dry-run"},
          {"undo", "path-bar", "--dry-run"},
          {"off", "--dry-run"},
          {"clean", "derived-data", "--dry-run"}}) {
        SCOPED_TRACE(command.front());
        EXPECT_EQ(mac.hushmark(command).status, 0);
        EXPECT_EQ(everything(mac), before);
    }
}

TEST(TweakCommands, TheListAsTextAndJson) {
    SimulatedMac mac;
    Outcome json = mac.hushmark({"tweaks", "--json"});
    EXPECT_EQ(json.status, 0);
    const auto items = nlohmann::json::parse(json.out);
    // The count comes from the table itself, so a new tweak needs no change here. It is an ASSERT
    // because the checks of single items mean little on a list of the wrong length.
    ASSERT_EQ(items.size(), hushmark::Tweaks::all().size());
    // Compared as text, since parsing would hide what is checked here: keys in alphabetical order,
    // a blank on both sides of the colon and two blanks for each level.
    EXPECT_TRUE(contains(
        json.out, "  {\n    \"group\" : \"privacy\",\n    \"id\" : \"analytics\",\n    \"presets\" : [\n"
                  "      \"privacy\",\n      \"recommended\"\n    ],\n    \"profile\" : true,\n"
                  "    \"state\" : \"notApplied\",\n    \"title\" : \"Turn off Mac Analytics\"\n  },"));
    // The two ends of the preset list: a tweak in the privacy preset but not in the recommended
    // one, and a tweak in no preset, which must print an empty array and not null.
    for (const auto& item : items) {
        if (item["id"] == "safari-suggestions") {
            EXPECT_EQ(item["presets"], nlohmann::json::array({"privacy"}));
        }
        if (item["id"] == "hidden-files") {
            EXPECT_EQ(item["presets"], nlohmann::json::array());
        }
    }

    Outcome text = mac.hushmark({"tweaks"});
    // The columns are fixed: the name is padded to 22 characters and the title to 46. "analytics"
    // has 9 letters and gets 13 blanks; "Search the current folder" has 25 and gets 21. A longer
    // name or title in the table may move every row that is compared as text in these tests.
    EXPECT_TRUE(text.out.starts_with(
        header + "Privacy\n  analytics             Turn off Mac Analytics                        "
                 "not applied\n"));
    EXPECT_TRUE(contains(
        text.out, "  search-this-folder    Search the current folder                     not applied\n"));
    EXPECT_TRUE(contains(text.out, "\nDock and Windows\n"));
    EXPECT_TRUE(
        text.out.ends_with("\nApply some with: hushmark apply <names>   or a preset: hushmark apply --preset "
                           "recommended\n"));
    EXPECT_FALSE(contains(text.out, "needs a newer macOS"));
}

// The steps share one Mac and build on each other: path-bar is applied once, and the second apply,
// the dry run, the refused undo and the declined undo must all leave it applied. Otherwise the
// undo that is confirmed at the end would find nothing to do.
TEST(TweakCommands, ApplyAndUndoLocalTweaks) {
    SimulatedMac mac({"--models", "none"});
    Outcome applied = mac.hushmark({"apply", "path-bar", "media-keys", "--yes"});
    EXPECT_EQ(applied.status, 0) << applied.out << applied.err;
    // The whole output is compared, so it also pins the order: the media keys come before the path
    // bar although the command names them the other way round.
    EXPECT_EQ(
        applied.out,
        header +
            "Apply\n"
            "  + Turn off the play, pause and skip keys\n"
            "      launchctl disable gui/$UID/com.apple.rcd && launchctl bootout gui/$UID/com.apple.rcd\n"
            "      The keys stop working in every app, including VLC and Spotify. To keep them and "
            "only stop Music opening, use Stop Music from opening instead.\n"
            "  + Show the path bar\n"
            "      defaults write com.apple.finder \"ShowPathbar\" -bool true\n\n"
            "\xe2\x9c\x93 Settings changed\n\n"
            "Done.  Undo everything with: hushmark revert\n");
    EXPECT_TRUE(contains(mac.hushmark({"tweaks"}).out,
                         "  path-bar              Show the path bar                             done\n"));

    // Neither --yes nor a terminal is given, yet this succeeds: that there is nothing to change is
    // found out before anything is asked. The dry run below needs no answer either.
    Outcome again = mac.hushmark({"apply", "path-bar"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, header + "Nothing to change. Everything named is already that way.\n");

    Outcome dryRun = mac.hushmark({"undo", "path-bar", "--dry-run"});
    EXPECT_EQ(dryRun.out, header + "Undo\n  - Show the path bar\n\nDry run, nothing changed.\n");

    // There is a change to make now, nobody to ask and no --yes, so the command fails rather than
    // take silence for consent.
    Outcome noTerminal = mac.hushmark({"undo", "path-bar"});
    EXPECT_EQ(noTerminal.status, 1);
    EXPECT_EQ(noTerminal.err, "error: run it in a terminal, or add --yes\n");

    // Saying no is a valid end of the run, hence status 0. The answer shows up in the output
    // because the terminal echoes it, and the terminal also turns each line break into "\r\n".
    Outcome declined = mac.hushmarkOnTerminal({"undo", "path-bar"}, "no");
    EXPECT_EQ(declined.status, 0);
    EXPECT_TRUE(contains(declined.out, "Undo these changes? [y/N] no\r\nNothing changed.\r\n"))
        << declined.out;

    Outcome undone = mac.hushmarkOnTerminal({"undo", "path-bar"}, "y");
    EXPECT_EQ(undone.status, 0) << undone.out;
    EXPECT_TRUE(contains(undone.out, "Done.  Undo everything with: hushmark revert"));
    EXPECT_TRUE(
        contains(mac.hushmark({"tweaks"}).out,
                 "  path-bar              Show the path bar                             not applied\n"));
    EXPECT_EQ(mac.hushmark({"undo", "path-bar"}).out,
              header + "Nothing to change. Everything named is already that way.\n");
}

TEST(TweakCommands, TheDockTweakRemovesEveryListedAppOfAMacOS26Dock) {
    SimulatedMac mac;
    // Three of the five are on the tweak's lists: Music and stocks in one change, journal in the
    // other. Safari and the App Store are on neither and must keep their order.
    const Ids before{"com.apple.Safari", "com.apple.Music", "com.apple.journal", "com.apple.stocks",
                     "com.apple.AppStore"};
    setDock(mac, before);
    Outcome applied = mac.hushmark({"apply", "dock-apple-apps", "--yes"});
    EXPECT_EQ(applied.status, 0) << applied.out;
    EXPECT_TRUE(contains(applied.out, "\n\xe2\x9c\x93 Settings changed\n\nDone.")) << applied.out;
    // Problem lines are marked with "!", so none at all means that both removals went through,
    // including for listed apps that this Dock doesn't hold.
    EXPECT_FALSE(contains(applied.out, "!"));
    EXPECT_EQ(dock(mac), (Ids{"com.apple.Safari", "com.apple.AppStore"}));
    EXPECT_TRUE(contains(mac.hushmark({"tweaks"}).out,
                         "  dock-apple-apps       Remove unused Apple apps from the Dock        done\n"));
    // The journal holds exactly the tiles that left.
    const auto entries = journal(mac)["entries"];
    // An absent key counts as 0 and fails the comparison. The check has to come first, because
    // operator[] on a const json object must not be given a key that isn't there.
    const auto recorded = [&](const std::string& key) {
        return entries.contains(key) ? entries[key]["previous"]["dock"]["_0"].size() : 0u;
    };
    // The key spells out every app the change would remove, eight here, while the record holds
    // only the tiles that were found: Music and stocks make 2. With journal under the second key
    // that is 3, the same as 5 tiles before less 2 after.
    EXPECT_EQ(
        recorded("dock:com.apple.news,com.apple.TV,com.apple.Music,com.apple.podcasts,com.apple.iBooksX,"
                 "com.apple.freeform,com.apple.Maps,com.apple.stocks"),
        2u);
    EXPECT_EQ(recorded("dock:com.apple.GenerativePlaygroundApp,com.apple.journal"), 1u);

    Outcome undone = mac.hushmark({"undo", "dock-apple-apps", "--yes"});
    EXPECT_EQ(undone.status, 0) << undone.out;
    // The removed tiles return to their old places, not to the end of the Dock, and with
    // everything put back the journal keeps no record.
    EXPECT_EQ(dock(mac), before);
    EXPECT_EQ(journal(mac)["entries"].size(), 0u);
}

TEST(TweakCommands, NamesAreCheckedBeforeAnythingChanges) {
    SimulatedMac mac;
    // Names must match exactly, so "Analytics" isn't "analytics". The first row puts a valid name
    // before the wrong one: had the command worked through its names one by one, path-bar would be
    // applied by the time it failed. The check after the loop rules that out.
    const std::pair<std::vector<std::string>, std::string> table[] = {
        {{"apply", "path-bar", "Analytics"},
         "error: there is no tweak called \"Analytics\". The names are listed by: hushmark tweaks\n"},
        {{"apply"}, "error: name the tweaks to apply, or a preset with --preset\n"},
        {{"undo"}, "error: name the tweaks to undo\n"},
        {{"undo", "siri"}, "error: there is no tweak called \"siri\"\n"},
    };
    for (const auto& [arguments, error] : table) {
        Outcome outcome = mac.hushmark(arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, error);
    }
    EXPECT_TRUE(
        contains(mac.hushmark({"tweaks"}).out,
                 "  path-bar              Show the path bar                             not applied\n"));
}

// Follows one Mac through the whole life of a preset: dry run, apply, on, revert. "on" gives back
// Apple Intelligence alone and keeps the tweaks, while "revert" gives back both. Game Center
// stands for the tweaks in the profile, as its state must survive the first and not the second.
TEST(TweakCommands, APresetTurnsAppleIntelligenceOffTooAndRevertGivesEverythingBack) {
    SimulatedMac mac({"--auto", "--time-scale", "20", "--model-bytes", "3000000"});
    Outcome dryRun = mac.hushmark({"apply", "--preset", "privacy", "--dry-run"});
    EXPECT_TRUE(
        contains(dryRun.out,
                 "Profile\n  install the updated profile (macOS asks you to approve it in System Settings)\n"
                 "Models\n  delete Apple Intelligence foundation models\n"));
    Outcome applied = mac.hushmark({"apply", "--preset", "privacy", "--yes"});
    EXPECT_EQ(applied.status, 0) << applied.out;
    EXPECT_TRUE(contains(applied.out, "\xe2\x9c\x93 Profile installed\nModels  Delete the models\n"))
        << applied.out;
    Outcome status = mac.hushmark({"status"});
    EXPECT_TRUE(contains(status.out, "Apple Intelligence is off."));
    EXPECT_TRUE(contains(mac.hushmark({"tweaks"}).out,
                         "  game-center           Turn off Game Center                          done\n"));

    // The profile also carries tweaks, so "on" can't simply remove it: a profile without the Apple
    // Intelligence part is installed in its place, which is why the output ends with an
    // installation and not with a removal.
    Outcome on = mac.hushmark({"on"});
    EXPECT_EQ(on.status, 0) << on.out;
    EXPECT_TRUE(on.out.ends_with(
        "\xe2\x9c\x93 Profile installed\nmacOS downloads the models again when you turn a feature "
        "back on.\n"))
        << on.out;
    EXPECT_TRUE(contains(mac.hushmark({"status"}).out, "Turn it off with: hushmark"));
    EXPECT_TRUE(contains(mac.hushmark({"tweaks"}).out,
                         "  game-center           Turn off Game Center                          done\n"))
        << "on keeps the profile's tweaks";
    // A second "on" has nothing to do even though the profile is still there for its tweaks. The
    // message speaks of Apple Intelligence only.
    EXPECT_EQ(mac.hushmark({"on"}).out,
              header + "Hushmark isn't turning Apple Intelligence off, so there is nothing to undo.\n");

    Outcome revert = mac.hushmark({"revert"});
    EXPECT_EQ(revert.status, 0) << revert.out;
    EXPECT_TRUE(contains(revert.out,
                         "\xe2\x9c\x93 Settings changed outside the profile are back as they were\n"
                         "System Settings is open. Select Hushmark, then click Remove.\n"));
    EXPECT_TRUE(
        contains(mac.hushmark({"tweaks"}).out,
                 "  game-center           Turn off Game Center                          not applied\n"));
    // Only now is everything gone, the profile and the records of local settings, so the wording
    // differs from that of "on" above.
    EXPECT_EQ(mac.hushmark({"revert"}).out,
              header + "Hushmark hasn't changed anything on this Mac, so there is nothing to undo.\n");
}

TEST(TweakCommands, OnAndRevertEndWithOneWhenTheProfileIsNotRemoved) {
    SimulatedMac mac({"--auto", "--time-scale", "2000"});
    ASSERT_EQ(mac.hushmark({"off", "--yes"}).status, 0);
    // From here on nobody answers in the simulated System Settings. The profile was installed
    // while somebody did, so "on" and "revert" both find it and wait in vain for its removal.
    ASSERT_EQ(mac.macsim({"auto", "off"}).status, 0);
    Outcome on = mac.hushmark({"on"});
    EXPECT_EQ(on.status, 1);
    EXPECT_TRUE(
        on.out.ends_with("The profile is still installed. You can remove it in System Settings any time.\n"));
    Outcome revert = mac.hushmark({"revert"});
    EXPECT_EQ(revert.status, 1);
    // The request to remove the profile follows the header directly: "off" changed no setting
    // outside the profile, so there is no line about settings put back.
    EXPECT_TRUE(revert.out.starts_with(header + "System Settings is open. Select Hushmark")) << revert.out;
    // Ending the process early still tells output that could not be written.
    testing_support::RunOptions full;
    // Every write to this output fails as on a full disk. The status would be 1 anyway, as the
    // profile stays, so the message on standard error is what proves that the failed write was
    // noticed.
    full.output = testing_support::Output::full;
    Outcome unwritten = mac.hushmark({"revert"}, full);
    EXPECT_EQ(unwritten.status, 1);
    EXPECT_EQ(unwritten.err, "error: the output could not be written (No space left on device)\n");
}

// Wider than the terminal, the waiting line would wrap, and each carriage return would go back only to
// the start of its last row: every frame must fit in one row, the last column left free.
TEST(TweakCommands, TheApprovalSpinnerFitsANarrowTerminal) {
    // Without "--auto" nobody approves the profile, so the command waits until it gives up, and
    // draws its spinner all that time.
    SimulatedMac mac({"--time-scale", "1000"});
    testing_support::RunOptions narrow;
    narrow.columns = 20;
    // NO_COLOR gets no value here: without colour no spinner is drawn, and there would be no frame
    // to measure.
    narrow.env["NO_COLOR"] = std::nullopt;
    Outcome outcome = mac.hushmarkOnTerminal({"apply", "analytics", "--yes"}, "", narrow);
    EXPECT_EQ(outcome.status, 1) << "never approved";
    EXPECT_TRUE(contains(outcome.out, "The profile is not installed yet.")) << outcome.out;
    size_t frames = 0;
    std::string piece;
    // Judges the text between two line ends or carriage returns. Only pieces with a spinner
    // character are held to the width, as an ordinary line may wrap without harm. The piece is
    // cleared in either case, so that the next one starts empty.
    const auto endPiece = [&] {
        // These are the first two of the three UTF-8 bytes of U+2800 to U+283F, the Braille
        // patterns, so the test matches whichever of them a frame shows.
        if (piece.find("\xe2\xa0") != std::string::npos) { // a spinner character
            ++frames;
            // 19 is the 20 columns less the one left free. Characters are counted, not bytes: the
            // spinner character alone takes three bytes.
            EXPECT_LE(hushmark::platform::characterCount(piece), 19u) << piece;
        }
        piece.clear();
    };
    for (size_t at = 0; at < outcome.out.size(); ++at) {
        const char c = outcome.out[at];
        if (c == '\r' || c == '\n') {
            endPiece();
        } else if (c == '\x1b') { // a style or erase sequence takes no column
            // Stops on the letter that ends the sequence, and the loop's own ++at then steps over
            // it. For "\x1b[1m" it passes the escape, "[" and "1" and stops on "m", so nothing of
            // it is added to the piece.
            while (at < outcome.out.size() && !std::isalpha(static_cast<unsigned char>(outcome.out[at])))
                ++at;
        } else {
            piece += c;
        }
    }
    // The output needn't end with a line break, so the last piece is judged here.
    endPiece();
    // Without a minimum the test would pass when no frame was drawn or recognised at all.
    EXPECT_GT(frames, 10u) << outcome.out;

    // Colour forced onto a pipe: no width to fit, so no frame.
    testing_support::RunOptions piped;
    piped.env["CLICOLOR_FORCE"] = "1";
    Outcome forced = mac.hushmark({"apply", "analytics", "--yes"}, piped);
    EXPECT_FALSE(contains(forced.out, "waiting for you")) << forced.out;
    EXPECT_TRUE(contains(forced.out, "The profile is not installed yet.")) << forced.out;
}

// Without colour the wait for approval shows no spinner: the line before it is on the terminal all the
// same, from the moment it is complete, and stays there when the command is killed while it waits.
TEST(TweakCommands, OnATerminalEachLineShowsOnceComplete) {
    SimulatedMac mac;
    testing_support::RunOptions options;
    std::optional<std::chrono::steady_clock::time_point> waiting;
    // Asked again and again while the command runs. It notes once when System Settings was opened,
    // then lets 500 ms pass before the kill. A line that was still held back in a buffer after
    // that time would be lost with the process and missing from the output.
    options.killWhen = [&] {
        const auto opened = hushmark::platform::readFile(mac.root() / ".macsim/opened.log").value_or("");
        if (!waiting && contains(opened, "x-apple.systempreferences:"))
            waiting = std::chrono::steady_clock::now();
        return waiting && std::chrono::steady_clock::now() - *waiting > std::chrono::milliseconds(500);
    };
    const Outcome killed = mac.hushmarkOnTerminal({"apply", "analytics", "--yes"}, "", options);
    // The shell's way to report a death by signal: 128 plus 9, the number of SIGKILL.
    EXPECT_EQ(killed.status, 128 + 9);
    EXPECT_TRUE(
        contains(killed.out, "System Settings is open. Double-click Hushmark, then click Install.\r\n"))
        << killed.out;
}

// A plan leaves out what another profile holds: the run names it and is done only when the profile holds
// it as asked.
TEST(TweakCommands, ATweakAnotherProfileHoldsIsNamedNeverAlreadyThatWay) {
    SimulatedMac mac;
    // This is where macOS keeps the preferences that a profile forces on one user. A file here
    // stands for another profile without one being installed.
    const auto managed =
        mac.root() / "Library/Managed Preferences" / testing_support::loginName() / "com.apple.finder.plist";
    std::filesystem::create_directories(managed.parent_path());
    const std::string held =
        "! Empty the Trash after 30 days: another profile holds this setting, so Hushmark "
        "can't change it\n";
    const std::string incomplete = "\nIncomplete.  Undo everything with: hushmark revert\n";
    // "forced" is the value the other profile holds. Apply wants true and undo wants the setting
    // not held at true, so a run succeeds with "Nothing to change" where the held value already
    // fits, and is incomplete where it doesn't. The dry run of an apply that can't be done reports
    // 1 as well.
    const struct {
        bool forced;
        Ids arguments;
        int status;
        std::string out;
    } cases[] = {
        {false, {"apply", "trash-30-days", "--yes"}, 1, header + held + incomplete},
        {false, {"apply", "trash-30-days", "--dry-run"}, 1, header + held + "\nDry run, nothing changed.\n"},
        {false, {"undo", "trash-30-days", "--yes"}, 0, header + held + "Nothing to change.\n"},
        {false, {"undo", "trash-30-days", "--dry-run"}, 0, header + held + "Nothing to change.\n"},
        {true, {"apply", "trash-30-days", "--yes"}, 0, header + held + "Nothing to change.\n"},
        {true, {"undo", "trash-30-days", "--yes"}, 1, header + held + incomplete},
    };
    // Each round writes the managed file anew, and no command here can change the setting, so the
    // rows don't depend on their order.
    for (const auto& test : cases) {
        const auto bytes =
            Plist(Plist::Dictionary{{"FXRemoveOldTrashItems", test.forced}}).serialize(Plist::Format::xml);
        ASSERT_EQ(hushmark::platform::writeFileAtomically(managed, *bytes), "");
        const Outcome outcome = mac.hushmark(test.arguments);
        const std::string shown = test.arguments[0] + " " + test.arguments[1] + " " + test.arguments[2];
        EXPECT_EQ(outcome.status, test.status) << shown << "\n" << outcome.out;
        EXPECT_EQ(outcome.out, test.out) << shown;
    }
    // Beside what can be done: that is done, and the run is incomplete.
    ASSERT_EQ(hushmark::platform::writeFileAtomically(
                  managed,
                  *Plist(Plist::Dictionary{{"FXRemoveOldTrashItems", false}}).serialize(Plist::Format::xml)),
              "");
    // The status is 1 although path-bar is applied: one tweak that couldn't be done is enough to
    // make the run incomplete, but it doesn't hold up the others.
    const Outcome both = mac.hushmark({"apply", "trash-30-days", "path-bar", "--yes"});
    EXPECT_EQ(both.status, 1);
    EXPECT_TRUE(both.out.starts_with(header + held + "\nApply\n  + Show the path bar\n")) << both.out;
    EXPECT_TRUE(both.out.ends_with(incomplete)) << both.out;
    const auto finder =
        Plist::read(hushmark::platform::home(mac.root()) / "Library/Preferences/com.apple.finder.plist");
    // Both must exist before the next line may use the pointer, and the key shows that the command
    // did write this file, so the absence of the other key means something.
    ASSERT_TRUE(finder && finder->find("ShowPathbar"));
    EXPECT_FALSE(finder->find("FXRemoveOldTrashItems")) << "what the profile holds isn't written";
}
