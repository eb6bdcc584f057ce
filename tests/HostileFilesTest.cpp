// Files another program wrote to trip Hushmark up, from end to end on simulated Macs: nothing hangs,
// nothing aborts, and what can't be read is said.
#include "Hostile.hpp"
#include "Run.hpp"
#include "platform/Files.hpp"
#include "platform/Plist.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace fs = std::filesystem;
using hushmark::platform::Plist;
using testing_support::contains;
using testing_support::Outcome;
using testing_support::RunOptions;
using testing_support::SimulatedMac;

namespace {

class HostileFiles : public ::testing::Test {
protected:
    fs::path home() const { return mac.root() / "Users" / testing_support::loginName(); }

    // Every run here would hang for good if a FIFO were read blocking: it is cut short instead.
    Outcome hushmark(const std::vector<std::string>& arguments) const {
        RunOptions options;
        options.timeoutSeconds = 30;
        return mac.hushmark(arguments, options);
    }

    void write(const fs::path& file, const std::string& bytes) const {
        fs::create_directories(file.parent_path());
        ASSERT_EQ(hushmark::platform::writeFileAtomically(file, bytes), "");
    }

    // The Finder's preferences hold `bytes`, which can't be read: the tweaks show, and the change says
    // why it left them alone.
    void expectFinderPreferencesUnread(const std::string& bytes, const std::string& why) const {
        const fs::path file = home() / "Library/Preferences/com.apple.finder.plist";
        write(file, bytes);
        const Outcome tweaks = hushmark({"tweaks"});
        EXPECT_EQ(tweaks.status, 0) << tweaks.err;
        EXPECT_TRUE(contains(tweaks.out, "Show the path bar")) << tweaks.out;
        EXPECT_EQ(tweaks.err, "warning: /Users/" + testing_support::loginName() +
                                  "/Library/Preferences/com.apple.finder.plist can't be read (" + why +
                                  "), so what it holds is shown as not set\n");
        const Outcome applied = hushmark({"apply", "path-bar", "--yes"});
        EXPECT_EQ(applied.status, 1) << applied.err;
        EXPECT_TRUE(contains(applied.out, "com.apple.finder ShowPathbar did not change: the preferences of "
                                          "com.apple.finder can't be read (" +
                                              why + "), so they were left alone"))
            << applied.out;
        EXPECT_EQ(hushmark::platform::readFile(file), bytes) << "kept as it was";
    }

    // `apply <tweak> --yes` ends incomplete, saying the preferences of `domain` can't be read and why;
    // never that the tweak is already that way.
    Outcome expectApplyLeavesAlone(const std::string& tweak, const std::string& domain,
                                   const std::string& why) const {
        const Outcome applied = hushmark({"apply", tweak, "--yes"});
        EXPECT_EQ(applied.status, 1) << applied.err;
        EXPECT_TRUE(contains(applied.out, "the preferences of " + domain + " can't be read (" + why +
                                              "), so they were left alone"))
            << applied.out;
        EXPECT_FALSE(contains(applied.out, "already that way")) << applied.out;
        return applied;
    }

