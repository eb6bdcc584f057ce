// Other apps' background items: the rules that describe them, the scan, and switching and trashing them
// through the launchctl stand-in, the administrator script and the journal on a simulated Mac.
#include "core/BackgroundItems.hpp"

#include "HeldJournal.hpp"
#include "Hostile.hpp"
#include "Roads.hpp"
#include "Run.hpp"
#include "core/Engine.hpp"
#include "core/Shell.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testing_support::heldJournal;
using namespace hushmark;
using platform::Plist;

namespace {

// Expected word for word wherever a test here cancels the password dialog, always ahead of the
// lines about single items.
const std::string cancelled = "Cancelled, so nothing that needs your password changed.";

// The effective user ID decides permission checks. Root passes them all, so tests that lock a
// folder ask this first and skip themselves.
bool asRoot() {
    return ::geteuid() == 0;
}

// Makes an item for testing the rules, which look at the label, program and arguments. The
// property list's path stays empty, so such an item can't be trashed.
BackgroundItem item(std::string label, std::string program, std::vector<std::string> arguments = {},
                    bool system = false) {
    return BackgroundItem{std::move(label), "", std::move(program), std::move(arguments), system};
}

// Points the process at a simulated Mac and puts every process-wide setting back afterwards.
class OnAMac : public ::testing::Test {
protected:
    // The arguments shape the simulated Mac when it is made. Derived fixtures pass theirs here,
    // and without any the Mac starts with no background items of other apps.
    explicit OnAMac(std::vector<std::string> initArguments = {}) : mac(std::move(initArguments)) {}

    void SetUp() override {
        platform::useMac(mac.root());
        dialog.emplace();
    }
    // Runs even after a failed ASSERT has ended the test early, so a launchctl, journal folder or
    // block set by one test can't leak into the next. This is why tests may replace launchctl
    // without guarding the way back.
    void TearDown() override {
        platform::useMac(std::nullopt);
        dialog.reset();
        Engine::launchctl.replace(defaultLaunchctl);
        Engine::setJournalBlocked(std::nullopt);
        Engine::setFolder(std::nullopt);
    }

