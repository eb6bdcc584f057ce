// hushmark off from end to end on simulated Macs: overview, dry run, question, approval in System
// Settings (the simulated user, or macsim approve from another process), model deletion, summary.
#include "Run.hpp"
#include "core/Profile.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::contains;
using testing_support::Outcome;
using testing_support::RunOptions;
using testing_support::SimulatedMac;

namespace {

// Written without a leading slash, because joining an absolute path to mac.root() would drop the
// root and point at the host.
const std::string foundationFolder = "System/Library/AssetsV2/com_apple_MobileAsset_UAF_FM_GenerativeModels";
const std::string visualFolder = "System/Library/AssetsV2/com_apple_MobileAsset_UAF_FM_Visual";

// Every file of the Mac with its bytes (model files by size: they are sparse), the simulator's logs
// left out.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Two equal snapshots mean that no regular file was added, removed or changed. Empty folders
    // and permissions don't appear in them.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto relative = fs::relative(entry.path(), root).string();
        if (relative.ends_with(".log") || !entry.is_regular_file()) continue;
        // Above 100000 bytes only the size is kept, so new content of the same length goes unseen.
        // A file that can't be read is entered as "?" and so still counts as present.
        files[relative] = entry.file_size() > 100000
                              ? std::to_string(entry.file_size())
                              : hushmark::platform::readFile(entry.path()).value_or("?");
    }
    return files;
}

// Files directly inside a purpose_auto folder don't count, so a set can be empty of models while
// those remain. The folder itself must exist, or the iterator throws.
bool holdsModelFiles(const SimulatedMac& mac, const std::string& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(mac.root() / folder))
        if (entry.is_regular_file() && entry.path().parent_path().filename() != "purpose_auto") return true;
    return false;
}

} // namespace

TEST(Off, DryRunChangesNothing) {
    SimulatedMac mac({"--auto", "--model-bytes", "2000000000"});
    testing_support::TempFolder tmp("off-tmp");
    RunOptions options;
    // A temporary folder of its own gives the profile a path known in advance and lets the test
    // list everything the run leaves there.
    options.env["TMPDIR"] = tmp.path().string();
    const auto before = snapshot(mac.root());
    Outcome outcome = mac.hushmark({"off", "--dry-run"}, options);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    // The whole output is compared, so any added or reworded line fails here. The five sets named
    // in the last line, at 2,000,000,000 bytes each, make the 10.0 GB, counted in decimal units.
    EXPECT_EQ(outcome.out,
              "Hushmark 1.2.2  \xc2\xb7  macOS 26.2\n\n"
              "Checking Apple Intelligence and its models.\n"
              "  Features on         14 of 14\n"
              "  Models on disk      10.0 GB\n\n"
              "Turning it off will:\n"
              "  \xc2\xb7 switch off Siri, Writing Tools, Genmoji, Image Playground, summaries and ChatGPT\n"
              "  \xc2\xb7 delete 10.0 GB of models and stop macOS downloading them again\n"
              "  \xc2\xb7 ask you to approve one profile in System Settings (macOS requires that click)\n\n"
              "Everything comes back with: hushmark revert\n\n"
              "Dry run, nothing changed.\n"
              "Profile it would install:  " +
                  (tmp.path() / "Hushmark.mobileconfig").string() +
                  "\n"
                  "Models it would delete:    com.apple.modelcatalog, com.apple.MobileAsset.UAF.FM.Visual, "
                  "com.apple.MobileAsset.UAF.Photos.SpatialPhotosRelive, "
                  "com.apple.MobileAsset.UAF.Photos.MagicCleanup, com.apple.MobileAsset.UAF.FM.CodeLM\n");
    EXPECT_EQ(snapshot(mac.root()), before);
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(tmp.path())) written.push_back(entry.path().filename());
    // The list must hold this one name, so a leftover from writing the profile would fail too.
    EXPECT_EQ(written, (std::vector<fs::path>{"Hushmark.mobileconfig"}));
}