    // A launch agent of the user's holds `bytes`, which can't be read: it is named with the reason
    // (which begins with `why`), and the others are listed.
    Outcome expectLaunchAgentUnread(const std::string& name, const std::string& bytes,
                                    const std::string& why) const {
        write(home() / "Library/LaunchAgents" / name, bytes);
        const Outcome listed = hushmark({"background"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_TRUE(contains(listed.out, "com.example.sync")) << listed.out;
        EXPECT_TRUE(contains(listed.out, "! /Users/" + testing_support::loginName() +
                                             "/Library/LaunchAgents/" + name + " can't be read (" + why))
            << listed.out;
        return listed;
    }

    SimulatedMac mac{{"--background"}};
};

} // namespace

TEST_F(HostileFiles, FifosAndFoldersNamedLikeFilesAreSkippedAtOnce) {
    const fs::path agents = home() / "Library/LaunchAgents";
    ASSERT_EQ(::mkfifo((agents / "com.example.fifo.plist").c_str(), 0600), 0);
    fs::create_directory(agents / "com.example.folder.plist");
    ASSERT_EQ(::mkfifo((mac.root() / "Library/LaunchAgents/com.example.fifo.plist").c_str(), 0600), 0);
    const Outcome listed = hushmark({"background"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(contains(listed.out, "com.example.sync")) << listed.out;
    const std::string user = "/Users/" + testing_support::loginName();
    const std::pair<std::string, std::string> told[] = {
        {user + "/Library/LaunchAgents/com.example.fifo.plist", "it isn't a regular file"},
        {user + "/Library/LaunchAgents/com.example.folder.plist", "it is a folder"},
        {"/Library/LaunchAgents/com.example.fifo.plist", "it isn't a regular file"},
    };
    for (const auto& [place, why] : told)
        EXPECT_TRUE(contains(listed.out, "! " + place + " can't be read (" + why + ")\n")) << place;
    EXPECT_FALSE(contains(listed.out, "  com.example.fifo")) << listed.out;

    // The same for the preferences, the Software Update file the status reads, and the journal and its lock.
    ASSERT_EQ(::mkfifo((home() / "Library/Preferences/com.apple.finder.plist").c_str(), 0600), 0);
    fs::create_directories(mac.root() / "Library/Preferences");
    ASSERT_EQ(::mkfifo((mac.root() / "Library/Preferences/com.apple.SoftwareUpdate.plist").c_str(), 0600), 0);
    const fs::path journal = home() / "Library/Application Support/Hushmark/journal.json";
    fs::create_directories(journal.parent_path());
    ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((journal.parent_path() / "journal.lock").c_str(), 0600), 0);
    for (const auto& command : {std::vector<std::string>{"status"}, {"tweaks"}}) {
        const Outcome outcome = hushmark(command);
        EXPECT_EQ(outcome.status, 0) << command[0] << outcome.err;
    }
    const Outcome applied = expectApplyLeavesAlone("path-bar", "com.apple.finder", "it isn't a regular file");
    // The journal that was a FIFO is kept aside, as any unreadable journal.
    EXPECT_TRUE(contains(applied.err, " could not be read, so it was kept as ")) << applied.err;
}

TEST_F(HostileFiles, ANulInABinaryListsTextOrKeyIsUnreadableNotFatal) {
    using testing_support::nulMark;
    // A preference file whose key holds a NUL.
    expectFinderPreferencesUnread(
        testing_support::withNul(Plist::Dictionary{{"ShowPathbar", true}, {"\xc3\xa9" + nulMark, 1}}),
        "it holds a text with a NUL character, which Hushmark can't read");

    // A launch agent whose label holds one is not listed but named.
    const Outcome listed = expectLaunchAgentUnread(
        "com.example.nul.plist",
        testing_support::withNul(
            Plist::Dictionary{{"Label", "com.example.nul\xc3\xa9" + nulMark}, {"Program", "/bin/true"}}),
        "");
    EXPECT_FALSE(contains(listed.out, "  com.example.nul")) << listed.out;
}

// libplist read the first part of such a list as the whole, and the change wrote that part back alone.
TEST_F(HostileFiles, AListThatCantBeReadWholeIsLeftAlone) {
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    const std::string first = document + "<dict><key>ShowPathbar</key><false/></dict></plist>\n";
    const std::pair<std::string, std::string> lists[] = {
        {first + document + "<dict><key>FXPreferredViewStyle</key><string>Nlsv</string></dict></plist>\n",
         "it holds more after its end"},
        {first + "<key>FXPreferredViewStyle</key><string>Nlsv</string>\n", "it holds more after its end"},
        {document + "<dict><key>ShowPathbar</key><false/><key>FXPreferredViewStyle</key></dict></plist>",
         "it holds a key without a value"},
        {document + "<dict><key>a</key><array><key>b</key><true/></array></dict></plist>",
         "it holds a key outside a dictionary"},
    };
    for (const auto& [bytes, why] : lists) expectFinderPreferencesUnread(bytes, why);
    expectLaunchAgentUnread("x.plist", lists[0].first, lists[0].second + ")\n");
    // Listing still succeeds beside an agent that is no list at all.
    expectLaunchAgentUnread("y.plist", "", "it is empty)\n");
}

// A state read from a file that can't be read is said to be so, once for each such file, and is never
// "applied": a Dock that can't be read holds no app only as far as nobody knows.
TEST_F(HostileFiles, StatesFromFilesThatCantBeReadAreToldAndNeverApplied) {
    const std::string warning =
        " can't be read (it isn't a property list), so what it holds is shown as not set\n";
    write(home() / "Library/Preferences/com.apple.dock.plist", "garbage");
    const Outcome listed = hushmark({"tweaks", "--json"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "warning: /Users/" + testing_support::loginName() +
                              "/Library/Preferences/com.apple.dock.plist" + warning);
    const auto tweaks = nlohmann::json::parse(listed.out, nullptr, false);
    std::string dock;
    for (const auto& tweak : tweaks)
        if (tweak["id"] == "dock-apple-apps") dock = tweak["state"];
    EXPECT_EQ(dock, "notApplied") << listed.out;
    expectApplyLeavesAlone("dock-apple-apps", "com.apple.dock", "it isn't a property list");

    write(mac.root() / "Library/Managed Preferences/com.apple.applicationaccess.plist", "garbage");
    const Outcome status = hushmark({"status"});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.err,
              "warning: /Library/Managed Preferences/com.apple.applicationaccess.plist" + warning);
}

// libplist recursed once per level of a binary list, so 100,000 levels overflowed the stack after
// seconds of reading; such a list is refused at once, as a list too deep always was.
TEST_F(HostileFiles, AListNestedPastTheStackIsUnreadableNotFatal) {
    const std::string deep = testing_support::nestedList(100000, false, true);
    const std::string why = "it is nested deeper than Hushmark reads";
    expectFinderPreferencesUnread(deep, why);
    expectLaunchAgentUnread("x.plist", deep, why + ")\n");
}
