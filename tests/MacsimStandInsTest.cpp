// macsim acting as the macOS programs the core runs, called under their names on a simulated Mac.
#include "Run.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace fs = std::filesystem;
using hushmark::platform::Plist;
using testing_support::Outcome;

namespace {

// GoogleTest builds a new fixture for each test, so each starts with its own simulated Mac, with
// no jobs, logs or dialog answers left over from another test. The helpers start real processes
// and read back the files these leave in that Mac's folder.
class StandIns : public ::testing::Test {
protected:
    Outcome launchctl(const std::vector<std::string>& arguments) const {
        return testing_support::run(mac.root() / "bin/launchctl", arguments);
    }
    // Takes the path as macOS knows it, such as /usr/bin/sudo, and maps it to the link on disk
    // under the simulated root. The program is then started through that link, which is how macsim
    // learns its role and its Mac.
    Outcome tool(const char* macPath, const std::vector<std::string>& arguments) const {
        return testing_support::run(hushmark::platform::path(mac.root(), macPath), arguments);
    }
    fs::path launchdFile(const std::string& name) const {
        return mac.root() / "private/var/db/com.apple.xpc.launchd" / name;
    }
    std::optional<std::string> record(const char* name) const {
        return hushmark::platform::readFile(mac.root() / ".macsim" / name);
    }
    // A launchd property list in the Mac; returns its disk path.
    fs::path job(const std::string& macFolder, const std::string& label) const {
        const fs::path file = hushmark::platform::path(mac.root(), macFolder + "/" + label + ".plist");
        auto bytes =
            Plist(Plist::Dictionary{{"Label", label}, {"ProgramArguments", Plist::Array{"/bin/tool"}}})
                .serialize(Plist::Format::xml);
        // An empty string from the writer means success; otherwise the text it returned shows up
        // in the failure message.
        EXPECT_EQ(hushmark::platform::writeFileAtomically(file, *bytes), "");
        return file;
    }

    testing_support::SimulatedMac mac;
    const std::string gui = "gui/" + std::to_string(::getuid());
};

} // namespace

TEST_F(StandIns, InitLinksThemIn) {
    // read_symlink returns the target stored in the link without following it further, so this
    // checks that the link names macsim itself.
    for (const char* macPath : {"/bin/launchctl", "/usr/bin/killall", "/usr/bin/osascript", "/usr/bin/sudo",
                                "/usr/bin/tmutil", "/usr/bin/xcrun", "/usr/bin/xcode-select"})
        EXPECT_EQ(fs::read_symlink(hushmark::platform::path(mac.root(), macPath)), testing_support::macsim());
    // The shell and mv are not simulated: their links lead to the host's own programs.
    EXPECT_EQ(fs::read_symlink(mac.root() / "bin/sh"), "/bin/sh");
    EXPECT_EQ(fs::read_symlink(mac.root() / "bin/mv"), "/bin/mv");
}

TEST_F(StandIns, DisabledServicesLiveInLaunchdsFiles) {
    EXPECT_EQ(launchctl({"print-disabled", gui}).out, "disabled services = {\n}\n");
    // One service in each domain, so the files read below show that the user's and the system's
    // settings are stored apart.
    for (const std::string& target : {gui + "/com.example.a", std::string("system/com.example.d")})
        EXPECT_EQ(launchctl({"disable", target}).status, 0);
    // This service was never disabled, yet enabling it still writes an explicit false entry, which
    // is why it is listed below.
    EXPECT_EQ(launchctl({"enable", gui + "/com.example.b"}).status, 0);

    // The user domain's file carries the uid in its name, as in disabled.501.plist for uid 501,
    // while the system domain uses plain disabled.plist. A true value means disabled.
    auto user = Plist::read(launchdFile("disabled." + std::to_string(::getuid()) + ".plist"));
    EXPECT_EQ(user, Plist(Plist::Dictionary{{"com.example.a", true}, {"com.example.b", false}}));
    EXPECT_EQ(Plist::read(launchdFile("disabled.plist")), Plist(Plist::Dictionary{{"com.example.d", true}}));

    auto listed = launchctl({"print-disabled", gui});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out,
              "disabled services = {\n\t\"com.example.a\" => disabled\n\t\"com.example.b\" => enabled\n}\n");

    // Enabling flips the stored value and keeps the entry, so the service stays in the listing as
    // enabled rather than disappearing from it.
    EXPECT_EQ(launchctl({"enable", gui + "/com.example.a"}).status, 0);
    EXPECT_EQ(launchctl({"print-disabled", gui}).out,
              "disabled services = {\n\t\"com.example.a\" => enabled\n\t\"com.example.b\" => enabled\n}\n");
    EXPECT_EQ(launchctl({"print-disabled", "system"}).out,
              "disabled services = {\n\t\"com.example.d\" => disabled\n}\n");
}

