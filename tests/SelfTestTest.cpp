/*
 * Exercises the self-test from two sides: in process, where a Runner writes into a string stream
 * and the exact text is compared, and as a child process on a simulated Mac, where status, output
 * and leftovers are examined. Some tests pass a faulty operation into a family of checks and
 * expect FAIL, which shows that the check really guards its promise. TMPDIR, the journal folder,
 * the simulated Mac, the Music app and the launchctl runner are state of the whole process. A test
 * that changes one of them has to reset it at its end, or the tests after it start from the wrong
 * place.
 */
#include "selftest/SelfTest.hpp"

#include "Run.hpp"
#include "core/Engine.hpp"
#include "core/MusicLaunch.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "selftest/Families.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace hushmark;
namespace fs = std::filesystem;

namespace {

// The check messages of a run, in order, without their pass or FAIL word.
std::vector<std::string> messages(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    // Both words take five characters with their blank, so "pass first holds" becomes "first
    // holds". The closing count is left out, and so is a coloured line, because it starts with an
    // escape code.
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("pass ") || line.starts_with("FAIL ")) lines.push_back(line.substr(5));
    return lines;
}

// Every check of a run, one message a line, in the order the run takes them.
std::vector<std::string> fixtureLines(const std::string& name) {
    std::ifstream in(fs::path(HUSHMARK_FIXTURES) / name);
    // A missing fixture doesn't stop the function: the expectation names the file, the list comes
    // back empty, and the caller's comparison fails as well.
    EXPECT_TRUE(in) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// TMPDIR pointed at a folder of the test's own while it lives.
class InTemporaryFolder {
public:
    InTemporaryFolder() { ::setenv("TMPDIR", folder.path().c_str(), 1); }
    // The variable is dropped, not set back to an earlier value, so one of these must not be
    // nested in another.
    ~InTemporaryFolder() { ::unsetenv("TMPDIR"); }
    const fs::path& path() const { return folder.path(); }

private:
    // A member is built before the constructor's body runs, so the path exists by the time TMPDIR
    // is pointed at it.
    testing_support::TempFolder folder{"selftest-run"};
};

} // namespace

TEST(SelfTest, OneFailingCheckIsCountedAndTheRunGoesOn) {
    std::ostringstream out;
    selftest::Runner runner(out, false);
    // A family is a plain callable that gets the runner. The failure sits in the first one, so the
    // third line proves that neither the rest of the run nor the count is lost.
    const std::vector<selftest::Family> families{
        [](selftest::Runner& r) {
            r.check(true, "first holds");
            r.check(false, "second fails");
        },
        [](selftest::Runner& r) { r.check(true, "later family still runs"); },
    };
    EXPECT_FALSE(selftest::run(runner, families));
    EXPECT_EQ(out.str(), "pass first holds\nFAIL second fails\npass later family still runs\n1 failed\n");
}

// The blank after pass or FAIL belongs to the coloured stretch and the message stays plain, while
// the closing line is coloured as a whole. Code 32 is green, 31 is red and 0 resets.
TEST(SelfTest, ColouredWordsAndClosingLine) {
    std::ostringstream out;
    selftest::Runner runner(out, true);
    EXPECT_TRUE(selftest::run(runner, {[](selftest::Runner& r) { r.check(true, "holds"); }}));
    EXPECT_EQ(out.str(), "\x1b[32mpass \x1b[0mholds\n\x1b[32mall checks passed\x1b[0m\n");

    std::ostringstream failed;
    selftest::Runner failing(failed, true);
    EXPECT_FALSE(selftest::run(failing, {[](selftest::Runner& r) { r.check(false, "fails"); }}));
    EXPECT_EQ(failed.str(), "\x1b[31mFAIL \x1b[0mfails\n\x1b[31m1 failed\x1b[0m\n");
}

