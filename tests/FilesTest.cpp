/*
 * Runs file reading, atomic writing and moves into the Trash against real files in temporary
 * folders. Reads return an empty optional and a reason on refusal, while writes return an empty
 * string on success, so most checks compare those texts. The write tests also look at what is left
 * in the folder, because a write clears away abandoned temporary files beside its target. That
 * clearing depends on a file's name, type, age and lock, and the last two tests check it with
 * staged leftovers and then with competing processes.
 */
#include "platform/Files.hpp"

#include "Hostile.hpp"
#include "Run.hpp"
#include "platform/Paths.hpp"

#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using hushmark::platform::FinalLink;
using hushmark::platform::readFile;
using hushmark::platform::readLimit;

// The fifo and the socket are made for real, because the refusal must rest on the kind of item
// found, not on its name: the fifo is called agent.plist.
TEST(Files, ReadsOnlyRegularFilesAndRefusesTheRestAtOnce) {
    testing_support::TempFolder folder("read");
    const fs::path fifo = folder.path() / "agent.plist";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socketFile = folder.path() / "socket";
    const int listening = testing_support::boundSocket(socketFile);
    ASSERT_GE(listening, 0);
    ASSERT_EQ(::listen(listening, 1), 0);

    const struct {
        fs::path file;
        const char* problem;
    } cases[] = {
        {fifo, "it isn't a regular file"},        // would wait for a writer for ever if opened blocking
        {"/dev/zero", "it isn't a regular file"}, // would never end
        {"/dev/null", "it isn't a regular file"}, {folder.path(), "it is a folder"},
        {socketFile, "it isn't a regular file"},  {folder.path() / "missing", "no such file or directory"},
    };
    for (const auto& [file, expected] : cases) {
        // A fresh string for each case keeps the text of an earlier refusal from passing for this
        // one.
        std::string problem;
        EXPECT_FALSE(readFile(file, FinalLink::follow, &problem)) << file;
        EXPECT_EQ(problem, expected) << file;
    }
    ::close(listening);
}

// The limit itself is still allowed: 67,108,864 bytes are read and one more is refused.
TEST(Files, ReadsUpToTheLimitAndNoFurther) {
    testing_support::TempFolder folder("limit");
    const fs::path file = folder.path() / "large";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
    // Extending an empty file this way fills it with zeros, so the read must return the full size
    // although nothing was written.
    ASSERT_EQ(::ftruncate(fd, readLimit), 0); // sparse: no disk space used
    auto bytes = readFile(file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(static_cast<std::int64_t>(bytes->size()), readLimit);
    // The same descriptor grows the file by a single byte, so the two reads differ in nothing but
    // size.
    ASSERT_EQ(::ftruncate(fd, readLimit + 1), 0);
    ::close(fd);
    std::string problem;
    EXPECT_FALSE(readFile(file, FinalLink::follow, &problem));
    EXPECT_EQ(problem, "it is larger than 64 MiB");
}

TEST(Files, RefusesAFinalLinkOnlyWhenAsked) {
    testing_support::TempFolder folder("link");
    const fs::path target = folder.path() / "elsewhere";
    ASSERT_EQ(hushmark::platform::writeFileAtomically(target, "secret"), "");
    const fs::path link = folder.path() / "journal.json";
    fs::create_symlink(target, link);
    // Without a second argument a final link is followed.
    EXPECT_EQ(readFile(link), std::optional<std::string>("secret"));
    std::string problem;
    EXPECT_FALSE(readFile(link, FinalLink::refuse, &problem));
    EXPECT_EQ(problem, "it is a symbolic link");
    // A link further up the path is not the file's own name, and is followed.
    fs::create_directory_symlink(folder.path(), folder.path() / "up");
    EXPECT_EQ(readFile(folder.path() / "up" / "elsewhere", FinalLink::refuse),
              std::optional<std::string>("secret"));
}

// Several moves into the Trash at once, all of one name: each item gets a name of its own there, and
// none replaces another.
TEST(Files, MovesIntoTheTrashAtOnceNeverTakeOneName) {
    testing_support::TempFolder root("mac");
    // The root is shared by the whole process, so it is set before the threads start and cleared
    // after the last one has been joined.
    hushmark::platform::useMac(root.path());
    const fs::path home = hushmark::platform::home(root.path());
    constexpr int threads = 8, each = 40;
    for (int t = 0; t < threads; ++t)
        for (int n = 0; n < each; ++n) {
            // The files all have one name, so each needs a folder of its own until it is moved.
            const fs::path file = home / ("Folder " + std::to_string(t)) / std::to_string(n) / "report.pdf";
            fs::create_directories(file.parent_path());
            // The number tells the items apart once the Trash has renamed them. Thread 2 with item
            // 5 writes 2 * 40 + 5 = 85, and no other pair gives 85.
            ASSERT_EQ(hushmark::platform::writeFileAtomically(file, std::to_string(t * each + n)), "");
        }
    std::atomic<int> failed{0};
    std::vector<std::thread> movers;
    // Each thread takes its own copy of t, because the loop goes on changing the variable while
    // the threads run.
    for (int t = 0; t < threads; ++t)
        movers.emplace_back([&, t] {
            for (int n = 0; n < each; ++n) {
                std::error_code error;
                const fs::path file =
                    home / ("Folder " + std::to_string(t)) / std::to_string(n) / "report.pdf";
                if (!hushmark::platform::moveToTrash(file, error)) ++failed;
            }
        });
    for (auto& mover : movers) mover.join();
    hushmark::platform::useMac(std::nullopt);

    EXPECT_EQ(failed.load(), 0);
    std::set<std::string> contents;
    for (const auto& entry : fs::directory_iterator(home / ".Trash"))
        contents.insert(readFile(entry.path()).value_or(""));
    // The set merges equal contents, so an item that was lost or replaced would leave fewer than 8
    // * 40 = 320.
    EXPECT_EQ(contents.size(), static_cast<size_t>(threads * each)) << "every item is in the Trash, whole";
}

namespace {

// Sets the item's modification time that many seconds back, as if it had stood since.
void age(const fs::path& item, int seconds) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    // The time is set by path, without opening the item, so a fifo can't block here. For a link,
    // the flag changes the link's own time and leaves its target's alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, item.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << item;
}

} // namespace