TEST_F(StandIns, BootstrapPrintAndBootout) {
    const fs::path agent = job("/Library/LaunchAgents", "com.example.agent");
    const std::string target = gui + "/com.example.agent";

    // Asking for a service that isn't loaded gives status 113, with a message that spells the
    // domain differently from the target: gui/501 becomes "user gui: 501".
    auto missing = launchctl({"print", target});
    EXPECT_EQ(missing.status, 113);
    EXPECT_EQ(missing.err, "Could not find service \"com.example.agent\" in domain for user gui: " +
                               std::to_string(::getuid()) + "\n");

    // Bootstrap takes the domain and the property list's path on disk; print and bootout address
    // the same job by domain and label.
    EXPECT_EQ(launchctl({"bootstrap", gui, agent.string()}).status, 0);
    auto loaded = launchctl({"print", target});
    EXPECT_EQ(loaded.status, 0);
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the output open.
    EXPECT_EQ(loaded.out.rfind(target + " = {\n", 0), 0u) << loaded.out;
    EXPECT_NE(loaded.out.find("\tpath = /Library/LaunchAgents/com.example.agent.plist\n"), std::string::npos)
        << "launchctl shows macOS paths: " << loaded.out;
    EXPECT_NE(launchctl({"bootstrap", gui, agent.string()}).status, 0) << "already loaded";

    EXPECT_EQ(launchctl({"bootout", target}).status, 0);
    EXPECT_EQ(launchctl({"print", target}).status, 113);
    EXPECT_NE(launchctl({"bootout", target}).status, 0) << "no longer loaded";

    // The job was booted out above, so the refusal that follows comes from the disabled entry and
    // not from the job being loaded already.
    EXPECT_EQ(launchctl({"disable", target}).status, 0);
    EXPECT_NE(launchctl({"bootstrap", gui, agent.string()}).status, 0) << "a disabled service stays out";
    EXPECT_NE(launchctl({"bootstrap", gui, (mac.root() / "none.plist").string()}).status, 0);

    // Loaded in the system domain while the agent is out of both, so the next checks can tell the
    // two domains apart.
    const fs::path daemon = job("/Library/LaunchDaemons", "com.example.daemon");
    EXPECT_EQ(launchctl({"bootstrap", "system", daemon.string()}).status, 0);
    EXPECT_EQ(launchctl({"print", "system/com.example.daemon"}).status, 0);
    EXPECT_EQ(launchctl({"print", target}).status, 113) << "domains are apart";
    auto elsewhere = launchctl({"print", "system/com.example.agent"});
    EXPECT_EQ(elsewhere.err, "Could not find service \"com.example.agent\" in domain for system\n");

    auto log = record("launchctl.log");
    ASSERT_TRUE(log);
    // One line for each of the 14 launchctl calls above, including those that failed. Adding or
    // removing a call in this test changes this number.
    EXPECT_EQ(std::count(log->begin(), log->end(), '\n'), 14);
    EXPECT_NE(log->find("bootstrap system " + daemon.string() + "\n"), std::string::npos);
}

TEST_F(StandIns, TheyFindTheirMacFromThePathTheyWereCalledUnder) {
    testing_support::SimulatedMac other;
    testing_support::RunOptions options;
    // The environment names the other Mac on purpose, to show that the path the program was called
    // under wins over it.
    options.env["HUSHMARK_MAC_ROOT"] = other.root().string();
    EXPECT_EQ(testing_support::run(mac.root() / "bin/launchctl", {"disable", gui + "/com.example.x"}, options)
                  .status,
              0);
    // The setting landed in the Mac whose link was called, and the other Mac did not even get a
    // log entry.
    EXPECT_TRUE(fs::exists(launchdFile("disabled." + std::to_string(::getuid()) + ".plist")));
    EXPECT_FALSE(fs::exists(other.root() / ".macsim/launchctl.log"));

    // Called from outside any Mac, the environment names it.
    testing_support::TempFolder outside("outside");
    // The link's own name, killall, still selects the role, but its folder belongs to no Mac, so
    // the root has to come from the environment.
    fs::create_symlink(testing_support::macsim(), outside.path() / "killall");
    EXPECT_EQ(testing_support::run(outside.path() / "killall", {"Dock"}, options).status, 0);
    EXPECT_EQ(hushmark::platform::readFile(other.root() / ".macsim/killall.log"), "Dock\n");
    // An empty optional takes the variable out of the child's environment, leaving neither source
    // for the root.
    options.env["HUSHMARK_MAC_ROOT"] = std::nullopt;
    auto none = testing_support::run(outside.path() / "killall", {"Dock"}, options);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no simulated Mac"), std::string::npos);
}

