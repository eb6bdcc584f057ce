// hushmark background from end to end on simulated Macs: the list, bad input, the question, switching
// through launchctl and the administrator dialog.
#include "Run.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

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

// Text that already fills or overruns its column still gets one space, so two columns can't run
// together. "on" at width 5 gets three spaces, while a 49-character label at width 48 gets one.
std::string padded(std::string text, size_t width) {
    text.append(text.size() < width ? width - text.size() : 1, ' ');
    return text;
}

// Builds one expected line of the list: two spaces, then columns of 48, 22 and 5 characters, then
// the kind. The notes aren't padded, so they have to bring their own two leading spaces.
std::string row(const std::string& label, const std::string& owner, const std::string& state,
                const std::string& kind, const std::string& notes = "") {
    return "  " + padded(label, 48) + padded(owner, 22) + padded(state, 5) + kind + notes + "\n";
}

// GoogleTest makes a new fixture object for every test, so each starts on its own simulated Mac
// with the background items in place and nothing switched yet.
class BackgroundCommand : public ::testing::Test {
protected:
    Outcome launchctl(const std::vector<std::string>& arguments) const {
        return testing_support::run(mac.root() / "bin/launchctl", arguments);
    }
    // Splits the target at its last slash: "gui/501/com.example.sync" asks print-disabled about
    // "gui/501" and looks for "com.example.sync". The opening quotation mark in the search keeps a
    // longer label that ends the same way from matching.
    bool off(const std::string& target) const {
        const size_t slash = target.rfind('/');
        const auto listed = launchctl({"print-disabled", target.substr(0, slash)});
        return contains(listed.out, "\"" + target.substr(slash + 1) + "\" => disabled");
    }

    // The raw text is enough for looking up record keys. A journal that doesn't exist reads as
    // empty, which also counts as holding no record.
    std::string journal() const {
        return hushmark::platform::readFile(hushmark::platform::home(mac.root()) /
                                            "Library/Application Support/Hushmark/journal.json")
            .value_or("");
    }

    SimulatedMac mac{{"--background"}};
    // launchd names a user's domain after the numeric user ID, so the targets have to be built
    // with the ID the tests run under.
    const std::string gui = "gui/" + std::to_string(::getuid());
};

} // namespace