TEST(SelfTest, AThrowingFamilyEndsWithOneErrorLine) {
    std::ostringstream out;
    selftest::Runner runner(out, false);
    selftest::run(runner, {[](selftest::Runner& r) {
                      // guarded() catches what its body throws and puts its own prefix before the
                      // exception's text. Checks already printed stay, the exception counts as one
                      // failure, and the family goes on after the call.
                      r.guarded("the profile builds: ", [&] {
                          r.check(true, "before");
                          throw std::runtime_error("writer failed");
                      });
                      r.check(true, "next family part");
                  }});
    EXPECT_EQ(out.str(),
              "pass before\nFAIL the profile builds: writer failed\npass next family part\n1 failed\n");
}

TEST(SelfTest, TemporaryItemsAreRemovedEvenWithoutPermissions) {
    testing_support::TempFolder tmp("runner");
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    std::ostringstream out;
    selftest::Runner runner(out, false);
    // temporaryPath() hands out names and creates nothing. The export file is never made in this
    // test, so finish() must also cope with an item that isn't there.
    runner.lockedFolder = runner.temporaryPath("locked");
    runner.cliFolder = runner.temporaryPath("cli");
    runner.exportPath = runner.temporaryPath("export-selftest", ".mobileconfig");
    // A subfolder here and another in the locked folder mean that removing an empty directory
    // isn't enough.
    std::filesystem::create_directories(*runner.cliFolder / "bin");
    std::filesystem::create_directory(*runner.lockedFolder);
    std::filesystem::create_directory(*runner.lockedFolder / "inside");
    // Without permissions an ordinary user can neither list the folder nor remove what is inside,
    // so the permissions have to come back before the removal.
    std::filesystem::permissions(*runner.lockedFolder, std::filesystem::perms::none);
    EXPECT_EQ(runner.lockedFolder->filename().string().size(), std::string("hushmark-locked-").size() + 36);
    EXPECT_TRUE(runner.finish());
    ::unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(SelfTest, AMissingTemporaryFolderNeverEndsTheRun) {
    testing_support::TempFolder tmp("runner");
    // This folder is never created. std::filesystem::temp_directory_path() throws when TMPDIR
    // names no directory, and a run that ended there would report nothing, so the path must be
    // built regardless.
    const std::filesystem::path gone = tmp.path() / "gone";
    ::setenv("TMPDIR", gone.c_str(), 1);
    std::ostringstream out;
    selftest::Runner runner(out, false);
    std::filesystem::path locked;
    EXPECT_NO_THROW(locked = runner.temporaryPath("locked"));
    ::unsetenv("TMPDIR");
    EXPECT_EQ(locked.parent_path(), gone);
}

TEST(SelfTest, RunsOnASimulatedMac) {
    testing_support::SimulatedMac mac;
    testing_support::TempFolder tmp("selftest-tmp");
    testing_support::RunOptions inTmp;
    // TMPDIR is set for the child alone; this process keeps its own environment.
    inTmp.env["TMPDIR"] = tmp.path().string();
    auto plain = mac.hushmark({"selftest"}, inTmp);
    // The superuser looks into a folder without permissions: that one check fails, as it must.
    const bool root = ::geteuid() == 0;
    const std::string rootsFailure = "FAIL a path Hushmark can't look into doesn't count as missing\n";
    EXPECT_EQ(plain.status, root ? 1 : 0) << plain.out;
    // Every check, in its place: a lost, added or moved check shows here. The superuser can't make the
    // journal that can't be moved aside, so that check is not run.
    auto expected = fixtureLines("selftest-checks.txt");
    // The count is pinned apart from the comparison below, so shortening the fixture and the run
    // together still shows. A check that is added needs both the new line in the fixture and a new
    // number here.
    EXPECT_EQ(expected.size(), 119u);
    if (root)
        std::erase(expected, "a journal that can't be moved aside is never overwritten and blocks changes");
    // messages() drops the verdicts, so this compares which checks ran and in what order. Whether
    // they held is asked further down.
    EXPECT_EQ(messages(plain.out), expected);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "temporary items are gone";
    // The warnings the bad test journals provoke are the checks' own business: nothing reaches the user.
    EXPECT_EQ(plain.err, "");
    // The user's own journal is never touched.
    EXPECT_FALSE(
        std::filesystem::exists(platform::home(mac.root()) / "Library/Application Support/Hushmark"));
    if (root) {
        // For root the first FAIL must be the expected line, and the search from one character
        // further on must find no second.
        const size_t failed = plain.out.find("FAIL");
        EXPECT_EQ(plain.out.substr(failed, rootsFailure.size()), rootsFailure) << plain.out;
        EXPECT_EQ(plain.out.find("FAIL", failed + 1), std::string::npos) << plain.out;
        EXPECT_TRUE(plain.out.ends_with("1 failed\n"));
    } else {
        EXPECT_NE(plain.out.find("pass a path Hushmark can't look into doesn't count as missing\n"),
                  std::string::npos);
        EXPECT_EQ(plain.out.find("FAIL"), std::string::npos) << plain.out;
        EXPECT_TRUE(plain.out.ends_with("all checks passed\n"));
    }

    testing_support::RunOptions noColor;
    // Both variables are set on purpose: NO_COLOR has to win over CLICOLOR_FORCE.
    noColor.env["NO_COLOR"] = "1";
    noColor.env["CLICOLOR_FORCE"] = "1";
    auto none = mac.hushmark({"selftest"}, noColor);
    EXPECT_EQ((none.out + none.err).find('\x1b'), std::string::npos);

    testing_support::RunOptions forced;
    // The output is captured and not a terminal, so colour appears here because it is forced.
    forced.env["CLICOLOR_FORCE"] = "1";
    auto coloured = mac.hushmark({"selftest"}, forced);
    EXPECT_EQ(coloured.status, root ? 1 : 0) << coloured.out;
    EXPECT_NE(coloured.out.find("\x1b[32mpass \x1b[0moff removes every model set this macOS has\n"),
              std::string::npos);
    EXPECT_TRUE(
        coloured.out.ends_with(root ? "\x1b[31m1 failed\x1b[0m\n" : "\x1b[32mall checks passed\x1b[0m\n"));
}

// Sequences that end in m go, with one number, several or none. The erase code ending in K is no
// colour and stays, and so does a sequence cut off at the end of the text, which must not be read
// past.
TEST(SelfTest, ColourCodesAreStrippedFromChildOutput) {
    EXPECT_EQ(selftest::withoutColor("\x1b[31merror: \x1b[0mx \x1b[1;32mok\x1b[m \x1b[Kend\x1b["),
              "error: x ok \x1b[Kend\x1b[");
}

TEST(SelfTest, TheJournalFolderIsPutBackAndTheBlockedStateCleared) {
    testing_support::TempFolder tmp("runner");
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    // The folder is a name that is never created, so the temporary folder can still be empty at
    // the end. It gives the function a value to return to that differs from the default.
    const std::filesystem::path own = tmp.path() / "own journal folder";
    Engine::setFolder(own);
    std::ostringstream out;
    selftest::Runner runner(out, false);
    std::filesystem::path during;
    selftest::inTestJournalFolder(runner, [&](selftest::Runner& r) {
        during = Engine::folder();
        r.check(std::filesystem::is_directory(during), "the test folder is there");
        // The family leaves the blocked state behind. If it outlived the function, later journal
        // work in this process would still be refused.
        Engine::setJournalBlocked("blocked by the family");
    });
    EXPECT_EQ(out.str(), "pass the test folder is there\n");
    EXPECT_EQ(during.parent_path(), tmp.path());
    EXPECT_TRUE(during.filename().string().starts_with("hushmark-selftest-"));
    EXPECT_EQ(Engine::folder(), own);
    EXPECT_FALSE(Engine::journalBlocked());
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
    Engine::setFolder(std::nullopt);
    ::unsetenv("TMPDIR");
}

TEST(SelfTest, WarningsOfAQuietCheckShowOnlyWhenItFails) {
    for (bool held : {true, false}) {
        std::ostringstream out;
        selftest::Runner runner(out, false);
        // The outer capture stands where the user's terminal would be: whatever checkQuietly()
        // lets through lands here.
        selftest::StandardErrorCapture outer;
        runner.checkQuietly(
            [&] {
                std::cerr << "warning: through the stream\n";
                // This write goes past std::cerr, so a capture that merely swapped the stream's
                // buffer would miss it. The 27 bytes are the text with its newline and without the
                // closing null.
                [[maybe_unused]] auto written = ::write(STDERR_FILENO, "warning: on the descriptor\n", 27);
                return held;
            },
            "a check");
        EXPECT_EQ(outer.release(), held ? "" : "warning: through the stream\nwarning: on the descriptor\n");
        EXPECT_EQ(out.str(), held ? "pass a check\n" : "FAIL a check\n");
    }
    // Outside a check a warning reaches standard error as ever.
    selftest::StandardErrorCapture outer;
    std::cerr << "warning: real\n";
    EXPECT_EQ(outer.release(), "warning: real\n");
}

// Checks that stood for their promise with a faulty operation handed in must fail.
TEST(SelfTest, JournalChecksFailWhenASaveIgnoresTheBlockedState) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into a read-only folder";
    InTemporaryFolder tmp;
    // The save operation is the one thing that varies between the runs. inTestJournalFolder()
    // wraps the family as in a real run, so the journal written here is the test folder's.
    const auto run = [](const selftest::JournalSave& save) {
        std::ostringstream out;
        selftest::Runner runner(out, false);
        selftest::inTestJournalFolder(runner, [&](selftest::Runner& r) { selftest::journalChecks(r, save); });
        return out.str();
    };
    const std::string first = "pass unreadable journals are each kept aside under their own name\n";
    const std::string second =
        "a journal that can't be moved aside is never overwritten and blocks changes\n";
    // An empty save stands for the regular one, with which both checks must hold.
    EXPECT_EQ(run({}), first + "pass " + second);
    // Written straight to the file, blocked or not.
    selftest::StandardErrorCapture quiet;
    // The replacement never asks whether the journal is blocked, so it overwrites the file that
    // had to stay. The first check doesn't depend on that and still passes.
    EXPECT_EQ(run([](const Engine::Journal& journal) {
                  platform::writeFileAtomically(Engine::journalURL(), journal.encode());
              }),
              first + "FAIL " + second);
    EXPECT_NE(quiet.release().find("warning: "), std::string::npos) << "a failing check tells the warnings";
    Engine::setFolder(std::nullopt);
}