TEST_F(StandIns, OsascriptRunsTheAdministratorScriptForm) {
    const std::string source = "do shell script \"echo \\\"out\\\" \\\\ ; echo 'it failed' >&2; exit 3\" "
                               "with prompt \"Why 'now'\" with administrator privileges";
    auto failed = tool("/usr/bin/osascript", {"-e", source});
    EXPECT_EQ(failed.status, 1);
    // The range in front runs from 0 to the length of the source. The script's standard error
    // becomes the message and its exit status 3 goes in parentheses, while osascript itself exits
    // with 1.
    EXPECT_EQ(failed.err, "0:" + std::to_string(source.size()) + ": execution error: it failed (3)\n");
    EXPECT_EQ(record("dialog-prompt"), "Why 'now'");

    // The backslashes halve at each layer: eight in C++ are four in AppleScript, two in the
    // shell's double quotes and one in the output. printf writes no newline, so the one at the end
    // is osascript's.
    auto worked = tool("/usr/bin/osascript", {"-e", "do shell script \"printf '%s' \\\"a\\\\\\\\b\\\"\" with "
                                                    "prompt \"\" with administrator privileges"});
    EXPECT_EQ(worked.status, 0);
    EXPECT_EQ(worked.out, "a\\b\n");

    // On standard input, one statement after another: the first asks for the password and the others
    // use it; the result is the last one's, and the first that fails ends the run.
    const testing_support::TempFolder cwd("cwd");
    const fs::path input = mac.root() / "source";
    // Runs osascript without arguments, so that it reads the statements from standard input. The
    // dialog log is removed first, which makes it show the prompts of this run alone; removing a
    // file that isn't there is no error.
    const auto fromInput = [&](const std::string& text) {
        EXPECT_EQ(hushmark::platform::writeFileAtomically(input, text), "");
        fs::remove(mac.root() / ".macsim/dialogs.log");
        testing_support::RunOptions options;
        options.input = input.string();
        options.cwd = cwd.path();
        return testing_support::run(hushmark::platform::path(mac.root(), "/usr/bin/osascript"), {}, options);
    };
    // The line break sits inside the quoted script, so statements cannot be told apart by simply
    // splitting the input at newlines.
    const std::string second =
        "do shell script \"echo 'two\nlines'\" with prompt \"Second\" with administrator privileges\n";
    auto both = fromInput(
        "do shell script \"echo one\" with prompt \"First\" with administrator privileges\n" + second);
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, "two\nlines\n");
    // The second prompt is missing here because the first statement's authorization covers it.
    EXPECT_EQ(record("dialogs.log"), "First\n");
    auto stopped = fromInput(
        source + "\ndo shell script \"touch marker\" with prompt \"\" with administrator privileges");
    EXPECT_EQ(stopped.status, 1);
    // The range ends at the length of the failed statement, not of the whole input.
    EXPECT_EQ(stopped.err, "0:" + std::to_string(source.size()) + ": execution error: it failed (3)\n");
    // The marker would have been created in the working folder, so an empty folder proves that the
    // second statement did not run.
    EXPECT_TRUE(fs::is_empty(cwd.path()));

    // The answer is stored in the Mac and holds for later osascript calls until it is changed,
    // hence the switch back to allow below. ASSERT stops the test here, since the checks after it
    // depend on the setting.
    ASSERT_EQ(
        testing_support::run(testing_support::macsim(), {"dialog", mac.root().string(), "cancel"}).status, 0);
    auto cancelled = tool("/usr/bin/osascript", {"-e", source});
    EXPECT_EQ(cancelled.status, 1);
    EXPECT_EQ(cancelled.err,
              "0:" + std::to_string(source.size()) + ": execution error: User canceled. (-128)\n");
    ASSERT_EQ(
        testing_support::run(testing_support::macsim(), {"dialog", mac.root().string(), "allow"}).status, 0);
    // Status 1 alone proves little, because this script exits with 3 and a cancelled dialog also
    // gives 1. The next check on the message tells the two apart.
    EXPECT_EQ(tool("/usr/bin/osascript", {"-e", source}).status, 1) << "the script runs again";
    EXPECT_EQ(tool("/usr/bin/osascript", {"-e", source}).err.find("User canceled"), std::string::npos);
}

