#include "selftest/SelfTest.hpp"

#include "Run.hpp"
#include "core/Engine.hpp"
#include "platform/Paths.hpp"

#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace hushmark;

TEST(SelfTest, OneFailingCheckIsCountedAndTheRunGoesOn) {
    std::ostringstream out;
    selftest::Runner runner(out, false);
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
    runner.lockedFolder = runner.temporaryPath("locked");
    runner.cliFolder = runner.temporaryPath("cli");
    runner.exportPath = runner.temporaryPath("export-selftest", ".mobileconfig");
    std::filesystem::create_directories(*runner.cliFolder / "bin");
    std::filesystem::create_directory(*runner.lockedFolder);
    std::filesystem::create_directory(*runner.lockedFolder / "inside");
    std::filesystem::permissions(*runner.lockedFolder, std::filesystem::perms::none);
    EXPECT_EQ(runner.lockedFolder->filename().string().size(), std::string("hushmark-locked-").size() + 36);
    EXPECT_TRUE(runner.finish());
    ::unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(SelfTest, AMissingTemporaryFolderNeverEndsTheRun) {
    testing_support::TempFolder tmp("runner");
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
    inTmp.env["TMPDIR"] = tmp.path().string();
    auto plain = mac.hushmark({"selftest"}, inTmp);
    // The superuser looks into a folder without permissions: that one check fails, as it must.
    const bool root = ::geteuid() == 0;
    const std::string rootsFailure = "FAIL a path Hushmark can't look into doesn't count as missing\n";
    EXPECT_EQ(plain.status, root ? 1 : 0) << plain.out;
    for (const char* line : {
             "pass trash names stay as they are when free\n",
             "pass background items are named after what they run\n",
             "pass a background item is left over only when what it runs is gone\n",
             "pass a command run with -c is never judged left over, and options before a script are "
             "skipped\n",
             "pass macOS caches without the com.apple. prefix are left alone\n",
             "pass apps that share the sound library are found by bundle identifier\n",
             "pass helpers that aren't updaters carry a warning\n",
             "pass an unrelated mention of updates keeps the warning\n",
             "pass off removes every model set this macOS has\n",
             "pass an unknown command fails naming the typo instead of printing bare usage\n",
             "pass one failed administrator step doesn't skip the rest\n",
             "pass a step that exits doesn't stop the rest\n",
             "pass the command line tool links to the app, even from a path with spaces and quotes\n",
             "pass the command line tool never replaces a file that isn't a link\n",
             "pass administrator steps succeed together\n",
         })
        EXPECT_NE(plain.out.find(line), std::string::npos) << line;
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "temporary items are gone";
    EXPECT_NE(plain.out.find("pass stored values keep their types\n"
                             "pass commands are shown as defaults would take them\n"),
              std::string::npos);
    EXPECT_NE(plain.out.find("pass unreadable journals are each kept aside under their own name\n"),
              std::string::npos);
    // The two bad test journals moved aside are told on standard error, and nothing of them stays.
    size_t warnings = 0;
    const std::string kept =
        "could not be read, so it was kept as " + tmp.path().string() + "/hushmark-selftest-";
    for (size_t at = 0; (at = plain.err.find(kept, at)) != std::string::npos; ++at) ++warnings;
    EXPECT_EQ(warnings, 2u) << plain.err;
    // The user's own journal is never touched.
    EXPECT_FALSE(
        std::filesystem::exists(platform::home(mac.root()) / "Library/Application Support/Hushmark"));
    EXPECT_NE(
        plain.out.find("pass administrator steps succeed together\n"
                       "pass update checks treat a beta as older than its release and compare numbers as "
                       "numbers\n"
                       "pass an update check only accepts version numbers, and an empty one can't crash it\n"
                       "pass columns never run together\n"),
        std::string::npos);
    EXPECT_NE(plain.out.find("pass sizes that round to 1000 MB are shown in GB\n"), std::string::npos);
    if (root) {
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
    noColor.env["NO_COLOR"] = "1";
    noColor.env["CLICOLOR_FORCE"] = "1";
    auto none = mac.hushmark({"selftest"}, noColor);
    EXPECT_EQ((none.out + none.err).find('\x1b'), std::string::npos);

    testing_support::RunOptions forced;
    forced.env["CLICOLOR_FORCE"] = "1";
    auto coloured = mac.hushmark({"selftest"}, forced);
    EXPECT_EQ(coloured.status, root ? 1 : 0) << coloured.out;
    EXPECT_NE(coloured.out.find("\x1b[32mpass \x1b[0moff removes every model set this macOS has\n"),
              std::string::npos);
    EXPECT_TRUE(
        coloured.out.ends_with(root ? "\x1b[31m1 failed\x1b[0m\n" : "\x1b[32mall checks passed\x1b[0m\n"));
}

TEST(SelfTest, ColourCodesAreStrippedFromChildOutput) {
    EXPECT_EQ(selftest::withoutColor("\x1b[31merror: \x1b[0mx \x1b[1;32mok\x1b[m \x1b[Kend\x1b["),
              "error: x ok \x1b[Kend\x1b[");
}

TEST(SelfTest, TheJournalFolderIsPutBackAndTheBlockedStateCleared) {
    testing_support::TempFolder tmp("runner");
    ::setenv("TMPDIR", tmp.path().c_str(), 1);
    const std::filesystem::path own = tmp.path() / "own journal folder";
    Engine::setFolder(own);
    std::ostringstream out;
    selftest::Runner runner(out, false);
    std::filesystem::path during;
    selftest::inTestJournalFolder(runner, [&](selftest::Runner& r) {
        during = Engine::folder();
        r.check(std::filesystem::is_directory(during), "the test folder is there");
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