TEST(BackgroundCommandOnAPlainMac, ListsNothing) {
    // Made without --background, unlike the fixture's Mac, so there is nothing of other apps to
    // find.
    SimulatedMac mac;
    Outcome outcome = mac.hushmark({"background"});
    // The header comes out even when the list is empty, and an empty list is a success with status
    // 0.
    EXPECT_EQ(outcome.out, header + "No background items from other apps.\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
}

TEST_F(BackgroundCommand, ListsOtherAppsItemsWithTheirState) {
    // Switched off beforehand, so that one row of the table shows "off" and the rest show "on".
    ASSERT_EQ(launchctl({"disable", gui + "/com.example.sync"}).status, 0);
    const std::string longLabel = "com.example.a-label-that-fills-its-whole-column-x";
    // Holds the label at one character more than its column of 48. If it were shorter, the row
    // below would no longer test how an overlong label is set apart from its owner.
    ASSERT_EQ(longLabel.size(), 49u);
    const auto job = hushmark::platform::Plist(
        hushmark::platform::Plist::Dictionary{{"Label", longLabel}, {"Program", "/Library/Example/Tool"}});
    // Nothing exists at the program's path on this Mac, which is why this item's row carries
    // "(left over)".
    ASSERT_EQ(hushmark::platform::writeFileAtomically(mac.root() / "Library/LaunchAgents/long.plist",
                                                      *job.serialize(hushmark::platform::Plist::Format::xml)),
              "");

    Outcome outcome = mac.hushmark({"background"});
    EXPECT_EQ(outcome.status, 0);
    // The whole output is compared, so an extra item or a changed order fails. The user's own
    // agents come first, then those in /Library/LaunchAgents, then the daemons, which are the rows
    // marked "(all users)".
    EXPECT_EQ(outcome.out,
              header + "Background items from other apps\n" +
                  row("com.example.gone", "Gone", "on", "helper", "  (left over)") +
                  row("com.example.sync", "Example", "off", "helper") +
                  row("com.example.updater", "Example", "on", "updater") +
                  row("com.example.agent", "agent.sh", "on", "helper") +
                  row(longLabel, "Tool", "on", "helper", "  (left over)") +
                  row("com.example.helperd", "helperd", "on", "helper", "  (all users)") +
                  row("com.example.olddaemon", "olddaemon", "on", "helper", "  (all users)  (left over)") +
                  "\n"
                  "Turning off a helper can stop its app working, for example a VPN or Docker.\n"
                  "Turn one off with: hushmark background off <label>\n");

    // The output is captured and isn't a terminal, so colour has to be forced to be seen here.
    RunOptions forced;
    forced.env["CLICOLOR_FORCE"] = "1";
    Outcome coloured = mac.hushmark({"background"}, forced);
    // The gaps are the column widths less the text: 48 - 16 = 32 after the label and 22 - 7 = 15
    // after the owner. The state is padded to 5 inside its colour codes, so the escape bytes don't
    // shift the columns.
    EXPECT_TRUE(contains(coloured.out, "  com.example.sync" + std::string(32, ' ') + "Example" +
                                           std::string(15, ' ') +
                                           "\x1b[2moff  \x1b[0m\x1b[33mhelper\x1b[0m\n"))
        << coloured.out;
    EXPECT_TRUE(contains(coloured.out, "\x1b[32mon   \x1b[0m\x1b[2mupdater\x1b[0m\n"));
    // Both notes are dimmed separately, each with its own start and reset code, and the spaces in
    // front of a note lie inside its codes.
    EXPECT_TRUE(contains(coloured.out,
                         "\x1b[33mhelper\x1b[0m\x1b[2m  (all users)\x1b[0m\x1b[2m  (left over)\x1b[0m\n"));
    EXPECT_TRUE(contains(coloured.out, "\x1b[1mBackground items from other apps\x1b[0m\n"));
}

TEST_F(BackgroundCommand, BadInputFails) {
    // The first argument after "background" names the case when a check fails, so every row needs
    // at least two arguments.
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // "--yes" counts as an option and not as an item's name, so "off --yes" still names nothing.
    // Labels are matched with their case: com.example.Sync isn't com.example.sync, and one unknown
    // label is enough to fail the request although the other exists.
    const Case table[] = {
        {{"background", "stop", "com.example.sync"}, "unknown action \"stop\", use off or on"},
        {{"background", "off"}, "name the items, as listed by: hushmark background"},
        {{"background", "off", "--yes"}, "name the items, as listed by: hushmark background"},
        {{"background", "off", "com.apple.example.agent", "--yes"},
         "there is no background item called \"com.apple.example.agent\""},
        {{"background", "on", "com.example.sync", "com.example.Sync", "-y"},
         "there is no background item called \"com.example.Sync\""},
    };
    for (const auto& c : table) {
        Outcome outcome = mac.hushmark(c.arguments);
        EXPECT_EQ(outcome.err, "error: " + c.err + "\n") << c.arguments[1];
        // Errors go to standard error alone, so output piped elsewhere stays empty when the input
        // is bad.
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.status, 1);
    }
    // The action is checked before anything is read.
    mac.hushmark({"background", "stop"});
    // With the log removed, its coming back would show that launchctl had been run for a command
    // whose action is wrong.
    fs::remove(mac.root() / ".macsim/launchctl.log");
    EXPECT_EQ(mac.hushmark({"background", "stop"}).status, 1);
    EXPECT_FALSE(fs::exists(mac.root() / ".macsim/launchctl.log"));

    // Without --yes and without a terminal there is nobody to ask. The warning is still printed
    // first, then the command fails and leaves the item on.
    Outcome noTerminal = mac.hushmark({"background", "off", "com.example.sync"});
    EXPECT_EQ(noTerminal.out,
              "! com.example.sync: Not an updater. Turning it off can stop Example working.\n");
    EXPECT_EQ(noTerminal.err, "error: run it in a terminal, or add --yes\n");
    EXPECT_EQ(noTerminal.status, 1);
    EXPECT_FALSE(off(gui + "/com.example.sync"));
}

