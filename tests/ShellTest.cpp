#include "core/Shell.hpp"

#include "Roads.hpp"
#include "Run.hpp"
#include "core/CommandLineTool.hpp"
#include "core/Engine.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace hushmark;

TEST(ShellRun, LaunchFailuresAreAStatusNotAnError) {
    testing_support::TempFolder folder("run");
    const fs::path plain = folder.path() / "not-a-program";
    // Mode 0644 has no execute bit at all, so starting the file is refused even for root.
    platform::writeFileAtomically(plain, "data", 0644);
    const std::pair<fs::path, const char*> table[] = {
        {folder.path() / "missing", "No such file or directory"},
        {plain, "Permission denied"},
    };
    for (const auto& [path, reason] : table) {
        auto result = Shell::run(path.string(), {});
        // Status -1 can't be mistaken for an exit status, which lies between 0 and 255.
        EXPECT_EQ(result.status, -1);
        EXPECT_EQ(result.output, "couldn't start " + path.string() + ": " + reason);
    }
    // A program of the Mac is named by its macOS path.
    platform::useMac(folder.path());
    // platform::path() leads into the temporary folder, where no xcrun was made. The message must
    // leave that folder's prefix out.
    EXPECT_EQ(Shell::run(platform::path("/usr/bin/xcrun").string(), {}).output,
              "couldn't start /usr/bin/xcrun: No such file or directory");
    platform::useMac(std::nullopt);
}

TEST(ShellRun, OutputArrivesThroughOnePipe) {
    // printf turns \377 into the byte 0xFF, which is never valid in UTF-8. It comes back as the
    // replacement character, the three bytes EF BF BD, so the output is valid text whatever the
    // child wrote.
    auto result = Shell::run("/bin/sh", {"-c", "echo out; echo err >&2; printf 'bad \\377 byte'; exit 7"});
    EXPECT_EQ(result.status, 7);
    EXPECT_EQ(result.output, "out\nerr\nbad \xEF\xBF\xBD byte");

    auto errOnly = Shell::run("/bin/sh", {"-c", "echo only on stderr >&2"});
    EXPECT_EQ(errOnly.output, "only on stderr\n");

    // The word "sh" after the script becomes $0, so the three words behind it are "$@". printf
    // repeats its format for each of them, and the bars show where one word ends.
    auto words = Shell::run("/bin/sh", {"-c", "printf '%s|' \"$@\"", "sh", "a b", "$(x)", "'"});
    EXPECT_EQ(words.output, "a b|$(x)|'|") << "arguments are words, no shell sees them";
}