    // Turns a path as the Mac knows it, such as "/Library/LaunchDaemons", into its place under the
    // simulated root.
    fs::path at(std::string_view macPath) const { return platform::path(mac.root(), macPath); }
    fs::path home() const { return platform::home(mac.root()); }
    // Where an administrator's move put the file of that name: in the folder its script made in the Trash.
    std::optional<fs::path> movedByAdministrator(const std::string& name) const {
        // The folder's name is known only by its beginning, "Hushmark.", so every such folder is
        // tried. A link with that name doesn't count, since a file behind it would have left the
        // Trash. No match gives nullopt, which the tests read as "not moved".
        for (const auto& entry : fs::directory_iterator(home() / ".Trash"))
            if (entry.path().filename().string().starts_with("Hushmark.") && !entry.is_symlink() &&
                fs::exists(entry.path() / name))
                return entry.path() / name;
        return std::nullopt;
    }
    // The names in the one folder an administrator's moves went into, in the order listed.
    std::vector<std::string> madeInTheTrash() const {
        std::vector<fs::path> made;
        for (const auto& entry : fs::directory_iterator(home() / ".Trash"))
            if (entry.path().filename().string().starts_with("Hushmark.")) made.push_back(entry.path());
        std::vector<std::string> names;
        // Several scripts' folders, none, or a link in place of one all break what the caller is
        // checking. The failure is noted and an empty list returned, and front() is reached just
        // when there is exactly one.
        if (made.size() != 1 || fs::is_symlink(made.front())) {
            ADD_FAILURE() << made.size() << " folders made in the Trash";
            return names;
        }
        for (const auto& entry : fs::directory_iterator(made.front()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Tells whether a script tidied up after itself: a folder made for moves that then didn't
    // happen would still be here.
    bool nothingMadeInTheTrash() const {
        for (const auto& entry : fs::directory_iterator(home() / ".Trash"))
            if (entry.path().filename().string().starts_with("Hushmark.")) return false;
        return true;
    }
    // The Mac's launchctl stand-in, behind a script whose boot-out of these targets always fails, as for
    // daemons that won't stop.
    void unstoppable(const std::vector<std::string>& targets) const {
        const fs::path launchctl = at("/bin/launchctl");
        const fs::path real = at("/sbin/launchctl");
        fs::create_directories(real.parent_path());
        fs::rename(launchctl, real);
        std::string script = "#!/bin/sh\n";
        for (const auto& target : targets)
            script += "if [ \"$1\" = bootout ] && [ \"$2\" = " + Shell::quote(target) +
                      " ]; then echo 'Boot-out failed: 150: Operation not permitted' >&2; exit 150; fi\n";
        script += "exec " + Shell::quote(real.string()) + " \"$@\"\n";
        ASSERT_EQ(platform::writeFileAtomically(launchctl, script, 0755), "");
    }
    std::optional<std::string> record(const char* name) const {
        return platform::readFile(mac.root() / ".macsim" / name);
    }

    // An ASSERT in a helper returns from the helper alone, so a test whose file couldn't be
    // written runs on with the failure recorded.
    void writeJob(const fs::path& file, const Plist& contents,
                  Plist::Format format = Plist::Format::xml) const {
        fs::create_directories(file.parent_path());
        ASSERT_EQ(platform::writeFileAtomically(file, *contents.serialize(format)), "");
    }

    testing_support::SimulatedMac mac;
    // Not root, no terminal: administrator scripts go through the dialog stand-in on any machine.
    std::optional<testing_support::ThroughTheDialog> dialog;
    const Replaceable<Shell::Result(const std::vector<std::string>&)>::Function defaultLaunchctl =
        Engine::launchctl.replace([](const std::vector<std::string>& arguments) {
            // The path is worked out at every call, so it follows the Mac chosen later in SetUp.
            return Shell::run(platform::path("/bin/launchctl").string(), arguments);
        });
};

class WithBackgroundItems : public OnAMac {
protected:
    // Adds the ready-made items, such as com.example.sync for the user and com.example.helperd for
    // all users, that the tests below pick by label.
    WithBackgroundItems() : OnAMac({"--background"}) {}

    // Scans anew at each call, so it sees files written or removed since. It returns the first
    // match, which matters if one label is in two folders. A missing label fails the test but
    // returns an empty item, so the test runs on.
    BackgroundItem scanned(const std::string& label) const {
        for (const auto& found : BackgroundItems::scan())
            if (found.label == label) return found;
        ADD_FAILURE() << "no item " << label;
        return {};
    }
    // Asks about the whole domain and looks the label up in the answer. This is launchd's
    // override, which is separate from whether the job is loaded.
    bool off(const BackgroundItem& item) const {
        return BackgroundItems::disabled(item.system ? "system" : gui).count(item.label) != 0;
    }
    // launchctl's print succeeds for a service that is loaded now, whatever its override says. A
    // job can be switched off and still be running, so the tests check the two separately.
    bool loaded(const BackgroundItem& item) const {
        return Engine::launchctl({"print", item.target()}).status == 0;
    }
    // Has three answers: nullopt when there is no record, false when the item was on before the
    // program touched it, and true when it was already off. It reads the saved journal from disk,
    // not a copy a test is changing.
    std::optional<bool> recorded(const BackgroundItem& item) const {
        const auto journal = Engine::loadJournal();
        auto entry = journal.entries.find(item.id());
        if (entry == journal.entries.end()) return std::nullopt;
        EXPECT_EQ(entry->second.tweak, item.id());
        return std::get<Engine::previous::Background>(entry->second.previous).disabled;
    }

    const std::string gui = "gui/" + std::to_string(Engine::uid());
};

} // namespace

TEST(BackgroundItem, OwnerUpdaterAndWarning) {
    struct Case {
        BackgroundItem item;
        const char* owner;
        bool updater;
    };
    // The outermost .app names the owner, so Outer wins over Inner, but ".APP" isn't taken for an
    // app. A shell gives way to its script, yet with -c it stays "sh". "updater" in the label or
    // the program's own name makes an updater; "Updates" in a folder's name and "--check-updates"
    // as an argument don't.
    const Case table[] = {
        {item("com.example.x", "/Applications/Example.app/Contents/MacOS/agent"), "Example", false},
        {item("com.example.x", "/Applications/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/x"),
         "Outer", false},
        {item("com.example.x", "/Applications/lower.APP/x"), "x", false},
        {item("com.example.updater.wake", "/Library/Example/agent"), "agent", true},
        {item("com.example.agent", "/usr/local/bin/example-agent"), "example-agent", false},
        {item("com.example.agent", ""), "agent", false},
        {item("exampleagent", ""), "exampleagent", false},
        {item("com.example.helperd", "/Library/PrivilegedHelperTools/com.example.helperd"), "helperd", false},
        {item("com.example.sync", "/bin/sh", {"/bin/sh", "/Users/x/Scripts/sync.sh"}), "sync.sh", false},
        {item("com.example.sync", "/bin/sh", {"/bin/sh", "-c", "echo hi"}), "sh", false},
        {item("com.example.sync", "/bin/sh", {"/bin/sh"}), "sh", false},
        {item("com.example.x", "/opt/Example/ExampleUpdater"), "ExampleUpdater", true},
        {item("com.example.vpn", "/Library/Example Updates/vpnd", {"vpnd", "--check-updates"}), "vpnd",
         false},
    };
    for (const auto& c : table) {
        EXPECT_EQ(c.item.owner(), c.owner) << c.item.program;
        EXPECT_EQ(c.item.isUpdater(), c.updater) << c.item.label << " " << c.item.program;
        // An updater has no warning at all. For everything else the warning names the same owner
        // that the list shows.
        if (c.updater)
            EXPECT_EQ(c.item.warning(), std::nullopt);
        else
            EXPECT_EQ(c.item.warning(),
                      "Not an updater. Turning it off can stop " + std::string(c.owner) + " working.");
    }
}

TEST(BackgroundItem, IdAndTarget) {
    // The ID leaves out the user's number and the target includes it: the ID is the journal's key,
    // and the target is what launchctl needs.
    const auto user = item("com.example.sync", "");
    const auto system = item("com.example.helperd", "", {}, true);
    EXPECT_EQ(user.id(), "background:gui/com.example.sync");
    EXPECT_EQ(system.id(), "background:system/com.example.helperd");
    EXPECT_EQ(user.target(), "gui/" + std::to_string(::getuid()) + "/com.example.sync");
    EXPECT_EQ(system.target(), "system/com.example.helperd");
    EXPECT_NE(std::hash<BackgroundItem>()(user), std::hash<BackgroundItem>()(system));
}

TEST_F(OnAMac, LeftOverOnlyWhenWhatItRunsIsCertainlyGone) {
    // These few files give the table something that exists. Everything else it names is missing
    // from this Mac.
    fs::create_directories(at("/Users/x"));
    fs::create_directories(at("/Library/Example"));
    ASSERT_EQ(platform::writeFileAtomically(at("/Users/x/here.sh"), "exit 0\n"), "");
    ASSERT_EQ(platform::writeFileAtomically(at("/Library/Example/file"), "x"), "");
    struct Case {
        BackgroundItem item;
        bool leftover;
    };
    // A missing absolute path counts, and so does one that leads through a file, but "helper" and
    // "relative.sh" can't be placed and so aren't certain. For a shell, "-l" is passed over and
    // /Users/x/gone.sh is looked for. After "-c", "-lc" or perl's "-e" comes code, so a later
    // "/gone/x" proves nothing.
    const Case table[] = {
        {item("a", "/Applications/Gone.app/Contents/MacOS/x"), true},
        {item("a", "/Users/x/here.sh"), false},
        {item("a", "/Library/Example/file/below"), true}, // a part of the path is a file
        {item("a", "helper"), false},
        {item("a", ""), false},
        {item("a", "/bin/sh", {"/bin/sh", "-c", "echo hi"}), false},
        {item("a", "/bin/sh", {"/bin/sh", "-c", "echo hi", "/gone/x"}), false},
        {item("a", "/usr/bin/perl", {"perl", "-e", "1", "/gone/x"}), false},
        {item("a", "/bin/zsh", {"/bin/zsh", "-lc", "/gone/x"}), false},
        {item("a", "/bin/zsh", {"/bin/zsh", "-l", "/Users/x/gone.sh"}), true},
        {item("a", "/bin/zsh", {"/bin/zsh", "-l", "/Users/x/here.sh"}), false},
        {item("a", "/bin/bash", {"/bin/bash", "--norc", "/Users/x/gone.sh"}), true},
        {item("a", "/bin/bash", {"/bin/bash", "relative.sh"}), false},
        {item("a", "/bin/bash", {"/bin/bash"}), false},
        {item("a", "/bin/bash", {"/bin/bash", "-x"}), false},
        {item("a", "/bin/bash", {"/bin/bash", "/Users/x/gone.sh"}), true},
    };
    for (const auto& c : table) {
        // Joins the program and its arguments for the failure message, since every item in the
        // table has the same label.
        std::string shown = c.item.program;
        for (const auto& argument : c.item.arguments) shown += " " + argument;
        EXPECT_EQ(c.item.isLeftover(), c.leftover) << shown;
    }
}

// Refused access and absence are different answers. Treating the first as the second would offer a
// working app's item for the Trash.
TEST_F(OnAMac, APlaceThatCantBeLookedIntoIsNotMissing) {
    if (asRoot()) GTEST_SKIP() << "root looks into every folder";
    const fs::path locked = at("/Library/Locked");
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::none);
    // Here the path is the full one under the simulated root. The next check names the same place
    // as the Mac would.
    EXPECT_FALSE(BackgroundItem::confirmedMissing((locked / "helper").string()));
    EXPECT_FALSE(item("a", "/Library/Locked/helper").isLeftover());
    fs::permissions(locked, fs::perms::owner_all);
    // The helper never existed. Only once the folder can be looked into is that certain, and the
    // same item becomes a leftover.
    EXPECT_TRUE(item("a", "/Library/Locked/helper").isLeftover());
}

TEST_F(OnAMac, ScanListsOtherAppsPropertyListsInOrder) {
    const fs::path user = home() / "Library/LaunchAgents";
    const fs::path agents = at("/Library/LaunchAgents");
    const fs::path daemons = at("/Library/LaunchDaemons");
    // b.plist is written before a.plist, so the order expected below can't come from the order of
    // creation.
    writeJob(user / "b.plist", Plist::Dictionary{{"Label", "com.example.b"}, {"Program", "/bin/b"}});
    writeJob(
        user / "a.plist",
        Plist::Dictionary{{"Label", "com.example.a"}, {"ProgramArguments", Plist::Array{"/bin/a", "-x"}}},
        Plist::Format::binary);
    // This and the next five files must all be passed over: an Apple label, no label, a label that
    // is a number, a name that doesn't end in .plist, a list instead of a dictionary, and a file
    // that can't be parsed.
    writeJob(user / "apple.plist", Plist::Dictionary{{"Label", "com.apple.Example"}, {"Program", "/bin/x"}});
    writeJob(user / "nolabel.plist", Plist::Dictionary{{"Program", "/bin/x"}});
    writeJob(user / "textlabel.plist", Plist::Dictionary{{"Label", 5}});
    writeJob(user / "notes.txt", Plist::Dictionary{{"Label", "com.example.notes"}});
    writeJob(user / "list.plist", Plist::Array{"x"});
    ASSERT_EQ(platform::writeFileAtomically(user / "broken.plist", "<plist><dict><key>"), "");
    // One argument is a number, so the whole list is dropped, not just that entry. The item is
    // still listed, with no program and no arguments.
    writeJob(agents / "a.plist",
             Plist::Dictionary{{"Label", "com.example.a"}, {"ProgramArguments", Plist::Array{"/bin/a", 5}}});
    // Program wins over the first of the arguments, while the arguments are kept as they stand.
    writeJob(daemons / "d.plist",
             Plist::Dictionary{{"Label", "com.example.d"},
                               {"Program", "/bin/d"},
                               {"ProgramArguments", Plist::Array{"/bin/other", "--flag"}}});

    // Folders come in a fixed order, the user's agents, then all users' agents, then the daemons,
    // and files within a folder go by name. Just the daemon belongs to the system domain: agents
    // in /Library still run in the user's.
    const std::vector<BackgroundItem> expected{
        {"com.example.a", (user / "a.plist").string(), "/bin/a", {"/bin/a", "-x"}, false},
        {"com.example.b", (user / "b.plist").string(), "/bin/b", {}, false},
        {"com.example.a", (agents / "a.plist").string(), "", {}, false},
        {"com.example.d", (daemons / "d.plist").string(), "/bin/d", {"/bin/other", "--flag"}, true},
    };
    const auto scanned = BackgroundItems::scan();
    EXPECT_EQ(scanned, expected);
    // Stops the test before the lines below reach into a list that might be too short.
    ASSERT_EQ(scanned.size(), 4u);
    // The ID is built from domain and label and not from the file, so these two items share one
    // record in the journal.
    EXPECT_EQ(scanned[0].id(), scanned[2].id()) << "the same label in both LaunchAgents folders";
}

TEST_F(OnAMac, DisabledLabelsAreReadFromPrintDisabled) {
    std::vector<std::string> asked;
    // Notes the arguments and gives a fixed answer. The status is 1 although the list is there, so
    // the reading must go by the text and not give up on the status.
    Engine::launchctl.replace([&](const std::vector<std::string>& arguments) {
        asked = arguments;
        return Shell::Result{1, "disabled services = {\n"
                                "\t\"com.example.sync\" => disabled\n"
                                "  com.example.plain =>\ttrue \n"
                                "\t\"com.example.on\" => enabled\n"
                                "\t\"com.example.no\" => false\n"
                                "\t\"a\" => b => disabled\n"
                                "\tjunk disabled\n"
                                "\n}\n"};
    });
    // A label counts with or without quotation marks, and "disabled" and "true" mean the same. The
    // line with two arrows is left out, since it can't be told where its label ends, and so is the
    // line with no arrow.
    EXPECT_EQ(BackgroundItems::disabled("system"),
              (std::set<std::string>{"com.example.sync", "com.example.plain"}));
    // One question was asked, and the domain was passed on as given.
    EXPECT_EQ(asked, (std::vector<std::string>{"print-disabled", "system"}));
}

TEST_F(WithBackgroundItems, SwitchingOffIsRecordedOnceAndUndoPutsItBack) {
    const auto sync = scanned("com.example.sync");
    // Both states are checked beforehand, since a switch-off of something already off and stopped
    // would prove nothing.
    ASSERT_FALSE(off(sync));
    ASSERT_TRUE(loaded(sync));

    // true switches off, false switches on. The result is the list of lines to show the user, so
    // an empty one means everything went through.
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {sync}, true), std::vector<std::string>{});
    EXPECT_TRUE(off(sync));
    EXPECT_FALSE(loaded(sync));
    EXPECT_EQ(recorded(sync), false);
    // The date tells an untouched entry from one that was rewritten with the same content.
    const auto firstDate = Engine::loadJournal().entries.at(sync.id()).date;