TEST(Files, AWriteRemovesTheTemporaryFilesCrashedWritersLeftAndNoOther) {
    testing_support::TempFolder folder("temporaries");
    const fs::path file = folder.path() / "prefs.plist";
    const fs::path elsewhere = folder.path() / "elsewhere";
    ASSERT_EQ(hushmark::platform::writeFileAtomically(elsewhere, "kept"), "");
    const auto at = [&](const std::string& name) { return folder.path() / name; };

    // A writer killed before its rename: its lock went with it.
    ASSERT_EQ(hushmark::platform::writeFileAtomically(at("prefs.plist.hushmark-AbC123"), "half"), "");
    // A live writer, held up for minutes: it holds its lock.
    ASSERT_EQ(hushmark::platform::writeFileAtomically(at("prefs.plist.hushmark-Held99"), "half"), "");
    // The lock belongs to this open descriptor, so it lasts until the descriptor is closed near
    // the end of the test.
    const int held = ::open(at("prefs.plist.hushmark-Held99").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Others: not of this file's pattern (a user's own backup among them), not a regular file, or too
    // fresh to tell.
    for (const char* name : {"prefs.plist.tmp-backup", "prefs.plist.hushmark-ab12",
                             "prefs.plist.hushmark-ab_d12", "other.plist.hushmark-Xyz789",
                             "prefs.plist.hushmark-AbC123.hushmark-Def456", "prefs.plist.hushmark-Fresh1"})
        ASSERT_EQ(hushmark::platform::writeFileAtomically(at(name), "other"), "") << name;
    // This and the next two have names that fit the pattern, so only their type can save them.
    fs::create_symlink(elsewhere, at("prefs.plist.hushmark-Link12"));
    fs::create_directory(at("prefs.plist.hushmark-Dir123"));
    ASSERT_EQ(::mkfifo(at("prefs.plist.hushmark-Fifo12").c_str(), 0600), 0);
    // Ageing comes last, after the items have been made and written. Fresh1 is skipped, so its
    // recent time is the one thing that sets it apart from AbC123.
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename() != "prefs.plist.hushmark-Fresh1") age(entry.path(), 61);

    ASSERT_EQ(hushmark::platform::writeFileAtomically(file, "new"), "");
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path())) left.insert(entry.path().filename());
    // Only AbC123 is gone. The others differ from it in one respect each: ab12 is too short,
    // ab_d12 has an underscore, other.plist belongs to another file, and the doubled name is a
    // temporary file of AbC123 itself.
    EXPECT_EQ(left, (std::set<std::string>{"prefs.plist", "elsewhere", "prefs.plist.tmp-backup",
                                           "prefs.plist.hushmark-Held99", "prefs.plist.hushmark-ab12",
                                           "prefs.plist.hushmark-ab_d12", "other.plist.hushmark-Xyz789",
                                           "prefs.plist.hushmark-AbC123.hushmark-Def456",
                                           "prefs.plist.hushmark-Fresh1", "prefs.plist.hushmark-Link12",
                                           "prefs.plist.hushmark-Dir123", "prefs.plist.hushmark-Fifo12"}));
    // The link to this file was left alone, and so was what it points to.
    EXPECT_EQ(readFile(elsewhere), std::optional<std::string>("kept"));

    // Once its writer is gone, the held one goes at the next write.
    ::close(held);
    // Held99 was made old earlier, so its lock was all that kept it from the first write.
    ASSERT_EQ(hushmark::platform::writeFileAtomically(file, "newer"), "");
    EXPECT_FALSE(fs::exists(at("prefs.plist.hushmark-Held99")));
    EXPECT_EQ(readFile(file), std::optional<std::string>("newer"));
}

TEST(Files, WritersAtOnceNeverTakeEachOthersTemporaryFiles) {
    testing_support::TempFolder folder("writers");
    const fs::path file = folder.path() / "journal.json";
    std::vector<pid_t> writers;
    for (int w = 0; w < 4; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves through _exit on both paths. Returning would let it run the rest of the
        // tests and delete the folder its siblings are writing in.
        if (pid == 0) {
            for (int i = 0; i < 300; ++i) {
                // Every write clears up beside the file while the others are mid-write.
                const std::string bytes = "writer " + std::to_string(w) + " write " + std::to_string(i);
                // If another writer removed this one's temporary file before the rename, the write
                // would fail, and the exit code carries that to the parent.
                if (!hushmark::platform::writeFileAtomically(file, bytes).empty()) ::_exit(1);
            }
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The exit code means something only after a normal exit, so that is checked first; a
        // child killed by a signal fails too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder.path())) left.insert(entry.path().filename());
    // Which writer finishes last isn't fixed, so the contents aren't compared. After 4 * 300
    // writes, just the file itself may remain.
    EXPECT_EQ(left, std::set<std::string>{"journal.json"});
}