TEST(Off, ADryRunThatCantWriteItsProfileSaysWhy) {
    SimulatedMac mac({"--models", "none"});
    testing_support::TempFolder tmp("off-tmp");
    // Without its write bit the folder takes no new file, so the profile can't be created in it.
    fs::permissions(tmp.path(), fs::perms::owner_write, fs::perm_options::remove);
    RunOptions options;
    options.env["TMPDIR"] = tmp.path().string();
    Outcome outcome = mac.hushmark({"off", "--dry-run"}, options);
    // Put back before the checks, so that the folder can be cleaned up whatever they find.
    fs::permissions(tmp.path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(outcome.status, 1);
    const std::string file = (tmp.path() / "Hushmark.mobileconfig").string();
    // The reason stands where the path would. The system's own words after the last colon are left
    // open.
    EXPECT_TRUE(contains(outcome.out, "Profile it would install:  ! could not write " + file + ": "))
        << outcome.out;
    // The path must not also be shown the way a written profile is.
    EXPECT_FALSE(contains(outcome.out, "Profile it would install:  " + file)) << outcome.out;
    EXPECT_FALSE(fs::exists(file));
}

TEST(Off, AutoModeTurnsEverythingOffAndASecondRunHasNothingToDo) {
    SimulatedMac mac({"--auto", "--time-scale", "20", "--model-bytes", "2000000000"});
    Outcome outcome = mac.hushmark({"off", "--yes"});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    // One unbroken text, so nothing may be printed between the steps, and the profile has to be in
    // place before the models are deleted.
    EXPECT_TRUE(contains(outcome.out,
                         "Step 1 of 2  Approve the profile\n"
                         "  System Settings is open. Double-click Hushmark, then click Install.\n"
                         "  \xe2\x9c\x93 Profile installed\n"
                         "Step 2 of 2  Delete the models\n"
                         "  \xe2\x9c\x93 Deleted 10.0 GB\n"))
        << outcome.out;
    EXPECT_TRUE(outcome.out.ends_with("\nDone. Apple Intelligence is off.\n"
                                      "I make Hushmark by myself. If it was useful, you can sponsor it: "
                                      "https://github.com/sponsors/hushmark\n"
                                      "Check it with: hushmark status    Undo with: hushmark revert\n"))
        << outcome.out;
    // The home folder below the Mac's root depends on who runs the test: root's is var/root,
    // anyone else's is in Users.
    const fs::path home =
        ::getuid() == 0 ? mac.root() / "var" / "root" : mac.root() / "Users" / testing_support::loginName();
    EXPECT_TRUE(fs::exists(home / "Downloads" / "Hushmark.mobileconfig"));
    EXPECT_FALSE(holdsModelFiles(mac, foundationFolder));
    EXPECT_FALSE(holdsModelFiles(mac, visualFolder));

    Outcome status = mac.hushmark({"status"});
    // The space before and the line end after it match only a row whose last word is "on", not a
    // longer word with that ending.
    EXPECT_FALSE(contains(status.out, " on\n")) << status.out;
    EXPECT_TRUE(contains(status.out, "  Total                                   0 MB\n"));
    EXPECT_TRUE(contains(status.out, "Apple Intelligence is off. Undo with: hushmark revert"));

    // Taken after the first run, so it already holds the downloaded profile and lacks the models.
    const auto before = snapshot(mac.root());
    Outcome again = mac.hushmark({"off", "--yes"});
    EXPECT_EQ(again.status, 0);
    // Neither a step nor a question may appear, since the profile is installed and no set has
    // files left.
    EXPECT_EQ(again.out,
              "Hushmark 1.2.2  \xc2\xb7  macOS 26.2\n\n"
              "Apple Intelligence is off. No models remain in the sets selected for removal.\n"
              "macOS removes deleted model files itself, so System Settings can count them for a while.\n"
              "Check it with: hushmark status    Undo with: hushmark revert\n");
    EXPECT_EQ(snapshot(mac.root()), before);
}

// The user approves in System Settings while the command waits: the profile it wrote, or another
// profile of the program downloaded after it, which replaces it and is never taken for it.
TEST(Off, ManualApprovalFromAnotherProcess) {
    const struct {
        const char* name;
        const char* timeScale;
        bool another;
    } cases[] = {{"its own profile", "10", false}, {"another profile of the program", "200", true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // There is no --auto here, so the profile waits until this test approves it.
        SimulatedMac mac({"--time-scale", test.timeScale});
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        // The command runs in a child process, so that this one can play the user while it waits.
        const pid_t child = fork();
        if (child == 0) {
            dup2(out[1], 1);
            close(out[0]);
            // Set after the fork, so the test's own environment stays as it was.
            setenv("HUSHMARK_MAC_ROOT", mac.root().c_str(), 1);
            setenv("NO_COLOR", "1", 1);
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            execl(testing_support::hushmark().c_str(), "hushmark", "off", "--yes", nullptr);
            // Reached only if execl fails. _exit skips the exit handlers and buffered output
            // copied from the test process, and 127 matches neither status expected below.
            _exit(127);
        }
        // read() reports the end only when no write end is open. If this process kept its own, the
        // loop below would never finish.
        close(out[1]);
        // Approve once the profile waits under Downloaded, as a user clicking Install would.
        bool waiting = false;
        // At most 400 tries 25 ms apart, so about ten seconds before the test gives up. The
        // folder's existence is asked first because is_empty throws for a missing path.
        for (int i = 0; i < 400 && !waiting; ++i) {
            waiting = fs::exists(mac.root() / ".macsim" / "downloaded") &&
                      !fs::is_empty(mac.root() / ".macsim" / "downloaded");
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_TRUE(waiting);
        if (test.another) {
            // The child learned its root from the environment. This process sets its own with
            // useMac while it makes the other profile, and clears it again right after.
            hushmark::platform::useMac(mac.root());
            const fs::path other = mac.root() / "other.mobileconfig";
            ASSERT_EQ(hushmark::platform::writeFileAtomically(
                          other, hushmark::Profile::data({std::nullopt, {"improve-siri"}})),
                      "");
            hushmark::platform::useMac(std::nullopt);
            ASSERT_EQ(mac.macsim({"download", other.string()}).status, 0);
        }
        EXPECT_EQ(mac.macsim({"approve"}).status, 0);
        std::string text;
        char buffer[4096];
        // All output is read before waitpid. In the other order a child that filled the pipe would
        // block on writing while this process waited for it to end.
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // Its own profile gives status 0, the tick and no models left. The other one gives status
        // 1, no tick and every check on the models reversed.
        EXPECT_EQ(WEXITSTATUS(status), test.another ? 1 : 0) << text;
        EXPECT_EQ(contains(text, "  \xe2\x9c\x93 Profile installed\n"), !test.another) << text;
        EXPECT_EQ(holdsModelFiles(mac, foundationFolder), test.another) << "no model goes unless it's off";
    }
}

TEST(Off, AProfileNeverApprovedRemovesNoModel) {
    // With neither --auto nor an approve call nobody installs the profile, so the command has to
    // stop waiting by itself.
    SimulatedMac mac({"--time-scale", "2000"});
    Outcome outcome = mac.hushmark({"off", "--yes"});
    EXPECT_EQ(outcome.status, 1);
    // These are the last words of the output, so the step that deletes models was never begun.
    EXPECT_TRUE(outcome.out.ends_with(
        "  The profile is not installed yet. Run this again once it is, and it picks up from here.\n"))
        << outcome.out;
    EXPECT_TRUE(holdsModelFiles(mac, foundationFolder));
}

// off never loads the undo journal: one that can be neither read nor moved aside stops neither the
// profile nor the models, and is never told of.
TEST(Off, ABlockedJournalStopsNoStep) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    SimulatedMac mac({"--auto", "--time-scale", "20"});
    // Always below Users, because a run as root was skipped above.
    const fs::path folder =
        mac.root() / "Users" / testing_support::loginName() / "Library/Application Support/Hushmark";
    fs::create_directories(folder);
    ASSERT_EQ(hushmark::platform::writeFileAtomically(folder / "journal.json", "garbage"), "");
    // Renaming a file needs write permission on its folder, so this is what keeps the journal from
    // being moved aside.
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
    const Outcome outcome = mac.hushmark({"off", "--yes"});
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(contains(outcome.out, "\nDone. Apple Intelligence is off.\n")) << outcome.out;
    EXPECT_FALSE(holdsModelFiles(mac, foundationFolder));
    // The same bytes as before: the journal was neither replaced nor rewritten.
    EXPECT_EQ(hushmark::platform::readFile(folder / "journal.json"), "garbage");
}

TEST(Off, ASetReadingZeroWithFilesLeftIsSent) {
    SimulatedMac mac({"--auto", "--time-scale", "20", "--models", "com.apple.MobileAsset.UAF.FM.Visual"});
    // The set now reports a size of 0 while its files are still on the disk, so the two disagree.
    // A choice made by size alone would skip it.
    ASSERT_EQ(mac.macsim({"asset", "com.apple.MobileAsset.UAF.FM.Visual", "--size", "0"}).status, 0);
    Outcome outcome = mac.hushmark({"off", "--yes"});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "Step 2 of 2  Delete the models\n")) << outcome.out;
    EXPECT_FALSE(holdsModelFiles(mac, visualFolder));
}