    // Off again: the record of the state before the first switch-off stays.
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {sync}, true), std::vector<std::string>{});
    // If the second switch-off had replaced the record, it would say "off before", and undo would
    // then leave the item off for good.
    EXPECT_EQ(recorded(sync), false);
    EXPECT_EQ(Engine::loadJournal().entries.at(sync.id()).date, firstDate);

    // revert works on the journal it is handed and doesn't save it. That lets a caller undo many
    // things and save once.
    auto journal = Engine::loadJournal();
    EXPECT_EQ(BackgroundItems::revert({sync.id()}, journal), std::vector<std::string>{});
    EXPECT_EQ(journal.entries.count(sync.id()), 0u) << "in the caller's journal, which the caller saves";
    EXPECT_FALSE(off(sync));
    EXPECT_TRUE(loaded(sync));
    // Nothing of this needed a password.
    EXPECT_FALSE(record("dialog-prompt"));
}

TEST_F(WithBackgroundItems, AnItemThatWasOffBeforeStaysOffAfterUndo) {
    const auto sync = scanned("com.example.sync");
    // Switched off straight through launchctl, as the user might do himself, so the program has no
    // record of it yet.
    ASSERT_EQ(Engine::launchctl({"disable", sync.target()}).status, 0);
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {sync}, true), std::vector<std::string>{});
    // true stands for "was already off". The switch-off is still recorded, though it changed
    // nothing that undo would have to put back.
    EXPECT_EQ(recorded(sync), true);

    const auto before = record("launchctl.log");
    auto journal = Engine::loadJournal();
    EXPECT_EQ(BackgroundItems::revert({sync.id()}, journal), std::vector<std::string>{});
    EXPECT_EQ(journal.entries.count(sync.id()), 0u);
    // The log is the same before and after, so undo settled this from the record alone, without
    // even asking launchd for its list.
    EXPECT_EQ(record("launchctl.log"), before) << "nothing is run";
    EXPECT_TRUE(off(sync));
}

// A property list that is certainly gone (the app was removed) takes its record along, and launchd's
// override of the service goes too, for a user item and a system item alike.
TEST_F(WithBackgroundItems, UndoOfAnItemWhosePropertyListIsGoneEnablesItAndDropsTheEntry) {
    const auto sync = scanned("com.example.sync");
    const auto helper = scanned("com.example.helperd");
    // The items were scanned while their files existed. Once those are removed, a scan can't
    // supply them.
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {sync, helper}, true), std::vector<std::string>{});
    fs::remove_all(at("/Applications/Example.app"));
    fs::remove(sync.plist);
    fs::remove(helper.plist);
    auto journal = Engine::loadJournal();
    // One item at a time, so that each domain has to manage on its own, the user's directly and
    // the system's through an administrator.
    for (const auto& item : {sync, helper}) {
        EXPECT_EQ(BackgroundItems::revert({item.id()}, journal), std::vector<std::string>{}) << item.label;
        EXPECT_EQ(journal.entries.count(item.id()), 0u) << item.label;
        EXPECT_FALSE(off(item)) << item.label;
    }

    // An ID with neither a record nor a property list is nothing to undo and causes no complaint.
    Engine::Journal empty;
    EXPECT_EQ(BackgroundItems::revert({"background:gui/com.example.none"}, empty),
              std::vector<std::string>{});
}

// Not found by a scan that couldn't read its folder or file is not gone: the record stays with a line.
TEST_F(WithBackgroundItems, UndoOfAnItemThatCantBeReadKeepsItsRecord) {
    if (asRoot()) GTEST_SKIP() << "root reads every folder";
    const auto sync = scanned("com.example.sync");
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {sync}, true), std::vector<std::string>{});
    const fs::path folder = home() / "Library/LaunchAgents";
    const std::string shown = "/" + folder.lexically_relative(mac.root()).string();
    // The folder can't be listed in the first case. In the second it can, but the item's own file
    // can't be read. Either way the line names the exact place that stood in the way.
    const std::pair<fs::path, std::string> table[] = {
        {folder, shown + " can't be read (permission denied)"},
        {sync.plist, shown + "/com.example.sync.plist can't be read (permission denied)"},
    };
    for (const auto& [locked, line] : table) {
        fs::permissions(locked, fs::perms::none);
        // Loaded anew for both rounds. The first round must keep the record, or the second would
        // have nothing left to undo.
        auto journal = Engine::loadJournal();
        const auto problems = BackgroundItems::revert({sync.id()}, journal);
        // Opened again at once, before the checks, so a failing check doesn't leave it locked for
        // the next round or the clean-up.
        fs::permissions(locked, fs::perms::owner_all);
        EXPECT_EQ(problems, std::vector<std::string>{"com.example.sync is still off (" + line + ")"});
        EXPECT_EQ(journal.entries.count(sync.id()), 1u);
        EXPECT_TRUE(off(sync));
    }
}

// The scan says which folders and property lists it couldn't read, and of which domain.
TEST_F(WithBackgroundItems, TheScanTellsWhatItCouldNotRead) {
    const fs::path agents = at("/Library/LaunchAgents");
    const fs::path daemons = at("/Library/LaunchDaemons");
    // Opening a FIFO for reading waits until someone writes to it, so the scan would hang here
    // unless it looked at the type of the file first.
    ASSERT_EQ(::mkfifo((agents / "waiting.plist").c_str(), 0644), 0);
    ASSERT_EQ(platform::writeFileAtomically(agents / "broken.plist", "<plist><dict><key>"), "");
    writeJob(daemons / "list.plist", Plist::Array{"x"});
    std::vector<BackgroundItems::Unreadable> unreadable;
    const auto items = BackgroundItems::scan(&unreadable);
    // Asking for the unreadable places must not change which items are found.
    EXPECT_EQ(items.size(), BackgroundItems::scan().size());
    std::vector<std::pair<bool, std::string>> told;
    for (const auto& place : unreadable) told.emplace_back(place.system, place.line);
    // Lines go by folder and then by name, so broken.plist comes before waiting.plist although it
    // was made later. The flag is true for the daemons' folder alone, which lets a caller tell
    // whose items might be missing.
    EXPECT_EQ(told,
              (std::vector<std::pair<bool, std::string>>{
                  {false, "/Library/LaunchAgents/broken.plist can't be read (it isn't a property list)"},
                  {false, "/Library/LaunchAgents/waiting.plist can't be read (it isn't a regular file)"},
                  {true, "/Library/LaunchDaemons/list.plist can't be read (it isn't a dictionary)"},
              }));
}

TEST_F(WithBackgroundItems, SwitchingOnKeepsTheEntryWhileLaunchdStillListsItOff) {
    const auto sync = scanned("com.example.sync");
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {sync}, true), std::vector<std::string>{});
    // A launchd that ignores enable.
    auto working = Engine::launchctl.replace([this](const std::vector<std::string>& arguments) {
        // Reports success and does nothing, so a result taken from the exit status would be wrong.
        // The list of disabled services has to be read again to see what happened.
        if (arguments.front() == "enable") return Shell::Result{0, ""};
        return defaultLaunchctl(arguments);
    });
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {sync}, false),
              std::vector<std::string>{"com.example.sync is still off"});
    // The entry still holds the state from before the switch-off. Dropping it now would leave the
    // item off with nothing to undo it.
    EXPECT_EQ(recorded(sync), false);
    // Once launchd works again, the next try turns it on and drops the entry.
    Engine::launchctl.replace(working);
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {sync}, false), std::vector<std::string>{});
    EXPECT_EQ(recorded(sync), std::nullopt);
}