TEST(ShellRun, AChildFillingThePipeDoesNotBlock) {
    // One mebibyte is more than a pipe holds by default. If run() waited for the child's end
    // before reading, the child would wait for room in the pipe and neither would go on.
    auto result = Shell::run("/bin/sh", {"-c", "yes 0123456789abcdef | head -c 1048576 >&2"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.size(), 1048576u);
}

TEST(ShellRun, WaitsForItsOwnChildOnly) {
    const pid_t other = ::fork();
    // _exit ends the copy at once; a normal exit would run the test program's own cleanup a second
    // time.
    if (other == 0) _exit(5);
    ::usleep(50'000); // the other child has ended and waits to be collected
    EXPECT_EQ(Shell::run("/bin/sh", {"-c", "exit 0"}).status, 0);
    int status = 0;
    // Had run() waited for just any child, it would have taken this one's status, and waitpid
    // would return -1 here.
    ASSERT_EQ(::waitpid(other, &status, 0), other) << "run() collected a child it didn't start";
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

// Standard input is fed while the output is read, so neither fills its pipe and waits on the other; a
// child that reads none of it ends the feeding, not this process.
TEST(ShellRun, InputIsFedWhileTheOutputIsRead) {
    // Four mebibytes overfill the pipes in both directions. The three-byte check mark makes it
    // likely that a read ends within a character, which must still come back whole.
    std::string input;
    while (input.size() < (4u << 20)) input += "line of input \xE2\x9C\x93\n";
    // cat ends when its input ends, so run() also has to close its end of the pipe once all is
    // written, or this never returns.
    auto echoed = Shell::run("/bin/sh", {"-c", "cat; echo done >&2"}, input);
    EXPECT_EQ(echoed.status, 0);
    EXPECT_EQ(echoed.output, input + "done\n");

    // The child closes its standard input before reading. Writing to such a pipe raises SIGPIPE,
    // which by default would kill the test process. Status and output must still be the child's.
    auto unread = Shell::run("/bin/sh", {"-c", "exec 0<&-; echo quits; exit 3"}, input);
    EXPECT_EQ(unread.status, 3);
    EXPECT_EQ(unread.output, "quits\n");
    // Empty input is an input that ends at once, so wc counts 0 bytes and doesn't wait.
    EXPECT_EQ(Shell::run("/bin/sh", {"-c", "wc -c"}, "").output, "0\n");
}

TEST(ShellScript, EveryLineRunsAndAnyFailureFails) {
    // Each line runs in a subshell of its own, so an exit in it ends that line alone. A failure
    // sets rc to 1 and nothing sets it back: "exit 3" followed by an echo still prints and gives
    // status 1, not 3.
    EXPECT_EQ(Shell::adminScript({"false", "echo second"}),
              "rc=0; ( false ) || rc=1; ( echo second ) || rc=1; exit $rc");
    struct Case {
        std::vector<std::string> lines;
        int status;
        const char* output;
    };
    const Case table[] = {
        {{"false", "echo second"}, 1, "second\n"},
        {{"exit 3", "echo after-exit"}, 1, "after-exit\n"},
        {{"true", "true"}, 0, ""},
    };
    for (const auto& c : table) {
        auto result = Shell::run("/bin/sh", {"-c", Shell::adminScript(c.lines)});
        EXPECT_EQ(result.status, c.status) << c.lines[0];
        EXPECT_EQ(result.output, c.output) << c.lines[0];
    }
}

TEST(ShellScript, ProblemLineOfAResult) {
    const std::string cancelled = "Cancelled, so nothing that needs your password changed.";
    struct Case {
        int status;
        const char* output;
        std::optional<std::string> problem;
    };
    // Status 0 means no problem, whatever was printed. Otherwise the text is trimmed, everything
    // up to the first "execution error: " is dropped, and a closing number goes when it stands in
    // brackets after a blank: "two (2)" becomes "two". "no blank(3)", "sign only (-)" and a number
    // in the middle stay as they are. A closing (-128) means that the user cancelled and replaces
    // the whole text.
    const Case table[] = {
        {0, "0:12: execution error: anything (1)", std::nullopt},
        {1, "0:167: execution error: User canceled. (-128)\n", cancelled},
        {1, "  whatever it said (-128)  \n", cancelled},
        {1, "0:301: execution error: /x isn't a link, so it was left alone (1)\n",
         "/x isn't a link, so it was left alone"},
        {1, "a execution error: b execution error: c (-5)", "b execution error: c"},
        {1, "\n sudo: a password is required \n", "sudo: a password is required"},
        {1, "failed (12) later", "failed (12) later"},
        {1, "no number ()", "no number ()"},
        {1, "no blank(3)", "no blank(3)"},
        {1, "sign only (-)", "sign only (-)"},
        {2, "two (2)", "two"},
    };
    for (const auto& c : table) EXPECT_EQ(Shell::problem({c.status, c.output}), c.problem) << c.output;
}

TEST(CommandLineTool, CommandsQuoteTheirPaths) {
    // The blank and the apostrophe in the target test the quoting: inside single quotes an
    // apostrophe is written '\'', which closes the quotes, adds an escaped one and opens them
    // again.
    const auto lines = CommandLineTool::commands("/Applications/Hush Mark's.app/Contents/MacOS/Hushmark",
                                                 "/usr/local/bin/hushmark");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "true") << "the folder is there";
    // The command enters the folder and compares its real path with the one looked at before. From
    // then on it works on ./ names, so it stays in the folder it compared even if the path is
    // swapped later. A file or folder that isn't a link is refused. -n keeps ln from following an
    // old link that leads to a folder and putting the new one inside it.
    EXPECT_EQ(lines[1],
              "cd -P -- '/usr/local/bin' 2>/dev/null && [ \"$(pwd -P)\" = '/usr/local/bin' ] || { echo "
              "'/usr/local/bin changed after it was looked at, so it was left alone' >&2; exit 1; }; "
              "if [ -e ./'hushmark' ] && [ ! -L ./'hushmark' ]; then echo "
              "'/usr/local/bin/hushmark isn'\\''t a link, so it was left alone' >&2; exit 1; fi; "
              "ln -sfn -- '/Applications/Hush Mark'\\''s.app/Contents/MacOS/Hushmark' ./'hushmark'");
}

// Shell::admin on a simulated Mac, with the seams set for one of its three roads.
class ShellAdmin : public ::testing::Test {
protected:
    enum class Road { root, dialog, sudo };
    static constexpr Road roads[] = {Road::root, Road::dialog, Road::sudo};

    void SetUp() override { platform::useMac(mac.root()); }
    // Shell::inApp is reset too, as one test sets it and the dialog road would otherwise stick for
    // the tests that follow.
    void TearDown() override {
        platform::useMac(std::nullopt);
        Shell::userID.replace(savedUserID);
        Shell::terminalInput.replace(savedTerminal);
        Shell::inApp = false;
    }

    void take(Road road) {
        // User ID 0 gives the root road. For any other user the terminal decides: sudo when there
        // is one to type the password into, else the dialog.
        Shell::userID.replace([road] { return road == Road::root ? 0u : 501u; });
        Shell::terminalInput.replace([road] { return road == Road::sudo; });
    }

    fs::path record(const char* name) const { return mac.root() / ".macsim" / name; }

    // The road the last runs took, told by what the stand-ins recorded; the records are cleared.
    Road taken() {
        // The root road leaves no record, so Road::root is also the answer when nothing was run at
        // all. The records are removed so that the next call tells about its own run.
        const bool dialog = fs::exists(record("dialog-prompt"));
        const bool sudo = fs::exists(record("sudo.log"));
        fs::remove(record("dialog-prompt"));
        fs::remove(record("sudo.log"));
        EXPECT_FALSE(dialog && sudo);
        return dialog ? Road::dialog : sudo ? Road::sudo : Road::root;
    }

    static std::string name(Road road) {
        return road == Road::root ? "root" : road == Road::dialog ? "dialog" : "sudo";
    }

    testing_support::SimulatedMac mac;
    testing_support::TempFolder folder{"admin"};
    // These initialisers already swap the functions while the fixture is built and keep the old
    // ones for TearDown. A test that never calls take() therefore runs as an ordinary user without
    // a terminal.
    Replaceable<std::uint32_t()>::Function savedUserID = Shell::userID.replace([] { return 501u; });
    Replaceable<bool()>::Function savedTerminal = Shell::terminalInput.replace([] { return false; });
};

TEST_F(ShellAdmin, EachRoadRunsTheScriptAndFailuresReadTheSame) {
    const fs::path marker = folder.path() / "ran";
    for (Road road : roads) {
        take(road);
        auto result = Shell::admin({"echo first", "touch " + Shell::quote(marker.string())}, "Why");
        EXPECT_EQ(result.status, 0) << name(road) << ": " << result.output;
        EXPECT_NE(result.output.find("first"), std::string::npos) << name(road);
        EXPECT_TRUE(fs::exists(marker)) << name(road);
        EXPECT_EQ(taken(), road);
        fs::remove(marker);

        // The line that succeeds after the failing one must not hide the failure. The roads wrap
        // errors differently, so the test asks for a status other than 0 and compares the text
        // after problem() has taken the wrapping off.
        auto failed = Shell::admin({"echo it broke >&2; exit 4", "true"}, "Why");
        EXPECT_NE(failed.status, 0) << name(road);
        EXPECT_EQ(Shell::problem(failed), "it broke") << name(road) << ": " << failed.output;
        EXPECT_EQ(taken(), road);
    }
}

// The script goes to root's shell on standard input: no argument holds it, so none limits its size. Through
// the dialog, where do shell script hands its text to sh as one argument, a script longer than one goes in
// pieces into a folder only root can change, and the password is still asked once.
TEST_F(ShellAdmin, AScriptOfAnySizeRunsWithOnePassword) {
    const fs::path sh = platform::path("/bin/sh");
    const fs::path words = folder.path() / "sh words";
    fs::remove(sh);
    // The simulated Mac's sh becomes a wrapper that notes its arguments, one a line, and then
    // hands over to the machine's real shell. That makes it visible whether a script travelled as
    // an argument.
    ASSERT_EQ(platform::writeFileAtomically(sh,
                                            "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " +
                                                Shell::quote(words.string()) + "\nexec /bin/sh \"$@\"\n",
                                            0755),
              "");
    // Longer than one argument may be here, with quotes, backslashes and characters of several bytes.
    std::string piece;
    while (piece.size() < 70'000) piece += "it's \"\\\" \xC3\xA9\xE2\x9C\x93 $HOME `x` ";
    std::vector<std::string> lines;
    std::vector<fs::path> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(folder.path() / ("part " + std::to_string(i)));
        lines.push_back("printf '%s' " + Shell::quote(piece) + " > " + Shell::quote(files.back().string()));
    }
    // Three lines of at least 70,000 bytes each come to more than 210,000 before quoting. The
    // assertion keeps the test meaningful if the piece is ever made shorter.
    ASSERT_GT(Shell::adminScript(lines).size(), 200'000u);
    const auto dialogs = [this] {
        const auto log = platform::readFile(record("dialogs.log")).value_or("");
        fs::remove(record("dialogs.log"));
        return std::count(log.begin(), log.end(), '\n');
    };
    for (Road road : roads) {
        take(road);
        // The wrapper appends, so its record has to start empty for each road.
        fs::remove(words);
        auto result = Shell::admin(lines, "Why");
        EXPECT_EQ(result.status, 0) << name(road) << ": " << result.output.substr(0, 300);
        for (const auto& file : files) EXPECT_EQ(platform::readFile(file), piece) << name(road);
        EXPECT_EQ(dialogs(), road == Road::dialog ? 1 : 0) << name(road);
        EXPECT_TRUE(fs::is_empty(platform::path("/private/tmp"))) << name(road) << ": nothing is left";
        if (road != Road::dialog) {
            // With -s the shell reads its commands from standard input. The exact match also means
            // that the simulated sh was started once, with that single argument.
            EXPECT_EQ(platform::readFile(words), "-s\n") << name(road) << ": the script isn't an argument";
        }
        EXPECT_EQ(taken(), road);
        for (const auto& file : files) fs::remove(file);

        // The failing line stands between two long ones, so a run that stopped at the first
        // failure would leave the last file unwritten.
        auto failed = Shell::admin({lines[0], "echo it broke >&2; exit 4", lines[1]}, "Why");
        EXPECT_EQ(Shell::problem(failed), "it broke") << name(road) << ": " << failed.output.substr(0, 300);
        EXPECT_EQ(platform::readFile(files[1]), piece) << name(road) << ": every line runs";
        EXPECT_EQ(dialogs(), road == Road::dialog ? 1 : 0) << name(road);
        // Called for its side effect: it clears the records, so the next road starts without them.
        taken();
    }

    ASSERT_EQ(mac.macsim({"dialog", "cancel"}).status, 0);
    take(Road::dialog);
    // The failed run just before wrote some of these files again. They must be gone first, or the
    // check below would find old ones.
    for (const auto& file : files) fs::remove(file);
    EXPECT_EQ(Shell::problem(Shell::admin(lines, "Why")),
              "Cancelled, so nothing that needs your password changed.");
    for (const auto& file : files) EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::is_empty(platform::path("/private/tmp")));
}

TEST_F(ShellAdmin, TheWindowApplicationAlwaysAsksThroughTheDialog) {
    take(Road::sudo);
    // The terminal is there and would lead to sudo, yet inApp comes first.
    Shell::inApp = true;
    EXPECT_EQ(Shell::admin({"true"}, "Why").status, 0);
    EXPECT_EQ(taken(), Road::dialog);
}

TEST_F(ShellAdmin, NoLinesRunNothing) {
    for (Road road : roads) {
        take(road);
        auto result = Shell::admin({}, "Why");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(taken(), Road::root) << name(road) << ": no stand-in was asked";
    }
}

TEST_F(ShellAdmin, ACancelledDialogChangesNothing) {
    ASSERT_EQ(
        testing_support::run(testing_support::macsim(), {"dialog", mac.root().string(), "cancel"}).status, 0);
    take(Road::dialog);
    const fs::path marker = folder.path() / "ran";
    auto result = Shell::admin({"touch " + Shell::quote(marker.string())}, "Why");
    // A cancelled dialog gives status 1 and a text that ends in (-128), the code by which
    // problem() recognises it. The touch in the script must never have run.
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(
        platform::trimSpacesAndNewlines(result.output).ends_with("execution error: User canceled. (-128)"))
        << result.output;
    EXPECT_EQ(Shell::problem(result), "Cancelled, so nothing that needs your password changed.");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ShellAdmin, PromptQuotesBecomeApostrophesAndBackslashesStay) {
    take(Road::dialog);
    // Read without the C++ escapes, the prompt has a lone backslash and later a backslash with a
    // quotation mark behind it. Only the mark changes there, so \" becomes \'.
    const std::string prompt = "Hushmark needs \"your\" password \\ to go on \\\" really";
    EXPECT_EQ(Shell::admin({"true"}, prompt).status, 0);
    EXPECT_EQ(platform::readFile(record("dialog-prompt")),
              "Hushmark needs 'your' password \\ to go on \\' really");
}

TEST_F(ShellAdmin, HostileWordsStayOneLiteralWord) {
    // Plain paths, so that a word that broke out of its quotes would really leave these traces.
    const std::string marker = (folder.path() / "marker").string();
    const fs::path victim = folder.path() / "victim";
    // The words try a closing quote, command substitution in both forms, a semicolon, a newline,
    // backslashes and a variable. The empty word must still count as one argument.
    const std::string words[] = {
        "it's",
        "'; touch " + marker + "; '",
        "$(touch " + marker + ")",
        "`touch " + marker + "`",
        "x; rm -rf " + victim.string(),
        "line\ntouch " + marker,
        "\" \\\" \\\\\" $HOME \\n \\",
        "'\\''",
        "",
    };
    // The file's own name has an apostrophe, so the target of the redirection depends on quoting
    // as well.
    const fs::path out = folder.path() / "it's out";
    for (Road road : roads) {
        take(road);
        for (const auto& word : words) {
            // The folder is still there from the round before; create_directory accepts that and
            // returns false.
            fs::create_directory(victim);
            auto result = Shell::admin(
                {"printf '%s' " + Shell::quote(word) + " > " + Shell::quote(out.string())}, "Why");
            EXPECT_EQ(result.status, 0) << name(road) << ": " << word << ": " << result.output;
            // printf '%s' adds no newline, so the file must equal the word byte for byte.
            EXPECT_EQ(platform::readFile(out), word) << name(road);
            EXPECT_FALSE(fs::exists(marker)) << name(road) << ": " << word;
            EXPECT_TRUE(fs::exists(victim)) << name(road) << ": " << word;
        }
    }
}

TEST_F(ShellAdmin, TheCommandLinkIsMadeReplacedAndNeverForcedOverAFile) {
    const std::string target = "/Applications/Hush Mark's.app/Contents/MacOS/Hush \"mark\" \\ $(x)";
    for (Road road : roads) {
        take(road);
        // This folder doesn't exist yet, so the first run has to make it before it can link.
        const fs::path bin = folder.path() / (name(road) + " it's bin");
        const fs::path link = bin / "hushmark";

        auto made = Shell::admin(CommandLineTool::commands(target, link.string()), "Why");
        EXPECT_EQ(made.status, 0) << name(road) << ": " << made.output;
        EXPECT_EQ(fs::read_symlink(link), target) << name(road);

        fs::remove(link);
        // The old link leads nowhere. A test for existence alone would call the place free, and a
        // plain ln would fail on it, so this proves that a dangling link is replaced.
        fs::create_symlink("/nowhere/old", link);
        auto replaced = Shell::admin(CommandLineTool::commands(target, link.string()), "Why");
        EXPECT_EQ(replaced.status, 0) << name(road) << ": " << replaced.output;
        EXPECT_EQ(fs::read_symlink(link), target) << name(road);

        const fs::path file = bin / "other";
        const fs::path folderThere = bin / "folder";
        platform::writeFileAtomically(file, "keep");
        fs::create_directory(folderThere);
        // Within this loop the name taken hides the fixture's method of that name.
        for (const fs::path& taken : {file, folderThere}) {
            auto refused = Shell::admin(CommandLineTool::commands(target, taken.string()), "Why");
            EXPECT_NE(refused.status, 0) << name(road);
            EXPECT_EQ(Shell::problem(refused), taken.string() + " isn't a link, so it was left alone")
                << name(road) << ": " << refused.output;
        }
        EXPECT_EQ(platform::readFile(file), "keep") << name(road);
        EXPECT_TRUE(fs::is_empty(folderThere)) << name(road);
        // ln given an existing folder as its destination would put the link inside it, under the
        // last part of the target. That is the name looked for here.
        EXPECT_FALSE(fs::is_symlink(folderThere / "Hush \"mark\" \\ $(x)")) << name(road);
    }
    // On the Mac, the refusal names the link by its macOS path.
    const fs::path link = platform::path("/usr/local/bin/hushmark");
    // The real file lies under the simulated Mac's root, and the message must not show that root.
    fs::create_directories(link.parent_path());
    platform::writeFileAtomically(link, "keep");
    EXPECT_EQ(Shell::problem(Shell::admin(CommandLineTool::commands(target, link.string()), "Why")),
              "/usr/local/bin/hushmark isn't a link, so it was left alone");
}

// While the password is asked for, another program of the user swaps a folder of the link's way for a
// link to one of root's: nothing is made or linked there, and the line says which folder changed.
TEST_F(ShellAdmin, AFolderSwappedForALinkWhileThePasswordIsAskedForGetsNoLink) {
    const std::string target = "/Applications/Hushmark.app/Contents/MacOS/Hushmark";
    const fs::path link = platform::path("/usr/local/bin/hushmark");
    const fs::path daemons = platform::path("/Library/LaunchDaemons");
    const fs::path local = platform::path("/usr/local");
    struct Case {
        fs::path swapped;
        bool folderThere;
        std::vector<std::string> lines;
    };
    const Case table[] = {
        {link.parent_path(), true, {"/usr/local/bin changed after it was looked at, so it was left alone"}},
        // The link's folder is made first, in a folder that must still be the one looked at.
        {local,
         false,
         {"/usr/local changed after it was looked at, so it was left alone",
          "/usr/local/bin changed after it was looked at, so it was left alone"}},
    };
    for (const auto& c : table) {
        for (Road road : roads) {
            take(road);
            // Without the folder, commands() has to produce a real first step that makes it, which
            // is the step the second case is about.
            if (!c.folderThere) fs::remove_all(link.parent_path());
            // The commands are built before the swap is prepared, because they carry the paths as
            // they were when looked at. Built afterwards, they would describe the swapped folder
            // and notice nothing.
            const auto lines = CommandLineTool::commands(target, link.string());
            testing_support::swapBeforeRootRuns(mac.root(), c.swapped, daemons);
            const auto result = Shell::admin(lines, "Why");
            EXPECT_EQ(result.status, 1) << name(road);
            // A refused first step doesn't stop the second, so swapping /usr/local gives two
            // lines: the folder isn't made, and then the link isn't either.
            EXPECT_EQ(Shell::problemLines(result), c.lines) << name(road) << ": " << result.output;
            EXPECT_TRUE(fs::is_empty(daemons)) << name(road);
            // Undoes the swap for the next road: remove() takes away the link itself and not what
            // it leads to, and the real folder gets its name back.
            fs::remove(c.swapped);
            fs::rename(c.swapped.string() + ".real", c.swapped);
            taken();
        }
    }
}

// A folder of the way that is the user's own link when it is looked at is followed to its real folder.
TEST_F(ShellAdmin, AFolderOfTheWayThatWasALinkWhenLookedAtLeadsToItsRealFolder) {
    const std::string target = "/Applications/Hushmark.app/Contents/MacOS/Hushmark";
    for (Road road : roads) {
        take(road);
        const fs::path real = folder.path() / (name(road) + " real bin");
        const fs::path bin = folder.path() / (name(road) + " bin");
        fs::create_directory(real);
        fs::create_directory_symlink(real, bin);
        // The path goes through the user's link, but the command compares with pwd -P, which has
        // links resolved. commands() must therefore have resolved the folder already, or an
        // unchanged one would be refused.
        const auto made = Shell::admin(CommandLineTool::commands(target, (bin / "hushmark").string()), "Why");
        EXPECT_EQ(made.status, 0) << name(road) << ": " << made.output;
        EXPECT_EQ(fs::read_symlink(real / "hushmark"), target) << name(road);
    }
}

TEST_F(ShellAdmin, RestartRunsKillallOncePerName) {
    Shell::restart({"Finder", "Finder", "Dock"});
    auto log = platform::readFile(record("killall.log"));
    ASSERT_TRUE(log);
    // The log ends in a newline, so splitting gives an empty last part, which sorting moves to the
    // front. Sorting also leaves open in which order the names were restarted.
    auto names = platform::split(*log, '\n');
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"", "Dock", "Finder"}));
}