TEST_F(BackgroundCommand, AnUpdaterGoesOffWithoutAWarning) {
    // The output is compared in full, so a warning in front of the check mark would fail the test.
    Outcome outcome = mac.hushmark({"background", "off", "com.example.updater", "--yes"});
    EXPECT_EQ(outcome.out, check + " Turned off: com.example.updater\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(off(gui + "/com.example.updater"));
}

TEST_F(BackgroundCommand, TheQuestionDecides) {
    // The terminal turns each newline into a carriage return and a newline, and it echoes the
    // typed answer, so both appear in the expected text. Declining is a choice and not a failure,
    // hence status 0.
    Outcome declined = mac.hushmarkOnTerminal({"background", "off", "com.example.sync"}, "n");
    EXPECT_EQ(declined.status, 0) << declined.out;
    EXPECT_TRUE(contains(declined.out,
                         "! com.example.sync: Not an updater. Turning it off can stop Example working.\r\n"
                         "Turn off com.example.sync? [y/N] n\r\nNothing changed.\r\n"))
        << declined.out;
    EXPECT_FALSE(off(gui + "/com.example.sync"));

    // One question covers both items, named in the order they were given, and one answer switches
    // both.
    Outcome accepted =
        mac.hushmarkOnTerminal({"background", "off", "com.example.sync", "com.example.agent"}, "y");
    EXPECT_EQ(accepted.status, 0) << accepted.out;
    EXPECT_TRUE(contains(accepted.out, "Turn off com.example.sync, com.example.agent? [y/N] y\r\n" + check +
                                           " Turned off: com.example.sync, com.example.agent\r\n"))
        << accepted.out;
    EXPECT_TRUE(off(gui + "/com.example.sync"));
    EXPECT_TRUE(off(gui + "/com.example.agent"));

    // A label given twice is one item.
    Outcome on = mac.hushmarkOnTerminal({"background", "on", "com.example.sync", "com.example.sync"}, "yes");
    // "yes" in full is accepted as "y" is, and the repeated label appears once in the question and
    // once in the result.
    EXPECT_EQ(on.status, 0) << on.out;
    EXPECT_TRUE(contains(on.out, "Turn on com.example.sync? [y/N] yes\r\n" + check +
                                     " Turned on: com.example.sync\r\n"))
        << on.out;
    EXPECT_FALSE(off(gui + "/com.example.sync"));
    // Enabling alone would only lift the override. print succeeds for a loaded service, so this
    // shows that the job was also started again without a new login.
    EXPECT_EQ(launchctl({"print", gui + "/com.example.sync"}).status, 0) << "loaded again";
}

TEST_F(BackgroundCommand, ItemsForAllUsersAskForThePassword) {
    ASSERT_EQ(mac.macsim({"dialog", "cancel"}).status, 0);
    Outcome outcome = mac.hushmark({"background", "off", "com.example.helperd", "--yes"});
    const std::string warning =
        "! com.example.helperd: Not an updater. Turning it off can stop helperd working.\n";
    if (::geteuid() == 0) {
        // Root needs no password, so there is no dialog to cancel.
        EXPECT_EQ(outcome.out, warning + check + " Turned off: com.example.helperd\n");
        EXPECT_EQ(outcome.status, 0);
        // For root the daemon is already off by now, so the rest of the test, which expects it to
        // be still on, doesn't apply.
        return;
    }
    // The cancel is told once, followed by the item it left unchanged, and the command ends with
    // status 1.
    EXPECT_EQ(outcome.out, warning + "! Cancelled, so nothing that needs your password changed.\n"
                                     "! com.example.helperd is still on\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_FALSE(off("system/com.example.helperd"));

    // The same command runs again with the dialog allowed, which shows that the cancelled attempt
    // left nothing behind that blocks a second one.
    ASSERT_EQ(mac.macsim({"dialog", "allow"}).status, 0);
    Outcome allowed = mac.hushmark({"background", "off", "com.example.helperd", "--yes"});
    EXPECT_EQ(allowed.out, warning + check + " Turned off: com.example.helperd\n");
    EXPECT_EQ(allowed.status, 0);
    EXPECT_TRUE(off("system/com.example.helperd"));
    EXPECT_EQ(hushmark::platform::readFile(mac.root() / ".macsim/dialog-prompt"),
              "Hushmark needs your password to change background items for all users.");
}

TEST_F(BackgroundCommand, ControlCharactersFromTheMacArePrintedVisibly) {
    const std::string label = "com.example.esc\x1b[31mred\x07";
    // What the label must look like in print: each control byte becomes four plain characters, so
    // the 24-byte label takes 30 columns.
    const std::string shown = "com.example.esc\\x1b[31mred\\x07";
    const auto job = hushmark::platform::Plist(hushmark::platform::Plist::Dictionary{
        {"Label", label}, {"Program", "/Applications/Bell\x07.app/Contents/MacOS/bell"}});
    // Written in the binary format because XML can't carry control characters such as 0x1b.
    ASSERT_EQ(
        hushmark::platform::writeFileAtomically(mac.root() / "Library/LaunchAgents/esc.plist",
                                                *job.serialize(hushmark::platform::Plist::Format::binary)),
        "");
    // A line that ends, reads backwards or hides a break within a label would pass for another item.
    const auto lookalike = hushmark::platform::Plist(
        hushmark::platform::Plist::Dictionary{{"Label", "com.example.a\xE2\x80\xA8  com.example.b\xE2\x80\xAE"
                                                        "ffo\xE2\x80\x8B"},
                                              {"Program", "/Applications/Bell.app/Contents/MacOS/bell"}});
    // The label holds a line separator (U+2028), a right-to-left override (U+202E) and a
    // zero-width space (U+200B). Its literal is split before "ffo" because a C++ hex escape takes
    // in every hex digit that follows, so the f's would have become part of the last byte's
    // escape.
    ASSERT_EQ(hushmark::platform::writeFileAtomically(
                  mac.root() / "Library/LaunchAgents/lookalike.plist",
                  *lookalike.serialize(hushmark::platform::Plist::Format::binary)),
              "");
    const Outcome listed = mac.hushmark({"background"});
    EXPECT_EQ(listed.status, 0);
    // Padding has to count the printed form: the 30 characters shown leave 18 spaces up to column
    // 48, where counting the raw 24 bytes would add 24 and push the owner out of line.
    EXPECT_TRUE(contains(listed.out, row(shown, "Bell\\x07", "on", "helper", "  (left over)"))) << listed.out;
    EXPECT_TRUE(contains(listed.out, "  com.example.a\\u2028  com.example.b\\u202effo\\u200b "))
        << listed.out;
    // Looks for the raw bytes anywhere in the list, since the escaped form being present doesn't
    // rule out a second, raw copy.
    for (const std::string raw : {"\xE2\x80\xA8", "\xE2\x80\xAE", "\xE2\x80\x8B"})
        EXPECT_FALSE(contains(listed.out, raw)) << listed.out;

    // The item is named by its real label, control bytes included. The visible form is for
    // printing and isn't what the command takes as a name.
    const Outcome switched = mac.hushmark({"background", "off", label, "--yes"});
    EXPECT_EQ(switched.out, "! " + shown + ": Not an updater. Turning it off can stop Bell\\x07 working.\n" +
                                check + " Turned off: " + shown + "\n");
    EXPECT_EQ(switched.status, 0);
    // launchd was given the real label too, so the escaping didn't reach launchctl.
    EXPECT_TRUE(off(gui + "/" + label));
    for (const auto& outcome : {listed, switched}) {
        EXPECT_EQ(outcome.out.find('\x1b'), std::string::npos);
        EXPECT_EQ(outcome.out.find('\x07'), std::string::npos);
    }
    // What the user typed is escaped in errors as well. Printed raw, this sequence would set the
    // terminal window's title.
    const Outcome unknown = mac.hushmark({"background", "off", "com.example.\x1b]0;title\x07", "--yes"});
    EXPECT_EQ(unknown.err, "error: there is no background item called \"com.example.\\x1b]0;title\\x07\"\n");
}

TEST_F(BackgroundCommand, LabelsLaunchdCantListBackAreLeftAloneWithTheReason) {
    // Left-over items (their app is gone) whose labels launchd's list of disabled services can't show
    // back, so switching them could never be confirmed.
    const std::pair<std::string, std::string> table[] = {
        {"com.example.arrow=>x", "it holds \"=>\""},
        {"com.example.line\nbreak", "it holds a line break"},
        {"\"com.example.quoted", "it begins or ends with a quotation mark"},
    };
    int file = 0;
    // All the files are written before the first switch, under numbered names, so the labels' odd
    // characters play no part in the file names.
    for (const auto& [label, why] : table) {
        const auto job = hushmark::platform::Plist(hushmark::platform::Plist::Dictionary{
            {"Label", label}, {"Program", "/Applications/Gone.app/Contents/MacOS/gone"}});
        ASSERT_EQ(hushmark::platform::writeFileAtomically(
                      mac.root() / ("Library/LaunchAgents/odd" + std::to_string(file++) + ".plist"),
                      *job.serialize(hushmark::platform::Plist::Format::binary)),
                  "");
    }
    for (const auto& [label, why] : table) {
        // Removed for each case, so the log read below covers this one command.
        fs::remove(mac.root() / ".macsim/launchctl.log");
        const Outcome outcome = mac.hushmark({"background", "off", label, "--yes"});
        std::string shown = label;
        // Just the label with a line break prints differently from how it is written. The others
        // are expected unchanged.
        if (const auto at = shown.find('\n'); at != std::string::npos) shown.replace(at, 1, "\\x0a");
        EXPECT_TRUE(contains(outcome.out, "! " + shown + " is not a name launchd accepts (" + why +
                                              "), so it was left alone\n"))
            << outcome.out;
        // The reason is the item's single line. It must not also be reported as an ordinary failed
        // switch.
        EXPECT_FALSE(contains(outcome.out, "is still on")) << outcome.out;
        EXPECT_EQ(outcome.status, 1);
        const auto log = hushmark::platform::readFile(mac.root() / ".macsim/launchctl.log").value_or("");
        // The newline put in front lets the first line of the log match like the others, so a
        // "disable" at the very start would be found too.
        EXPECT_FALSE(contains("\n" + log, "\ndisable ")) << log;
    }
}

// revert of an item whose folder can't be read keeps its record and ends incomplete; the list says what
// it couldn't read.
TEST_F(BackgroundCommand, AnUnreadableFolderIsToldAndKeepsTheRecord) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    ASSERT_EQ(mac.hushmark({"background", "off", "com.example.sync", "--yes"}).status, 0);
    const fs::path folder = hushmark::platform::home(mac.root()) / "Library/LaunchAgents";
    // Messages show the path as it is on the Mac, so the simulated root is cut off and the leading
    // slash put back.
    const std::string unreadable =
        "/" + folder.lexically_relative(mac.root()).string() + " can't be read (permission denied)";
    // Both commands run while the folder is locked, and it is opened again before the checks, so a
    // failing check can't leave a folder behind that can't be cleaned up.
    fs::permissions(folder, fs::perms::none);
    Outcome reverted = mac.hushmark({"revert"});
    Outcome listed = mac.hushmark({"background"});
    fs::permissions(folder, fs::perms::owner_all);

    EXPECT_EQ(reverted.status, 1);
    EXPECT_TRUE(contains(reverted.out, "  ! com.example.sync is still off (" + unreadable + ")\n"))
        << reverted.out;
    // With its only item not undone, revert must print no check mark at all.
    EXPECT_FALSE(contains(reverted.out, check));
    EXPECT_TRUE(off(gui + "/com.example.sync"));
    // The record's key says "gui" without the user ID, unlike the launchd target checked above.
    EXPECT_TRUE(contains(journal(), "\"background:gui/com.example.sync\""));

    EXPECT_EQ(listed.status, 0);
    // The unreadable folder's line stands between the table and the advice. The list still ends
    // with status 0, since the readable folders were listed, while revert failed because it
    // couldn't do its job.
    EXPECT_TRUE(contains(
        listed.out, row("com.example.olddaemon", "olddaemon", "on", "helper", "  (all users)  (left over)") +
                        "\n! " + unreadable + "\nTurning off a helper"))
        << listed.out;
    // The item lives in the locked folder, so it is missing from the table. The line about the
    // folder is what keeps that from looking like a removal.
    EXPECT_FALSE(contains(listed.out, "com.example.sync"));
}

// After its app and property list were removed, revert enables the service again and drops the record.
TEST_F(BackgroundCommand, RevertAfterTheAppWasRemovedClearsLaunchdsOverride) {
    ASSERT_EQ(mac.hushmark({"background", "off", "com.example.sync", "--yes"}).status, 0);
    // With both the app and its property list gone, a scan can't find the item any more, so its
    // label and domain have to come from the record.
    fs::remove_all(mac.root() / "Applications/Example.app");
    fs::remove(hushmark::platform::home(mac.root()) / "Library/LaunchAgents/com.example.sync.plist");
    Outcome reverted = mac.hushmark({"revert"});
    EXPECT_EQ(reverted.status, 0) << reverted.out;
    // The override is cleared silently: the output has no line about the missing property list,
    // just the general result.
    EXPECT_EQ(reverted.out, header + check + " Settings changed outside the profile are back as they were\n");
    EXPECT_FALSE(off(gui + "/com.example.sync"));
    EXPECT_FALSE(contains(journal(), "com.example.sync"));
}