TEST_F(WithBackgroundItems, SystemItemsGoThroughOneAdministratorScript) {
    const auto helper = scanned("com.example.helperd");
    const auto old = scanned("com.example.olddaemon");
    const auto sync = scanned("com.example.sync");
    // Items of both domains go in one call: the two daemons need the administrator and the user's
    // item doesn't.
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {helper, old, sync}, true), std::vector<std::string>{});
    EXPECT_EQ(record("dialog-prompt"),
              "Hushmark needs your password to change background items for all users.");
    for (const auto& each : {helper, old, sync}) {
        EXPECT_TRUE(off(each)) << each.label;
        EXPECT_FALSE(loaded(each)) << each.label;
        EXPECT_EQ(recorded(each), false) << each.label;
    }

    // Removed so that the prompt found afterwards is the one for switching on.
    fs::remove(mac.root() / ".macsim/dialog-prompt");
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {helper}, false), std::vector<std::string>{});
    EXPECT_TRUE(record("dialog-prompt"));
    EXPECT_FALSE(off(helper));
    EXPECT_TRUE(loaded(helper));
    // Switching an item on by hand puts back the recorded state, so nothing is left to undo.
    EXPECT_EQ(recorded(helper), std::nullopt);
}

// Daemons whose labels make an administrator script longer than one argument may be are switched with
// one password, off and on again.
TEST_F(WithBackgroundItems, SixtyDaemonsWithLongLabelsAskForThePasswordOnce) {
    std::vector<BackgroundItem> items;
    // Sixty labels of a little over 3000 characters come to more than 180,000 characters, before
    // any of the script's own text is added.
    for (int i = 0; i < 60; ++i) {
        const std::string label = "com.example." + std::string(3000, 'x') + std::to_string(i);
        writeJob(at("/Library/LaunchDaemons/long" + std::to_string(i) + ".plist"),
                 Plist::Dictionary{{"Label", label}, {"Program", "/Library/Helpers/long"}});
        items.push_back(scanned(label));
    }
    // Counts the dialogs since it was last called: it reads the log, one line per dialog, and
    // removes it. No log counts as none.
    const auto dialogs = [this] {
        const auto log = record("dialogs.log").value_or("");
        fs::remove(mac.root() / ".macsim/dialogs.log");
        return std::count(log.begin(), log.end(), '\n');
    };
    // Off first, then on: the second round needs the state the first one leaves, and each must get
    // by with a single dialog.
    for (const bool switchingOff : {true, false}) {
        EXPECT_EQ(BackgroundItems::set(heldJournal(), items, switchingOff), std::vector<std::string>{})
            << switchingOff;
        EXPECT_EQ(dialogs(), 1) << switchingOff;
        for (const auto& each : items) EXPECT_EQ(off(each), switchingOff);
    }
}

TEST_F(WithBackgroundItems, ACancelledDialogLeavesSystemItemsButNotUserItems) {
    ASSERT_EQ(mac.macsim({"dialog", "cancel"}).status, 0);
    const auto helper = scanned("com.example.helperd");
    const auto sync = scanned("com.example.sync");
    // The cancel comes first, then the item it affected. The user's item went through without a
    // password, so it has no line.
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {helper, sync}, true),
              (std::vector<std::string>{cancelled, "com.example.helperd is still on"}));
    EXPECT_FALSE(off(helper));
    EXPECT_TRUE(off(sync));
    // The user's item keeps its record for undo; the daemon, still on as recorded, keeps none, so no undo
    // switches it on after the user switches it off himself.
    EXPECT_EQ(recorded(helper), std::nullopt);
    EXPECT_EQ(recorded(sync), false);
}

// Undo of several daemons for all users asks for the password once, as switching them off did, also
// for one whose property list is gone.
TEST_F(WithBackgroundItems, UndoOfSystemItemsRunsOneAdministratorScript) {
    dialog.reset();
    const testing_support::ThroughSudo sudo;
    writeJob(at("/Library/LaunchDaemons/com.example.leftd.plist"),
             Plist::Dictionary{{"Label", "com.example.leftd"}, {"Program", "/Library/Gone/leftd"}});
    // auto with braces makes an initializer_list, which the loops below can walk and set takes as
    // its list of items.
    const auto items = {scanned("com.example.helperd"), scanned("com.example.olddaemon"),
                        scanned("com.example.leftd"), scanned("com.example.sync")};
    // One line in sudo's log for each script it ran.
    const auto scripts = [this] {
        const auto log = record("sudo.log").value_or("");
        return std::count(log.begin(), log.end(), '\n');
    };
    EXPECT_EQ(BackgroundItems::set(heldJournal(), items, true), std::vector<std::string>{});
    // Three daemons and one user item make one script, since the user's item doesn't go through
    // sudo.
    EXPECT_EQ(scripts(), 1);
    // The log goes so that the next count covers the undo alone, and the property list goes so
    // that one daemon has to be undone from its record.
    fs::remove(mac.root() / ".macsim/sudo.log");
    fs::remove(at("/Library/LaunchDaemons/com.example.leftd.plist"));

    EXPECT_EQ(Engine::revertAll(heldJournal()), std::vector<std::string>{});
    // The daemon without a file is enabled in the same script as the two that are still there. A
    // separate script would ask a second time.
    EXPECT_EQ(scripts(), 1);
    for (const auto& each : items) {
        EXPECT_FALSE(off(each)) << each.label;
        EXPECT_EQ(recorded(each), std::nullopt) << each.label;
    }
    // Undo brought the daemon back to life as well as lifting the override.
    EXPECT_TRUE(loaded(scanned("com.example.helperd")));
}

// A cancelled password during undo: the user's items are on again without their records, the daemons
// stay off with theirs, and the cancel is told once.
TEST_F(WithBackgroundItems, ACancelledUndoKeepsTheSystemRecordsWithTheirLines) {
    const auto helper = scanned("com.example.helperd");
    const auto old = scanned("com.example.olddaemon");
    const auto sync = scanned("com.example.sync");
    const auto agent = scanned("com.example.agent");
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {helper, old, sync, agent}, true),
              std::vector<std::string>{});
    // Cancelled from here on. Set any earlier, it would have stopped the daemons from being
    // switched off in the first place.
    ASSERT_EQ(mac.macsim({"dialog", "cancel"}).status, 0);

    // The cancel stands once ahead of both daemons' lines, not once for each of them.
    EXPECT_EQ(Engine::revertAll(heldJournal()),
              (std::vector<std::string>{cancelled, "com.example.helperd is still off",
                                        "com.example.olddaemon is still off"}));
    for (const auto& each : {sync, agent}) {
        EXPECT_FALSE(off(each)) << each.label;
        EXPECT_TRUE(loaded(each)) << each.label;
        EXPECT_EQ(recorded(each), std::nullopt) << each.label;
    }
    for (const auto& each : {helper, old}) {
        EXPECT_TRUE(off(each)) << each.label;
        // The records still say "on before", so a later undo with the password can finish the
        // work.
        EXPECT_EQ(recorded(each), false) << each.label;
    }
}

// However many records, undo asks launchd once per domain before (for the items that are gone) and
// once after.
TEST_F(WithBackgroundItems, UndoAsksLaunchdOncePerDomainBeforeAndAfter) {
    writeJob(home() / "Library/LaunchAgents/com.example.left.plist",
             Plist::Dictionary{{"Label", "com.example.left"}, {"Program", "/Applications/Gone.app/left"}});
    writeJob(at("/Library/LaunchDaemons/com.example.leftd.plist"),
             Plist::Dictionary{{"Label", "com.example.leftd"}, {"Program", "/Library/Gone/leftd"}});
    const auto items = {scanned("com.example.sync"), scanned("com.example.agent"),
                        scanned("com.example.helperd"), scanned("com.example.left"),
                        scanned("com.example.leftd")};
    EXPECT_EQ(BackgroundItems::set(heldJournal(), items, true), std::vector<std::string>{});
    fs::remove(home() / "Library/LaunchAgents/com.example.left.plist");
    fs::remove(at("/Library/LaunchDaemons/com.example.leftd.plist"));
    // Emptied after the switch-off, so the counts below are those of undo alone.
    fs::remove(mac.root() / ".macsim/launchctl.log");

    EXPECT_EQ(Engine::revertAll(heldJournal()), std::vector<std::string>{});
    const std::string log = "\n" + record("launchctl.log").value_or("");
    // Counts whole lines. The search goes on one character after each match and not behind it,
    // because the newline that ends one line also begins the next: in "\nx\nx\n" the matches are
    // at 0 and 2, and skipping the full match would miss the second.
    const auto times = [&](const std::string& line) {
        size_t count = 0;
        for (size_t at = log.find("\n" + line + "\n"); at != std::string::npos;
             at = log.find("\n" + line + "\n", at + 1))
            ++count;
        return count;
    };
    // Two questions for a domain with three records, one before and one after. Asking per record
    // would make the count grow with the number of items.
    EXPECT_EQ(times("print-disabled " + gui), 2u) << log;
    EXPECT_EQ(times("print-disabled system"), 2u) << log;
    // These checks ask launchd again and add to its log, which doesn't matter, as the counts were
    // taken from a copy read earlier.
    for (const auto& each : items) {
        EXPECT_FALSE(off(each)) << each.label;
        EXPECT_EQ(recorded(each), std::nullopt) << each.label;
    }
}

