/*
 * Checks how the launchd label of the Music app is built from inode numbers, how recorded and
 * disabled labels are read back, and what applying the tweak twice does to the journal. The
 * fixture points MusicLaunch at an app path in a temporary folder and swaps the runner in
 * Engine::launchctl; both settings outlive a test, so teardown puts them back. A test that needs a
 * label writes the executable first, because label() needs the app folder and the executable to
 * exist. Tests that follow launchctl calls install a runner of their own that records or simulates
 * them.
 */
#include "core/MusicLaunch.hpp"

#include "Lookup.hpp"
#include "Run.hpp"
#include "core/Failure.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace hushmark;
using Engine::Journal;
namespace previous = Engine::previous;

namespace {

// lstat gives a symbolic link's own number, not that of its target. A failed call is reported with
// the path but doesn't end the test, and info starts zeroed so that there is still a value to
// return.
std::string inode(const fs::path& item) {
    struct stat info {};
    EXPECT_EQ(::lstat(item.c_str(), &info), 0) << item;
    return std::to_string(info.st_ino);
}

class MusicLaunchTest : public ::testing::Test {
protected:
    // Only the path is set here. Nothing exists at it until a test creates it, which the tests for
    // missing files rely on.
    void SetUp() override { MusicLaunch::setApp(app()); }
    void TearDown() override {
        MusicLaunch::setApp(std::nullopt);
        Engine::launchctl.replace(savedRunner);
    }

    fs::path app() const { return temp.path() / "Music.app"; }
    fs::path executable() const { return app() / "Contents" / "MacOS" / "Music"; }
    // A failed ASSERT_EQ leaves just this helper, so the calling test goes on. writeFileAtomically
    // returns an empty text on success and the reason otherwise.
    void writeExecutable(const std::string& bytes) const {
        fs::create_directories(executable().parent_path());
        ASSERT_EQ(platform::writeFileAtomically(executable(), bytes, 0755), "");
    }
    // Puts the label together without calling label(): the folder's number first, then the
    // executable's. With inodes 812 and 907 it ends in ".812.907".
    std::string expectedLabel() const {
        return "application.com.apple.Music." + inode(app()) + "." + inode(executable());
    }

    testing_support::TempFolder temp{"music"};
    // replace() hands back the runner it displaces, so this one initialiser installs the new
    // runner and keeps the earlier one for TearDown. A test can replace the runner again and
    // ignore the result, since the first one is still held here.
    std::function<Shell::Result(const std::vector<std::string>&)> savedRunner =
        Engine::launchctl.replace([](const std::vector<std::string>& arguments) {
            return Shell::run(platform::path("/bin/launchctl").string(), arguments);
        });
};

} // namespace

TEST_F(MusicLaunchTest, TheLabelComesFromTheFileNumbersOfTheAppAndItsExecutable) {
    writeExecutable("first");
    const std::string first = MusicLaunch::label();
    EXPECT_EQ(first, expectedLabel());

    // A system update replaces the executable with a new file.
    fs::rename(executable(), executable().parent_path() / "old-Music");
    // The old executable was renamed, not deleted, so its inode stays in use and the new file
    // can't be given the same number. That makes the two labels certain to differ.
    writeExecutable("replacement");
    const std::string second = MusicLaunch::label();
    EXPECT_EQ(second, expectedLabel());
    EXPECT_NE(second, first);
}

TEST_F(MusicLaunchTest, MissingFilesThrowTheFileSystemsError) {
    // The first pass finds no app folder, so the error names the app. The second creates only the
    // folder, so the lookup gets past it and fails on the executable. The folder stays once made,
    // so the passes can't be swapped.
    for (bool withFolder : {false, true}) {
        if (withFolder) fs::create_directories(app());
        const fs::path missing = withFolder ? executable() : app();
        try {
            MusicLaunch::label();
            ADD_FAILURE() << "no error for " << missing;
        } catch (const Failure&) {
            ADD_FAILURE() << "a Failure for a missing file";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
            EXPECT_EQ(std::string(error.what()), missing.string() + ": No such file or directory");
        }
    }
}

TEST_F(MusicLaunchTest, MacsimLaysOutMusic) {
    testing_support::SimulatedMac mac;
    platform::useMac(mac.root());
    // Clears the fixture's own path, so that the app is looked up below the simulated Mac's root.
    MusicLaunch::setApp(std::nullopt);
    EXPECT_EQ(MusicLaunch::app(), mac.root() / "System/Applications/Music.app");
    EXPECT_EQ(MusicLaunch::label(), "application.com.apple.Music." + inode(MusicLaunch::app()) + "." +
                                        inode(MusicLaunch::app() / "Contents/MacOS/Music"));
    // The checks above are EXPECTs, so this is reached even when one fails. Without it later tests
    // would still map paths into this Mac.
    platform::useMac(std::nullopt);
}