TEST(SelfTest, TheUpdateWarningCheckFailsWhenTheProfileIsNotAsked) {
    testing_support::SimulatedMac mac;
    platform::useMac(mac.root());
    const auto last = [](const selftest::SlowedUpdate& slowed) {
        std::ostringstream out;
        selftest::Runner runner(out, false);
        selftest::pendingUpdateChecks(runner, slowed);
        // Cuts out the last line. In "pass a\nFAIL b\n", 14 characters long, the search starts at
        // 12, ahead of the final newline, finds the one at 6 and keeps "FAIL b\n" from 7. With a
        // single line nothing is found, and npos + 1 is 0, so the whole text stays.
        return out.str().substr(out.str().rfind("\n", out.str().size() - 2) + 1);
    };
    EXPECT_EQ(last({}), "pass no update warning without the profile\n");
    // This one runs the lookup whatever the profile says, so it warns where no profile slows
    // anything.
    EXPECT_EQ(last([](const Profile::Installed&, const auto& lookup) { return lookup(); }),
              "FAIL no update warning without the profile\n");
    // The opposite fault: the lookup is never run, so a warning that is due stays away. The check
    // has to notice both directions.
    EXPECT_EQ(last([](const Profile::Installed&, const auto&) { return std::optional<std::string>(); }),
              "FAIL no update warning without the profile\n")
        << "an update that blocked downloads can slow is still told";
    platform::useMac(std::nullopt);
}