// Undo's lines with records of every kind: each where that record's undo puts it, the cancel once,
// and what couldn't be undone keeps its record.
TEST_F(WithBackgroundItems, UndoTellsEachRecordsLinesInRecordOrder) {
    writeJob(at("/Library/LaunchDaemons/com.example.leftd.plist"),
             Plist::Dictionary{{"Label", "com.example.leftd"}, {"Program", "/Library/Gone/leftd"}});
    const auto agent = scanned("com.example.agent");
    const auto sync = scanned("com.example.sync");
    const auto helper = scanned("com.example.helperd");
    const auto left = scanned("com.example.leftd");
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {agent, sync, helper, left}, true),
              std::vector<std::string>{});
    fs::remove(left.plist);
    auto journal = Engine::loadJournal();
    // Adds a record by hand, for states that switching can't produce. emplace leaves an entry
    // alone if its key is already there, so the keys have to be new.
    const auto recordOf = [&](const std::string& key, const std::string& tweak,
                              Engine::Journal::Previous was) {
        journal.entries.emplace(key, Engine::Journal::Entry{tweak, std::chrono::system_clock::now(), was});
    };
    // The first and last of these name tweaks that aren't known. The middle one has a label that
    // launchd couldn't list back, and no property list.
    recordOf("pref:com.example.aardvark:Key", "aardvark-newer", Engine::previous::Pref{});
    recordOf("background:gui/com.example.a=>b", "background:gui/com.example.a=>b",
             Engine::previous::Background{false});
    recordOf("pref:com.apple.finder:ShowPathbarNewer", "path-bar", Engine::previous::Pref{});
    // Has to be on disk, since revertAll isn't handed this copy.
    ASSERT_TRUE(Engine::save(journal));
    ASSERT_EQ(mac.macsim({"dialog", "cancel"}).status, 0);
    auto working = Engine::launchctl.replace([&](const std::vector<std::string>& arguments) {
        // Refuses one call alone, enabling com.example.sync. The other user item goes through, so
        // one failure is shown not to stop the rest.
        if (arguments == std::vector<std::string>{"enable", sync.target()})
            return Shell::Result{1, "Could not enable service: 1: Operation not permitted\n"};
        return defaultLaunchctl(arguments);
    });

    // The lines go by tweak name: "aardvark-newer", then the "background:" ones, then "path-bar".
    // The item that was switched on again has no line.
    EXPECT_EQ(Engine::revertAll(heldJournal()),
              (std::vector<std::string>{
                  "the undo record of \"aardvark-newer\" names a tweak this version of Hushmark doesn't "
                  "know, so it was kept",
                  "com.example.a=>b is not a name launchd accepts (it holds \"=>\"), so it was left alone",
                  "com.example.sync is still off (launchctl: Could not enable service: 1: Operation not "
                  "permitted)",
                  cancelled,
                  "com.example.helperd is still off",
                  "com.example.leftd is still off",
                  "the undo record of \"path-bar\" under \"pref:com.apple.finder:ShowPathbarNewer\" names a "
                  "change this version of Hushmark doesn't know, so it was kept",
              }));
    Engine::launchctl.replace(working);
    std::vector<std::string> kept;
    for (const auto& [key, entry] : Engine::loadJournal().entries) kept.push_back(key);
    // Keys come in the journal's own order, where the aardvark record is last although its line
    // came first. com.example.agent is the one record missing, as it was the one undone.
    EXPECT_EQ(kept, (std::vector<std::string>{
                        "background:gui/com.example.a=>b", "background:gui/com.example.sync",
                        "background:system/com.example.helperd", "background:system/com.example.leftd",
                        "pref:com.apple.finder:ShowPathbarNewer", "pref:com.example.aardvark:Key"}));
    EXPECT_FALSE(off(agent));
}

// A record whose item the scan finds under a label launchd can't list back keeps its record, and the
// label never reaches launchctl.
TEST_F(WithBackgroundItems, UndoLeavesAFoundItemWhoseLabelCantReachLaunchctl) {
    const std::string label = "com.example.found=>b";
    writeJob(home() / "Library/LaunchAgents/found.plist",
             Plist::Dictionary{{"Label", label}, {"Program", "/Library/Gone/found"}});
    // Makes sure that the scan does find this item, unlike the "a=>b" record above, which has no
    // file. The label has to be turned down on this road too.
    ASSERT_EQ(scanned(label).label, label);
    const std::string key = "background:gui/" + label;
    auto journal = Engine::loadJournal();
    // Written by hand, because switching such an item off is refused and so leaves no record.
    journal.entries.emplace(key, Engine::Journal::Entry{key, std::chrono::system_clock::now(),
                                                        Engine::previous::Background{false}});
    ASSERT_TRUE(Engine::save(journal));

    EXPECT_EQ(Engine::revertAll(heldJournal()),
              std::vector<std::string>{
                  label + " is not a name launchd accepts (it holds \"=>\"), so it was left alone"});
    EXPECT_TRUE(Engine::loadJournal().entries.contains(key));
    const auto log = record("launchctl.log").value_or("");
    // Looks for a part of both the label and the file name, so a call that carried either would
    // show up.
    EXPECT_EQ(log.find("found"), std::string::npos) << log;
}

TEST_F(WithBackgroundItems, ABlockedJournalChangesNothing) {
    if (asRoot()) GTEST_SKIP() << "root can move a file out of a read-only folder";
    testing_support::TempFolder folder("blocked");
    // The journal gets a folder of its own here, so that locking it affects nothing else on the
    // Mac.
    Engine::setFolder(folder.path());
    ASSERT_EQ(platform::writeFileAtomically(folder.path() / "journal.json", "garbage"), "");
    // The folder can be read but not changed, so the unreadable journal can't be moved aside to
    // make room for a new one.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto sync = scanned("com.example.sync");
    const auto before = record("launchctl.log");
    const auto problems = BackgroundItems::set(heldJournal(), {sync}, true);
    fs::permissions(folder.path(), fs::perms::owner_all);
    // One line for the whole request, which says that the journal is what stands in the way.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("so Hushmark changes nothing until it is moved or fixed."), std::string::npos);
    // launchctl wasn't even asked a question, so the journal is checked before anything else.
    EXPECT_EQ(record("launchctl.log"), before);

    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    // Trashing follows the same rule, since it may have to drop records and so needs a journal
    // that can be changed.
    EXPECT_EQ(BackgroundItems::trash(heldJournal(), {scanned("com.example.gone")}).size(), 1u);
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(scanned("com.example.gone").plist));
}

TEST_F(WithBackgroundItems, LeftoversGoToTheTrashAndTheirEntriesWithThem) {
    const auto gone = scanned("com.example.gone");
    const auto old = scanned("com.example.olddaemon");
    const auto sync = scanned("com.example.sync");
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {gone, old}, true), std::vector<std::string>{});
    // The prompt from the switch-off goes, so that what is found below comes from the trashing.
    fs::remove(mac.root() / ".macsim/dialog-prompt");
    // A property list of that name is already in the Trash.
    ASSERT_EQ(platform::writeFileAtomically(home() / ".Trash/com.example.olddaemon.plist", "earlier"), "");

    // Whether an item is left over is looked at again at the time of the move. com.example.sync
    // still has its app, so it stays while the other two go.
    EXPECT_EQ(
        BackgroundItems::trash(heldJournal(), {gone, old, sync}),
        std::vector<std::string>{"com.example.sync runs something that is on this Mac again, so it stayed"});
    // The daemon the program switched off is on again once its file has gone: the last password asked.
    EXPECT_EQ(record("dialog-prompt"),
              "Hushmark needs your password to change background items for all users.");
    // The program switched both off, so their overrides go with their files. A reinstalled app
    // would otherwise find its job disabled for no visible reason.
    EXPECT_FALSE(off(gone));
    EXPECT_FALSE(off(old));
    EXPECT_FALSE(fs::exists(gone.plist));
    EXPECT_FALSE(fs::exists(old.plist));
    EXPECT_TRUE(fs::exists(sync.plist));
    EXPECT_TRUE(fs::exists(home() / ".Trash/com.example.gone.plist"));
    // The earlier file is untouched. An administrator's move goes into a newly made folder, so it
    // can't run into a name that is already in the Trash.
    EXPECT_EQ(platform::readFile(home() / ".Trash/com.example.olddaemon.plist"), "earlier");
    EXPECT_TRUE(movedByAdministrator("com.example.olddaemon.plist"));
    EXPECT_FALSE(loaded(gone));
    EXPECT_FALSE(loaded(old));
    // With the property lists in the Trash and the overrides gone, the records have nothing left
    // to describe.
    EXPECT_EQ(recorded(gone), std::nullopt);
    EXPECT_EQ(recorded(old), std::nullopt);
}

// As macOS does, a Trash that is missing is made again to take the leftover.
TEST_F(WithBackgroundItems, ALeftoverGoesIntoATrashMadeAgain) {
    const auto gone = scanned("com.example.gone");
    // Removes the folder itself, not just what is in it, so the move has no place to go until one
    // is made.
    fs::remove_all(home() / ".Trash");
    EXPECT_EQ(BackgroundItems::trash(heldJournal(), {gone}), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(gone.plist));
    EXPECT_TRUE(fs::exists(home() / ".Trash/com.example.gone.plist"));
}