TEST(Off, KeepingGenmojiKeepsItsModelsAndItsSwitch) {
    SimulatedMac mac({"--auto", "--time-scale", "20"});
    Outcome outcome = mac.hushmark({"off", "--keep", "genmoji", "--yes"});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "summaries and ChatGPT (keeping genmoji)\n"));
    // The closing line speaks of the selected features, since with Genmoji kept Apple Intelligence
    // as a whole isn't off.
    EXPECT_TRUE(outcome.out.ends_with("Done. The selected features are off.\n" + std::string() +
                                      "I make Hushmark by myself. If it was useful, you can sponsor it: "
                                      "https://github.com/sponsors/hushmark\n"
                                      "Check it with: hushmark status    Undo with: hushmark revert\n"))
        << outcome.out;
    // Genmoji's choice holds back both the foundation and the Visual set. CodeLM isn't held back
    // by it and goes.
    EXPECT_TRUE(holdsModelFiles(mac, foundationFolder));
    EXPECT_TRUE(holdsModelFiles(mac, visualFolder));
    EXPECT_FALSE(holdsModelFiles(mac, "System/Library/AssetsV2/com_apple_MobileAsset_UAF_FM_CodeLM"));
    Outcome status = mac.hushmark({"status"});
    EXPECT_TRUE(contains(status.out, "  Genmoji                                 on\n")) << status.out;
    EXPECT_TRUE(contains(status.out, "  Writing Tools                           off (locked)\n"));

    // One unknown name refuses the whole list, though genmoji is a valid one. Only the heading is
    // printed, so no step was started.
    Outcome unknown = mac.hushmark({"off", "--keep", "genmoji,image-wand", "--yes"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "Hushmark 1.2.2  \xc2\xb7  macOS 26.2\n\n");
    EXPECT_EQ(unknown.err,
              "error: there is no feature called \"image-wand\" on this version of macOS. The names are "
              "listed by: hushmark features\n");

    // Then off without keeping it: a new profile, and the models Genmoji kept go too.
    Outcome all = mac.hushmark({"off", "--yes"});
    EXPECT_EQ(all.status, 0) << all.out;
    EXPECT_TRUE(contains(all.out, "Checking Apple Intelligence and its models.\n")) << all.out;
    // The installed profile leaves Genmoji on, so it doesn't meet this request, and the approval
    // step runs again instead of being skipped.
    EXPECT_TRUE(contains(all.out, "Step 1 of 2  Approve the profile\n")) << all.out;
    EXPECT_TRUE(contains(all.out, "  \xe2\x9c\x93 Profile installed\nStep 2 of 2  Delete the models\n"))
        << all.out;
    EXPECT_TRUE(contains(all.out, "Done. Apple Intelligence is off.\n")) << all.out;
    EXPECT_FALSE(holdsModelFiles(mac, foundationFolder));
    EXPECT_FALSE(holdsModelFiles(mac, visualFolder));
    EXPECT_TRUE(
        contains(mac.hushmark({"status"}).out, "  Genmoji                                 off (locked)\n"));
}