TEST(SelfTest, TheTrashNameCheckFailsWhenTakenNamesAreKept) {
    InTemporaryFolder tmp;
    const auto first = [](const selftest::FreeName& freeName) {
        std::ostringstream out;
        selftest::Runner runner(out, false);
        selftest::backgroundItemChecks(runner, freeName);
        // The family is called directly and not through selftest::run, so the runner's temporary
        // items are cleared by hand here.
        runner.finish();
        return out.str().substr(0, out.str().find('\n') + 1);
    };
    EXPECT_EQ(first({}), "pass trash names stay as they are when free\n");
    // Returns the wanted name even when it is taken, which the check must not accept.
    EXPECT_EQ(first([](const std::string& name, const std::string&) { return name; }),
              "FAIL trash names stay as they are when free\n");
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// The Music launch checks put the journal folder, the Music app and the launchctl runner back, also
// when the family is cut short.
TEST(SelfTest, TheMusicChecksPutBackWhatTheyReplace) {
    testing_support::SimulatedMac mac;
    platform::useMac(mac.root());
    InTemporaryFolder tmp;
    const fs::path own = tmp.path() / "own journal folder";
    const fs::path ownApp = tmp.path() / "Own Music.app";
    // replace() returns the runner it displaces, kept for the end. Status 42 and its text are a
    // marker: seeing them again after the family proves that this very runner is back.
    const auto saved = Engine::launchctl.replace([](const std::vector<std::string>&) {
        return Shell::Result{42, "the runner of before"};
    });
    // A plain file in the place of a folder. The second test folder lies below it and can't be
    // created, which cuts the family short.
    ASSERT_EQ(platform::writeFileAtomically(tmp.path() / "a file", "x"), "");

    for (const fs::path& testFolder :
         {tmp.path() / "hushmark-selftest-music", tmp.path() / "a file" / "below"}) {
        const bool cutShort = testFolder.parent_path().filename() == "a file";
        Engine::setFolder(own);
        MusicLaunch::setApp(ownApp);
        std::ostringstream out;
        selftest::Runner runner(out, false);
        // musicLaunchChecks() is called without inTestJournalFolder(), so the test sets the two
        // folders the runner would otherwise have been given.
        runner.testJournalFolder = testFolder;
        runner.savedJournalFolder = own;
        selftest::musicLaunchChecks(runner);

        const auto lines = messages(out.str());
        if (cutShort) {
            // Two checks come before the error, whose line carries the family's prefix and is the
            // one failure. ASSERT matters, as lines[2] is read next.
            ASSERT_EQ(lines.size(), 3u) << out.str();
            EXPECT_TRUE(lines[2].starts_with("Music launch lifecycle: ")) << lines[2];
            EXPECT_EQ(runner.failures(), 1);
        } else {
            EXPECT_EQ(lines.size(), 10u) << out.str();
            EXPECT_EQ(runner.failures(), 0) << out.str();
        }
        // These hold for both rounds: restoring must not depend on the family reaching its end.
        EXPECT_EQ(Engine::folder(), own);
        EXPECT_EQ(MusicLaunch::app(), ownApp);
        EXPECT_EQ(Engine::launchctl({"print-disabled"}).output, "the runner of before");
        EXPECT_FALSE(fs::exists(testFolder));
    }
    EXPECT_FALSE(fs::exists(own)) << "the user's journal folder is never written";
    Engine::launchctl.replace(saved);
    MusicLaunch::setApp(std::nullopt);
    Engine::setFolder(std::nullopt);
    platform::useMac(std::nullopt);
}