TEST_F(WithBackgroundItems, ALinkPlantedInTheTrashDoesNotRedirectTheAdministratorsMove) {
    const auto old = scanned("com.example.olddaemon");
    const fs::path elsewhere = mac.root() / "elsewhere";
    fs::create_directories(elsewhere);
    // mv follows a link to a folder and puts the file inside it, so a move to this name in the
    // Trash would end up in the other folder, with root's rights.
    fs::create_symlink(elsewhere, home() / ".Trash/com.example.olddaemon.plist");
    EXPECT_EQ(BackgroundItems::trash(heldJournal(), {old}), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(movedByAdministrator("com.example.olddaemon.plist"));
    EXPECT_FALSE(fs::exists(old.plist));
}

TEST_F(WithBackgroundItems, TwoLeftoversOfOneFileNameGetTwoNamesInTheTrash) {
    // Both belong to another user, so the file manager refuses them and both moves are planned for the
    // administrator script.
    const BackgroundItem first{"com.example.one",
                               (home() / "Library/LaunchAgents/helper.plist").string(),
                               "/Applications/Gone.app/x",
                               {},
                               false};
    const BackgroundItem second{"com.example.two",
                                at("/Library/LaunchAgents/helper.plist").string(),
                                "/Applications/Gone.app/y",
                                {},
                                false};
    writeJob(first.plist, Plist::Dictionary{{"Label", first.label}, {"Program", first.program}});
    writeJob(second.plist, Plist::Dictionary{{"Label", second.label}, {"Program", second.program}});
    const std::string user = fs::relative(home(), mac.root()).string();
    // Tells the simulated Mac who owns which file. The real owner can't be changed without root,
    // and the paths are written as the Mac would know them.
    writeJob(mac.root() / ".macsim/owners.plist",
             Plist::Dictionary{{"/" + user + "/Library/LaunchAgents/helper.plist", 4242},
                               {"/Library/LaunchAgents/helper.plist", 4242}});

    EXPECT_EQ(BackgroundItems::trash(heldJournal(), {first, second}), std::vector<std::string>{});
    EXPECT_TRUE(record("dialog-prompt"));
    // The second file gets a number in its name. Both go into one folder, so under the same name
    // the later move would replace the earlier file.
    EXPECT_TRUE(movedByAdministrator("helper.plist"));
    EXPECT_TRUE(movedByAdministrator("helper 2.plist"));
    EXPECT_FALSE(fs::exists(first.plist));
    EXPECT_FALSE(fs::exists(second.plist));
}

TEST_F(WithBackgroundItems, ACancelledTrashSaysWhereTheItemStayed) {
    ASSERT_EQ(mac.macsim({"dialog", "cancel"}).status, 0);
    const auto old = scanned("com.example.olddaemon");
    // The line names the folder as the Mac would show it, so the user can find the file that
    // stayed.
    EXPECT_EQ(
        BackgroundItems::trash(heldJournal(), {old}),
        (std::vector<std::string>{cancelled, "com.example.olddaemon is still in /Library/LaunchDaemons"}));
    EXPECT_TRUE(fs::exists(old.plist));
    // Stopping the daemon belongs to the same script as the move, so a cancel can't leave it
    // stopped with its file still in place.
    EXPECT_TRUE(loaded(old)) << "the script never ran";
}

TEST_F(WithBackgroundItems, AJobThatCantBeStoppedStays) {
    // Says yes to everything, so the job still counts as loaded after it was told to stop. The
    // state afterwards decides, not the boot-out's own status.
    Engine::launchctl.replace([](const std::vector<std::string>&) { return Shell::Result{0, ""}; });
    const auto gone = scanned("com.example.gone");
    EXPECT_EQ(BackgroundItems::trash(heldJournal(), {gone}),
              std::vector<std::string>{"com.example.gone couldn't be stopped, so it stayed"});
    // The file of a job that still runs isn't moved, so what launchd has loaded and what is on
    // disk still agree.
    EXPECT_TRUE(fs::exists(gone.plist));
}

TEST_F(WithBackgroundItems, AnItemLaunchctlRefusesToSwitchSaysWhy) {
    const auto sync = scanned("com.example.sync");
    auto working = Engine::launchctl.replace([this](const std::vector<std::string>& arguments) {
        // The answer has two lines, and just the first is quoted to the user. "more detail" must
        // not turn up in the expected text.
        if (arguments.front() == "disable")
            return Shell::Result{1, "Could not disable service: 1: Operation not permitted\nmore detail\n"};
        return defaultLaunchctl(arguments);
    });
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {sync}, true),
              std::vector<std::string>{"com.example.sync is still on (launchctl: Could not disable service: "
                                       "1: Operation not permitted)"});
    EXPECT_EQ(recorded(sync), std::nullopt) << "nothing changed, so nothing is recorded";
    // A launchctl that says nothing still gives a reason.
    Engine::launchctl.replace([this](const std::vector<std::string>& arguments) {
        // With no text to quote, the status number is given instead, so the line doesn't end in an
        // empty reason.
        if (arguments.front() == "disable") return Shell::Result{5, ""};
        return defaultLaunchctl(arguments);
    });
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {sync}, true),
              std::vector<std::string>{"com.example.sync is still on (launchctl ended with status 5)"});
    Engine::launchctl.replace(working);
}

// A switch-off launchd refused takes its record out again, unless launchd's state can't be read or has
// changed meanwhile: the user then switches the item off himself, and undo leaves it off.
TEST_F(WithBackgroundItems, ASwitchOffLaunchdRefusedLeavesNothingForUndoToSwitchOn) {
    const auto sync = scanned("com.example.sync");
    const auto helper = scanned("com.example.helperd");
    // One launchd: refusing to disable, and listing its domains or not.
    bool listing = true;
    // Looks at the flag at each call, so the test can change what launchd tells without replacing
    // the function again.
    auto working = Engine::launchctl.replace([&](const std::vector<std::string>& arguments) {
        if (arguments.front() == "disable") return Shell::Result{1, "Operation not permitted\n"};
        if (arguments.front() == "print-disabled" && !listing) return Shell::Result{1, ""};
        return defaultLaunchctl(arguments);
    });
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {sync}, true).size(), 1u);
    // The list could be read and shows the item still on, so the record written ahead of the
    // switch is taken out again.
    EXPECT_EQ(recorded(sync), std::nullopt);
    listing = false;
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {sync}, true).size(), 1u);
    // Now the list can't be read, so the item might be off after all. Keeping the record is the
    // cautious choice, because without it undo couldn't bring the item back.
    EXPECT_EQ(recorded(sync), false) << "launchd's state can't be told";
    listing = true;
    Engine::launchctl.replace(working);
    // Clears the record that was kept, so that the next part starts without any.
    ASSERT_EQ(Engine::revertAll(heldJournal()), std::vector<std::string>{});

    // A daemon whose script fails: still on, so its record goes too.
    unstoppable({});
    const fs::path launchctl = at("/bin/launchctl");
    ASSERT_EQ(platform::writeFileAtomically(launchctl,
                                            "#!/bin/sh\n[ \"$1\" = disable ] && exit 1\nexec " +
                                                Shell::quote(at("/sbin/launchctl").string()) + " \"$@\"\n",
                                            0755),
              "");
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {helper, sync}, true).size(), 2u);
    EXPECT_EQ(recorded(helper), std::nullopt);
    EXPECT_EQ(recorded(sync), std::nullopt);

    // The user switches both off himself: undo has nothing to put back.
    ASSERT_EQ(testing_support::run(at("/sbin/launchctl"), {"disable", helper.target()}).status, 0);
    ASSERT_EQ(testing_support::run(at("/sbin/launchctl"), {"disable", sync.target()}).status, 0);
    // Had a record stayed behind, saying "on before", this undo would have switched on what the
    // user himself has just switched off.
    EXPECT_EQ(Engine::revertAll(heldJournal()), std::vector<std::string>{});
    EXPECT_TRUE(off(helper));
    EXPECT_TRUE(off(sync));
}