TEST_F(StandIns, SudoAndKillall) {
    // The word sh after the command becomes $0, and printf repeats its format for each remaining
    // argument. Getting "a b|c|" shows that an argument with a space arrives whole, and 6 that the
    // command's status is passed on.
    auto ran = tool("/usr/bin/sudo", {"/bin/sh", "-c", "printf '%s|' \"$@\"; exit 6", "sh", "a b", "c"});
    EXPECT_EQ(ran.status, 6);
    EXPECT_EQ(ran.out, "a b|c|");
    // The log holds the program without its arguments.
    EXPECT_EQ(record("sudo.log"), "/bin/sh\n");
    EXPECT_EQ(tool("/usr/bin/sudo", {"/nonexistent/tool"}).status, 1);

    EXPECT_EQ(tool("/usr/bin/killall", {"Finder"}).status, 0);
    EXPECT_EQ(tool("/usr/bin/killall", {"Dock"}).status, 0);
    EXPECT_EQ(record("killall.log"), "Finder\nDock\n");
}

TEST_F(StandIns, UnknownArgumentsGetAUsageLine) {
    // Covers missing arguments, unknown verbs and options, targets without a proper domain, and
    // AppleScript outside the one accepted form, which needs a prompt and administrator privileges
    // and refuses a \n escape in the script.
    const std::pair<const char*, std::vector<std::string>> table[] = {
        {"/bin/launchctl", {}},
        {"/bin/launchctl", {"disable"}},
        {"/bin/launchctl", {"disable", "com.example.a"}},
        {"/bin/launchctl", {"disable", "user/501/com.example.a"}},
        {"/bin/launchctl", {"print-disabled", "gui/me"}},
        {"/bin/launchctl", {"bootstrap", "gui/501"}},
        {"/bin/launchctl", {"kickstart", "gui/501/com.example.a"}},
        {"/usr/bin/killall", {}},
        {"/usr/bin/killall", {"-9", "Dock"}},
        {"/usr/bin/killall", {"Dock", "Finder"}},
        {"/usr/bin/osascript", {}},
        {"/usr/bin/osascript", {"-e", "display dialog \"hi\""}},
        {"/usr/bin/osascript", {"-e", "do shell script \"true\""}},
        {"/usr/bin/osascript",
         {"-e", "do shell script \"\\n\" with prompt \"\" with administrator privileges"}},
        {"/usr/bin/sudo", {}},
        {"/usr/bin/sudo", {"-k"}},
        {"/usr/bin/tmutil", {"listbackups"}},
        {"/usr/bin/xcode-select", {"--install"}},
    };
    for (const auto& [program, arguments] : table) {
        auto outcome = tool(program, arguments);
        EXPECT_EQ(outcome.status, 2) << program << " " << arguments.size();
        // The prefix matters as much as the status, since xcode-select -p also exits with 2 on a
        // Mac without developer tools, but with an error instead of a usage line.
        EXPECT_EQ(outcome.err.rfind("usage: ", 0), 0u) << program << ": " << outcome.err;
    }
}

TEST_F(StandIns, DeveloperToolsAndSnapshotsOfAMacWithout) {
    auto select = tool("/usr/bin/xcode-select", {"-p"});
    EXPECT_EQ(select.status, 2);
    EXPECT_EQ(select.err.rfind("xcode-select: error: unable to get active developer directory", 0), 0u);
    auto xcrun = tool("/usr/bin/xcrun", {"simctl", "list", "devices", "unavailable", "-j"});
    EXPECT_EQ(xcrun.status, 1);
    EXPECT_EQ(xcrun.err.rfind("xcrun: error: invalid active developer path", 0), 0u);
    auto dates = tool("/usr/bin/tmutil", {"listlocalsnapshotdates", "/"});
    EXPECT_EQ(dates.status, 0);
    // No snapshots is a success with just the heading, while deleting a date that isn't there
    // fails.
    EXPECT_EQ(dates.out, "Snapshot dates for disk /:\n");
    EXPECT_EQ(tool("/usr/bin/tmutil", {"deletelocalsnapshots", "2026-01-12-093000"}).status, 1);
}