TEST(Off, ASetLockedForGoodIsTriedThreeTimesAndReported) {
    SimulatedMac mac({"--auto", "--time-scale", "20"});
    // The lock never ends, so no number of tries can delete this set.
    ASSERT_EQ(mac.macsim({"asset", "com.apple.modelcatalog", "--locked", "forever"}).status, 0);
    Outcome outcome = mac.hushmark({"off", "--yes"});
    // The approval worked and the features are off, but a set that remains still makes the run end
    // with status 1.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(contains(outcome.out,
                         "  ! Removal request for Apple Intelligence foundation models: macOS is still "
                         "using these models, so it wouldn't delete them yet. Restart your Mac, then run "
                         "Hushmark again to delete them.\n"))
        << outcome.out;
    EXPECT_TRUE(contains(outcome.out,
                         "Incomplete. Apple Intelligence is off. The profile remains installed; model "
                         "removal is incomplete.\n"));
    std::ifstream log(mac.root() / ".macsim" / "asset-requests.log");
    int tries = 0;
    // Adds one for each line equal to this request as a whole, so requests for other sets don't
    // count. The total of 3 is the first try and two more.
    for (std::string line; std::getline(log, line);)
        tries += line == "reset com.apple.siri.uaf.subscription.service com.apple.modelcatalog";
    EXPECT_EQ(tries, 3);
}

TEST(Off, TheQuestion) {
    SimulatedMac mac({"--auto"});
    // With no terminal to ask on and no --yes the command stops with an error instead of choosing
    // an answer.
    Outcome noTerminal = mac.hushmark({"off"});
    EXPECT_EQ(noTerminal.status, 1);
    EXPECT_EQ(noTerminal.err, "error: run it in a terminal, or add --yes\n");

    const auto before = snapshot(mac.root());
    // Run without arguments, the command comes to the same question as off. Declining is a normal
    // end, with status 0.
    Outcome declined = mac.hushmarkOnTerminal({}, "n");
    EXPECT_EQ(declined.status, 0) << declined.out;
    // The "n" is the terminal's echo of the key, and the terminal turns each line end into a
    // carriage return and a line feed.
    EXPECT_TRUE(contains(declined.out, "Turn Apple Intelligence off? [y/N] n\r\nNothing changed.\r\n"))
        << declined.out;
    EXPECT_EQ(snapshot(mac.root()), before);

    // Ctrl-D: the question's line is ended before the answer to it.
    Outcome ended = mac.hushmarkOnTerminal({"off"}, testing_support::endOfInput);
    EXPECT_EQ(ended.status, 0) << ended.out;
    EXPECT_TRUE(contains(ended.out, "Turn Apple Intelligence off? [y/N] \r\nNothing changed.\r\n"))
        << ended.out;
    EXPECT_EQ(snapshot(mac.root()), before);
}