TEST(MusicLaunch, RecordedLabelsAreTheTweaksServiceRecordsSorted) {
    const auto now = std::chrono::system_clock::now();
    Journal journal;
    journal.entries.emplace("service:application.com.apple.Music.9.2",
                            Journal::Entry{"music-launches", now, previous::Service{false}});
    journal.entries.emplace("service:application.com.apple.Music.10.1",
                            Journal::Entry{"music-launches", now, previous::Service{true}});
    // From here each entry misses one condition: another tweak's record, a record that isn't of a
    // Service, a service that isn't Music's, and a key without the "service:" prefix.
    journal.entries.emplace("service:application.com.apple.Music.5.5",
                            Journal::Entry{"other-tweak", now, previous::Service{false}});
    journal.entries.emplace("service:application.com.apple.Music.7.7",
                            Journal::Entry{"music-launches", now, previous::Hidden{false}});
    journal.entries.emplace("service:com.apple.rcd",
                            Journal::Entry{"music-launches", now, previous::Service{false}});
    journal.entries.emplace("application:com.apple.Music",
                            Journal::Entry{"music-launches", now, previous::Service{false}});
    // The labels are sorted as text, so "10.1" comes before "9.2". The flag in the Service record
    // plays no part: one is true, the other false.
    EXPECT_EQ(
        MusicLaunch::recordedLabels("music-launches", journal),
        (std::vector<std::string>{"application.com.apple.Music.10.1", "application.com.apple.Music.9.2"}));
    EXPECT_TRUE(MusicLaunch::recordedLabels("music-launches", Journal{}).empty());
}

TEST_F(MusicLaunchTest, StateFollowsTheDisabledLabelsAndWhetherMusicStillRuns) {
    std::vector<std::vector<std::string>> asked;
    int printStatus = 113;
    // The lambda holds printStatus by reference, so setting it later changes the answer without
    // installing another runner.
    Engine::launchctl.replace([&](const std::vector<std::string>& arguments) {
        asked.push_back(arguments);
        return Shell::Result{printStatus, ""};
    });
    const std::string older = "application.com.apple.Music.1.2";

    // Without Music's files only an older entry counts.
    EXPECT_EQ(MusicLaunch::state({}), TweakState::notApplied);
    EXPECT_EQ(MusicLaunch::state({"com.example.unrelated"}), TweakState::notApplied);
    EXPECT_EQ(MusicLaunch::state({older}), TweakState::partial);
    EXPECT_TRUE(asked.empty());

    writeExecutable("first");
    const std::string current = MusicLaunch::label();
    EXPECT_EQ(MusicLaunch::state({older}), TweakState::partial);
    EXPECT_EQ(MusicLaunch::state({"com.example.unrelated"}), TweakState::notApplied);
    EXPECT_TRUE(asked.empty());

    // Only a disabled current label leads to a question to launchctl. Status 113 stands for a
    // service that isn't running, so the tweak counts as fully applied.
    EXPECT_EQ(MusicLaunch::state({current}), TweakState::applied);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              (std::vector<std::string>{"print", "gui/" + std::to_string(::getuid()) + "/" + current}));
    printStatus = 0;
    // Status 0 says the service is still loaded, so the disabled label alone isn't enough for
    // applied.
    EXPECT_EQ(MusicLaunch::state({current, older}), TweakState::partial);
}

// The first record wins: applying again after a stop that failed never replaces what undo will put back.
// Over an entry that was disabled before, a failed stop changed nothing, so its record goes with it.
TEST_F(MusicLaunchTest, ASecondApplyKeepsTheRecordedEarlierState) {
    writeExecutable("first");
    const std::string label = MusicLaunch::label();
    std::set<std::string> disabled;
    bool running = true;
    bool stopFails = true;
    // A small launchctl with a memory: disable and bootout change the two variables that
    // print-disabled and print read back, so the second apply sees what the first one did.
    Engine::launchctl.replace([&](const std::vector<std::string>& arguments) -> Shell::Result {
        const std::string& operation = arguments.at(0);
        if (operation == "print-disabled") {
            std::string lines;
            for (const auto& item : disabled) lines += "\"" + item + "\" => disabled\n";
            return {0, lines};
        }
        if (operation == "disable") {
            disabled.insert(label);
            return {0, ""};
        }
        if (operation == "print") return {running ? 0 : 113, ""};
        if (operation == "bootout") {
            if (stopFails) return {5, "stop failed"};
            running = false;
            return {0, ""};
        }
        return {1, "unexpected launchctl operation"};
    });
    const Tweak& music = testing_support::tweak("music-launches");
    const std::string key = "service:" + label;
    for (bool disabledBefore : {false, true}) {
        disabled = disabledBefore ? std::set<std::string>{label} : std::set<std::string>{};
        running = true;
        stopFails = true;
        Journal journal;
        EXPECT_FALSE(Engine::apply(music, journal).empty()) << "the stop failed";
        ASSERT_EQ(journal.entries.count(key), disabledBefore ? 0u : 1u);
        // A copy, because the second apply works on the same journal.
        std::optional<Journal::Entry> first;
        if (!disabledBefore) {
            first = journal.entries.at(key);
            EXPECT_EQ(first->previous, Journal::Previous{previous::Service{false}});
        }

        stopFails = false;
        EXPECT_EQ(Engine::apply(music, journal), Engine::Problems{});
        EXPECT_FALSE(running);
        ASSERT_EQ(journal.entries.size(), 1u);
        // In the first pass the label is already disabled when the second apply starts, yet the
        // record must still say false, as taken by the first. In the second pass the retry makes
        // the record, and it says true.
        EXPECT_EQ(journal.entries.at(key).previous, Journal::Previous{previous::Service{disabledBefore}})
            << "disabled before: " << disabledBefore;
        if (first) {
            // An equal date shows that the entry was kept, not written again with the same state.
            EXPECT_EQ(journal.entries.at(key).date, first->date);
        }
        EXPECT_EQ(journal.entries.at(key).tweak, "music-launches");
    }
}