TEST(StandInsWithDiskSpace, SimulatorsAndSnapshotsAreListedAndDeleted) {
    testing_support::SimulatedMac mac({"--storage"});
    // The fixture makes its Mac without options, so this test builds its own and needs its own
    // copy of the helper.
    auto tool = [&](const char* macPath, const std::vector<std::string>& arguments) {
        return testing_support::run(hushmark::platform::path(mac.root(), macPath), arguments);
    };
    auto select = tool("/usr/bin/xcode-select", {"-p"});
    EXPECT_EQ(select.status, 0);
    EXPECT_EQ(select.out, "/Applications/Xcode.app/Contents/Developer\n");

    auto listed = tool("/usr/bin/xcrun", {"simctl", "list", "devices", "unavailable", "-j"});
    EXPECT_EQ(listed.status, 0);
    // Held by value on purpose: at() returns a reference into the parsed document, which is a
    // temporary that ends with this statement.
    const auto devices = nlohmann::json::parse(listed.out).at("devices");
    ASSERT_EQ(devices.size(), 1u);
    const auto& unavailable = devices.at("com.apple.CoreSimulator.SimRuntime.iOS-16-4");
    ASSERT_EQ(unavailable.size(), 2u);
    // Turns the home folder's disk path back into a macOS path. With a root of /tmp/mac and a home
    // of /tmp/mac/Users/me, this gives /Users/me, the form simctl's answer uses.
    const std::string home = "/" + fs::relative(hushmark::platform::home(mac.root()), mac.root()).string();
    EXPECT_EQ(unavailable[0].at("dataPath"),
              home + "/Library/Developer/CoreSimulator/Devices/1F0E2D3C-4B5A-4968-8776-655443322110/data");
    EXPECT_EQ(tool("/usr/bin/xcrun", {"simctl", "delete", "unavailable"}).status, 0);
    auto after = tool("/usr/bin/xcrun", {"simctl", "list", "devices", "unavailable", "-j"});
    // The runtime's key goes together with its devices; an empty list left under the key would
    // fail this check.
    EXPECT_TRUE(nlohmann::json::parse(after.out).at("devices").empty());
    EXPECT_TRUE(fs::exists(hushmark::platform::path(mac.root(), home) /
                           "Library/Developer/CoreSimulator/Devices/3B2C4D5E-6F70-4182-93A4-B5C6D7E8F90A"))
        << "available simulators stay";
    EXPECT_EQ(tool("/usr/bin/xcrun", {"clang"}).status, 72);

    EXPECT_EQ(tool("/usr/bin/tmutil", {"listlocalsnapshotdates", "/"}).out,
              "Snapshot dates for disk /:\n2026-01-12-093000\n2026-01-12-103000\n2026-01-12-113000\n");
    // Deletes the middle one of three dates, so the listing after it shows that the neighbours on
    // both sides stay in order.
    auto deleted = tool("/usr/bin/tmutil", {"deletelocalsnapshots", "2026-01-12-103000"});
    EXPECT_EQ(deleted.status, 0);
    EXPECT_EQ(deleted.out, "Deleted local snapshot '2026-01-12-103000'\n");
    EXPECT_EQ(tool("/usr/bin/tmutil", {"listlocalsnapshotdates", "/"}).out,
              "Snapshot dates for disk /:\n2026-01-12-093000\n2026-01-12-113000\n");
}

TEST(StandInsWithBackgroundItems, InitLoadsOtherAppsJobs) {
    testing_support::SimulatedMac mac({"--background"});
    const std::string gui = "gui/" + std::to_string(::getuid());
    auto print = [&](const std::string& target) {
        return testing_support::run(mac.root() / "bin/launchctl", {"print", target});
    };
    // Jobs from both domains are loaded by init itself, with no bootstrap call in this test.
    for (const std::string& target : {gui + "/com.example.sync", gui + "/com.example.gone",
                                      gui + "/com.example.agent", std::string("system/com.example.helperd")})
        EXPECT_EQ(print(target).status, 0) << target;
    EXPECT_NE(print(gui + "/com.apple.example.agent").status, 0) << "Apple's own is macOS's business";
    EXPECT_TRUE(fs::exists(mac.root() / "Library/PrivilegedHelperTools/com.example.helperd"));
    // One helper program exists on disk and the other does not, so the Mac offers both cases.
    EXPECT_FALSE(fs::exists(mac.root() / "Library/PrivilegedHelperTools/com.example.olddaemon"));
    // Made again, the Mac keeps its loaded jobs.
    EXPECT_EQ(
        testing_support::run(testing_support::macsim(), {"init", mac.root().string(), "--background"}).status,
        0);
    EXPECT_EQ(print("system/com.example.helperd").status, 0);
}