// A system daemon whose boot-out fails keeps its property list, and its record, while the other item of
// the same script goes to the Trash.
TEST_F(WithBackgroundItems, ASystemDaemonThatWontStopStaysWithItsRecord) {
    const auto old = scanned("com.example.olddaemon");
    const auto gone = scanned("com.example.gone");
    // Just the boot-out fails. Disabling still works, so the daemon ends up off for the next start
    // but running now.
    unstoppable({old.target()});
    // Not a problem to report: an item counts as switched off by launchd's list, even if its
    // process won't end.
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {old}, true), std::vector<std::string>{});
    ASSERT_EQ(recorded(old), false);
    ASSERT_TRUE(loaded(old));

    // The user's item needs an administrator too: another user owns it.
    const std::string user = fs::relative(home(), mac.root()).string();
    // Brings the user's item into the same script as the daemon, so one item's failure can be seen
    // not to stop the other's move.
    writeJob(mac.root() / ".macsim/owners.plist",
             Plist::Dictionary{{"/" + user + "/Library/LaunchAgents/com.example.gone.plist", 4242}});
    // The daemon has a line and the other item has none, as it was moved.
    EXPECT_EQ(BackgroundItems::trash(heldJournal(), {old, gone}),
              std::vector<std::string>{"com.example.olddaemon couldn't be stopped, so it stayed"});
    EXPECT_TRUE(fs::exists(old.plist));
    EXPECT_FALSE(movedByAdministrator("com.example.olddaemon.plist"));
    EXPECT_TRUE(loaded(old));
    // Its file stayed, so its record stays as well, and undo can still switch it on.
    EXPECT_EQ(recorded(old), false);
    EXPECT_FALSE(fs::exists(gone.plist));
    EXPECT_TRUE(movedByAdministrator("com.example.gone.plist"));
}

// Several daemons that won't stop, in one script: each says so on its own line, keeps its file and its
// record, and no folder is left in the Trash for the moves that didn't happen.
TEST_F(WithBackgroundItems, SeveralDaemonsThatWontStopEachSaySo) {
    const auto old = scanned("com.example.olddaemon");
    writeJob(at("/Library/LaunchDaemons/com.example.olderdaemon.plist"),
             Plist::Dictionary{{"Label", "com.example.olderdaemon"}, {"Program", "/Library/Gone/olderd"}});
    const auto older = scanned("com.example.olderdaemon");
    // Writing the file doesn't load it. The daemon has to be running for its boot-out to be able
    // to fail.
    ASSERT_EQ(Engine::launchctl({"bootstrap", "system", older.plist}).status, 0);
    unstoppable({old.target(), older.target()});
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {old, older}, true), std::vector<std::string>{});
    // Removes the switch-off's prompt, which has a different text from the one expected for the
    // move.
    fs::remove(mac.root() / ".macsim/dialog-prompt");

    EXPECT_EQ(BackgroundItems::trash(heldJournal(), {old, older}),
              (std::vector<std::string>{"com.example.olddaemon couldn't be stopped, so it stayed",
                                        "com.example.olderdaemon couldn't be stopped, so it stayed"}));
    for (const auto& each : {old, older}) {
        EXPECT_TRUE(fs::exists(each.plist)) << each.label;
        EXPECT_TRUE(loaded(each)) << each.label;
        EXPECT_EQ(recorded(each), false) << each.label;
    }
    // The file holds the last text asked for. Since it is the one about moving, no second password
    // was asked to switch the daemons on again: both stayed, so their overrides do too.
    EXPECT_EQ(record("dialog-prompt"),
              "Hushmark needs your password to move background items only an administrator can change.");
    EXPECT_TRUE(nothingMadeInTheTrash());
}

// What the program switched off and then moved to the Trash is on again in launchd, so an app that
// comes back finds its job as it was; what was off before stays off. Their records go.
TEST_F(WithBackgroundItems, ATrashedItemThatWasSwitchedOffIsOnAgainAsBefore) {
    writeJob(home() / "Library/LaunchAgents/com.example.left.plist",
             Plist::Dictionary{{"Label", "com.example.left"}, {"Program", "/Applications/Gone.app/left"}});
    const auto left = scanned("com.example.left");
    const auto gone = scanned("com.example.gone");
    const auto old = scanned("com.example.olddaemon");
    // Off before the program touches it, unlike the other two, so its record will say so.
    ASSERT_EQ(Engine::launchctl({"disable", left.target()}).status, 0);
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {left, gone, old}, true), std::vector<std::string>{});
    ASSERT_EQ(recorded(left), true);

    // All three files go. What differs afterwards is just what launchd is told about them.
    EXPECT_EQ(BackgroundItems::trash(heldJournal(), {left, gone, old}), std::vector<std::string>{});
    for (const auto& each : {left, gone, old}) {
        EXPECT_FALSE(fs::exists(each.plist)) << each.label;
        EXPECT_EQ(recorded(each), std::nullopt) << each.label;
    }
    // Off by the user's own choice, which the move to the Trash must not undo. The other two were
    // off because of the program.
    EXPECT_TRUE(off(left));
    EXPECT_FALSE(off(gone));
    EXPECT_FALSE(off(old));
    EXPECT_EQ(record("dialog-prompt"),
              "Hushmark needs your password to change background items for all users.")
        << "the daemon's override went through the administrator";
}

// An override that can't be cleared keeps the record, with a line: undo then tries again.
TEST_F(WithBackgroundItems, ATrashedItemThatStaysOffKeepsItsRecord) {
    const auto gone = scanned("com.example.gone");
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {gone}, true), std::vector<std::string>{});
    // Lets the stop and the move go through and refuses the last step alone.
    auto working = Engine::launchctl.replace([this](const std::vector<std::string>& arguments) {
        if (arguments.front() == "enable")
            return Shell::Result{1, "Could not enable service: 1: Operation not permitted\n"};
        return defaultLaunchctl(arguments);
    });
    // The file was moved all the same. The line is about the override that stayed behind, with
    // launchctl's reason.
    EXPECT_EQ(BackgroundItems::trash(heldJournal(), {gone}),
              std::vector<std::string>{
                  "com.example.gone is still off (launchctl: Could not enable service: 1: Operation not "
                  "permitted)"});
    Engine::launchctl.replace(working);
    EXPECT_FALSE(fs::exists(gone.plist));
    EXPECT_TRUE(fs::exists(home() / ".Trash/com.example.gone.plist"));
    EXPECT_TRUE(off(gone));
    // Without this record nothing would know about the override any more, as the file that named
    // the label is in the Trash.
    EXPECT_EQ(recorded(gone), false);

    // Once launchctl works again, undo finds the property list gone, lifts the override from the
    // record and drops it.
    EXPECT_EQ(Engine::revertAll(heldJournal()), std::vector<std::string>{});
    EXPECT_FALSE(off(gone));
    EXPECT_EQ(recorded(gone), std::nullopt);
}

// While the password is asked for, another program of the user swaps ~/Library/LaunchAgents for a link to
// /Library/LaunchDaemons, where root keeps a daemon of the leftover's file name: root moves only what is in
// the real folder that was looked at, so the daemon stays where it is, and the leftover stays with its
// line. Through the dialog, through sudo and as root alike.
TEST_F(WithBackgroundItems, AFolderSwappedForALinkWhileThePasswordIsAskedForMovesNoRootFile) {
    const auto gone = scanned("com.example.gone");
    const fs::path agents = home() / "Library/LaunchAgents";
    // Has the leftover's file name on purpose: through the swapped folder, the leftover's path
    // would lead to this file.
    const fs::path daemon = at("/Library/LaunchDaemons/com.example.gone.plist");
    const std::string user = fs::relative(home(), mac.root()).string();
    // Another user's, so the file manager refuses it and the move is the administrator's.
    writeJob(mac.root() / ".macsim/owners.plist",
             Plist::Dictionary{{"/" + user + "/Library/LaunchAgents/com.example.gone.plist", 4242}});
    ASSERT_EQ(platform::writeFileAtomically(daemon, "root's own"), "");
    for (const unsigned road : {0u, 1u, 2u}) { // the dialog, sudo, root
        // These two choose the road: an ordinary user without a terminal gets the dialog, one with
        // a terminal gets sudo, and user 0 needs neither. What they replaced is kept and put back
        // right after the call.
        const auto userID = Shell::userID.replace([road] { return road == 2 ? 0u : 501u; });
        const auto terminal = Shell::terminalInput.replace([road] { return road == 1; });
        // Sets the swap up to happen just before the part that runs as root, after the program has
        // looked at the folder. The check before the password can't notice it, so the script has
        // to check again.
        testing_support::swapBeforeRootRuns(mac.root(), agents, at("/Library/LaunchDaemons"));
        const auto problems = BackgroundItems::trash(heldJournal(), {gone});
        Shell::userID.replace(userID);
        Shell::terminalInput.replace(terminal);
        EXPECT_EQ(problems, std::vector<std::string>{"com.example.gone stayed, because /" + user +
                                                     "/Library/LaunchAgents changed after it was looked at"})
            << road;
        // Comparing the text shows that the daemon's file was neither moved nor overwritten.
        EXPECT_EQ(platform::readFile(daemon), "root's own") << road;
        // The real folder was renamed to end in ".real", and the leftover is still inside it.
        EXPECT_TRUE(fs::exists(agents.string() + ".real/com.example.gone.plist")) << road;
        EXPECT_TRUE(nothingMadeInTheTrash()) << road;
        // Removes the link and not what it points to, then gives the real folder its name back, so
        // the next road starts from the same state.
        fs::remove(agents);
        fs::rename(agents.string() + ".real", agents);
    }
}