TEST_F(ShellAdmin, EngineLaunchctlRunsTheMacsLaunchctl) {
    // Engine::uid() is the real user ID. The replaced Shell::userID, 501 in this fixture, must not
    // reach it, as launchctl's targets are built from it.
    EXPECT_EQ(Engine::uid(), ::getuid());
    const std::string target = "gui/" + std::to_string(Engine::uid()) + "/com.example.none";
    auto result = Engine::launchctl({"print", target});
    EXPECT_EQ(result.status, 113);
    EXPECT_EQ(result.output, "Could not find service \"com.example.none\" in domain for user gui: " +
                                 std::to_string(Engine::uid()) + "\n");
    EXPECT_EQ(platform::readFile(record("launchctl.log")), "print " + target + "\n");
}

TEST(EngineLaunchctl, ReplacingItWhileItRunsIsSafe) {
    platform::useMac(std::nullopt);
    // The tag comes back as the status and the first argument as the output, so a result shows
    // which function made it and whether its arguments arrived whole.
    auto fake = [](int tag) {
        return [tag](const std::vector<std::string>& arguments) {
            return Shell::Result{tag, arguments.empty() ? "" : arguments.front()};
        };
    };
    auto saved = Engine::launchctl.replace(fake(1));
    std::atomic<bool> stop{false};
    std::thread caller([&] {
        while (!stop) {
            auto result = Engine::launchctl({"print"});
            // The thread calls while the function is being replaced. It may meet the old or the
            // new one, but nothing in between.
            EXPECT_TRUE(result.status == 1 || result.status == 2);
            EXPECT_EQ(result.output, "print");
        }
    });
    // The tags alternate between 1 and 2, so each pass really puts a different function in place.
    for (int i = 0; i < 2000; ++i) Engine::launchctl.replace(fake(1 + i % 2));
    stop = true;
    // The thread must have ended before the saved function returns, since that one gives -1 here
    // and the thread's check allows 1 or 2.
    caller.join();
    Engine::launchctl.replace(saved);
    EXPECT_EQ(Engine::launchctl({}).status, -1) << "the default is back: there is no Mac to run";
}