// The same swap, to a folder without the leftover's file: the script says it stayed, and so it did, in
// the real folder; its record and launchd's override stay with it, so an undo still knows it is off.
TEST_F(WithBackgroundItems, ALeftoverThatStayedBecauseItsFolderWasSwappedKeepsItsRecord) {
    const auto gone = scanned("com.example.gone");
    // Switched off first, so that there are a record and an override that could be lost by
    // mistake.
    ASSERT_EQ(BackgroundItems::set(heldJournal(), {gone}, true), std::vector<std::string>{});
    ASSERT_EQ(recorded(gone), false);
    const fs::path agents = home() / "Library/LaunchAgents";
    const std::string user = fs::relative(home(), mac.root()).string();
    writeJob(mac.root() / ".macsim/owners.plist",
             Plist::Dictionary{{"/" + user + "/Library/LaunchAgents/com.example.gone.plist", 4242}});
    // In this folder the leftover's path leads to nothing, which looks just like a file that was
    // moved away. Going by that alone would drop the record and switch the item on.
    const fs::path empty = mac.root() / "empty";
    fs::create_directories(empty);
    testing_support::swapBeforeRootRuns(mac.root(), agents, empty);
    const auto problems = BackgroundItems::trash(heldJournal(), {gone});
    EXPECT_EQ(problems, std::vector<std::string>{"com.example.gone stayed, because /" + user +
                                                 "/Library/LaunchAgents changed after it was looked at"});
    EXPECT_TRUE(fs::exists(agents.string() + ".real/com.example.gone.plist"));
    // The script's word that the file stayed counts for more than its absence from the old path.
    EXPECT_EQ(recorded(gone), false) << "the record of an item that stayed is kept";
    EXPECT_TRUE(off(gone)) << "launchd still keeps it off";
}

// A Trash that is a file, a link or read-only takes nothing: one line, nothing stopped, no password asked.
TEST_F(WithBackgroundItems, ATrashThatCantTakeAnythingIsOneLine) {
    const auto old = scanned("com.example.olddaemon");
    const auto gone = scanned("com.example.gone");
    const fs::path trash = home() / ".Trash";
    const std::string shown = "/" + trash.lexically_relative(mac.root()).string();
    struct Case {
        // Builds the odd Trash for the case. The lambdas return nothing, which ASSERT needs to be
        // usable inside one.
        std::function<void()> make;
        std::string why;
    };
    std::vector<Case> table{
        {[&] { ASSERT_EQ(platform::writeFileAtomically(trash, "a file"), ""); }, " isn't a folder"},
        {[&] { fs::create_directory_symlink(home(), trash); }, " is a link, not a folder"},
    };
    // Root could write into a read-only folder, so the third case would fail for root and is left
    // out.
    if (!asRoot())
        table.push_back({[&] {
                             fs::create_directory(trash);
                             fs::permissions(trash, fs::perms::owner_read | fs::perms::owner_exec);
                         },
                         " can't be written to (permission denied)"});
    for (const auto& c : table) {
        // Clears what the last case left. For the link this removes the link alone and not the
        // home folder it points to.
        fs::remove_all(trash);
        c.make();
        const auto before = record("launchctl.log");
        // Two items, one line: the Trash is checked once for the whole request, before any item is
        // stopped.
        EXPECT_EQ(BackgroundItems::trash(heldJournal(), {old, gone}),
                  std::vector<std::string>{shown + c.why + ", so nothing was moved to the Trash"});
        EXPECT_EQ(record("launchctl.log"), before) << "nothing was stopped";
        EXPECT_FALSE(record("dialog-prompt"));
        EXPECT_TRUE(fs::exists(old.plist));
        EXPECT_TRUE(fs::exists(gone.plist));
        std::error_code ignored;
        // Gives the owner full rights again, so the next round and the clean-up can remove the
        // folder. An error here changes nothing that is being tested.
        fs::permissions(trash, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

// A property list that can't be looked at is not gone: its record stays, and the line says where it is.
TEST_F(WithBackgroundItems, ATrashedItemThatCantBeLookedAtKeepsItsRecord) {
    if (asRoot()) GTEST_SKIP() << "root looks into every folder";
    const auto gone = scanned("com.example.gone");
    EXPECT_EQ(BackgroundItems::set(heldJournal(), {gone}, true), std::vector<std::string>{});
    const fs::path folder = home() / "Library/LaunchAgents";
    // Without the execute right the names in the folder can be listed, but no file in it can be
    // reached. Whether the property list is still there can't be told, which is not the same as
    // knowing that it is gone.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_write);
    const auto problems = BackgroundItems::trash(heldJournal(), {gone});
    // Has to come before the checks, since the test itself couldn't see the file either.
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(problems, std::vector<std::string>{"com.example.gone is still in /" +
                                                 folder.lexically_relative(mac.root()).string()});
    EXPECT_TRUE(fs::exists(gone.plist));
    EXPECT_EQ(recorded(gone), false);
}

// System items whose labels and file names would break out of a shell line reach launchctl and /bin/mv
// as they are through every administrator script: switching off, trashing, and undo once they're gone.
TEST_F(WithBackgroundItems, HostileLabelsAndNamesReachTheAdministratorsCommandsAsTheyAre) {
    // A label that broke out of its quotes might write a file where the script runs, for example
    // by a redirection. An empty current folder makes that visible at the end.
    testing_support::TempFolder cwd("cwd");
    const testing_support::InFolder inside(cwd.path());
    std::vector<std::string> labels;
    // Each name is used as part of the label, the file name and the program's path, so it passes
    // through every place where a script has to quote it.
    for (const auto& name : testing_support::hostileNames) {
        labels.push_back("com.example." + name);
        writeJob(at("/Library/LaunchDaemons") / (name + ".plist"),
                 Plist::Dictionary{{"Label", labels.back()}, {"Program", "/Library/Gone/" + name}});
    }
    std::vector<BackgroundItem> items;
    // A loop of its own, after all the files are written. Each label must also come through the
    // scan unchanged, or it wouldn't be found here.
    for (const auto& label : labels) items.push_back(scanned(label));

    EXPECT_EQ(BackgroundItems::set(heldJournal(), items, true), std::vector<std::string>{});
    for (const auto& each : items) EXPECT_TRUE(off(each)) << each.label;
    // Undo while their property lists are away: each is enabled again through the script.
    const fs::path away = mac.root() / "away";
    // Moves the whole folder away, so that every item looks removed and undo has to build its
    // script from the records alone.
    fs::rename(at("/Library/LaunchDaemons"), away);
    // This copy is changed by the undo and isn't saved, so the journal on disk still has the
    // records when the trashing starts.
    auto journal = Engine::loadJournal();
    std::vector<std::string> ids;
    for (const auto& each : items) ids.push_back(each.id());
    EXPECT_EQ(BackgroundItems::revert(ids, journal), std::vector<std::string>{});
    for (const auto& each : items) EXPECT_FALSE(off(each)) << each.label;
    fs::rename(away, at("/Library/LaunchDaemons"));
    EXPECT_EQ(BackgroundItems::trash(heldJournal(), items), std::vector<std::string>{});
    // Every file, and nothing else, in the folder the script made: a slip in a line would leave its
    // own name there.
    std::vector<std::string> expected;
    for (const auto& name : testing_support::hostileNames) expected.push_back(name + ".plist");
    auto moved = madeInTheTrash();
    // Both lists are sorted because a folder's entries come in no fixed order.
    std::sort(moved.begin(), moved.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(moved, expected);
    // Nothing was written beside the moves, so no part of a name was run or taken for a
    // redirection.
    EXPECT_TRUE(fs::is_empty(cwd.path()));
}

// Written ahead: a switch-off whose record can't be saved switches nothing off.
TEST_F(WithBackgroundItems, ASwitchOffWhoseRecordCantBeSavedChangesNothing) {
    if (asRoot()) GTEST_SKIP() << "root writes into a read-only folder";
    testing_support::TempFolder folder("unsaved");
    Engine::setFolder(folder.path());
    // Saving needs to create a file here, and a folder without the write right refuses that.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    std::string unsaved;
    // A save that is bound to fail supplies the exact reason, so the line expected below doesn't
    // depend on how the system words it.
    ASSERT_FALSE(Engine::save(Engine::Journal{}, &unsaved));
    const auto sync = scanned("com.example.sync");
    const auto helper = scanned("com.example.helperd");
    const auto problems = BackgroundItems::set(heldJournal(), {sync, helper}, true);
    fs::permissions(folder.path(), fs::perms::owner_all);
    // One line for both items. The records are saved together ahead of any switch, so neither
    // domain is touched.
    EXPECT_EQ(problems, std::vector<std::string>{unsaved + ", so nothing was switched off"});
    const std::string log = "\n" + record("launchctl.log").value_or("");
    // The log has a newline put in front, so a command on its first line would be found as well.
    EXPECT_FALSE(testing_support::contains(log, "\ndisable ")) << log;
    EXPECT_FALSE(testing_support::contains(log, "\nbootout ")) << log;
    EXPECT_FALSE(off(sync));
    EXPECT_FALSE(off(helper));
    EXPECT_TRUE(loaded(sync));
    EXPECT_FALSE(record("dialog-prompt"));
    // The failed save left no half-written file behind.
    EXPECT_TRUE(fs::is_empty(folder.path()));
}
