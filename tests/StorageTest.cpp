// Disk-space items: free names, measuring, the scan of a simulated Mac, and cleaning through the Trash,
// the administrator script and the developer and Time Machine stand-ins.
#include "core/Storage.hpp"

#include "Hostile.hpp"
#include "Roads.hpp"
#include "Run.hpp"
#include "core/Shell.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace hushmark;
using platform::Plist;

namespace {

const std::string cancelled = "Cancelled, so nothing that needs your password changed.";

void filled(const fs::path& file, off_t bytes) {
    fs::create_directories(file.parent_path());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << file;
    if (bytes > 0) {
        ASSERT_EQ(::posix_fallocate(fd, 0, bytes), 0);
    }
    ::close(fd);
}

std::vector<std::string> sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

const StorageItem* find(const std::vector<StorageItem>& items, const std::string& id) {
    for (const auto& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

// The item that must be there: a scan without it fails the test instead of crashing it.
const StorageItem& itemOf(const std::vector<StorageItem>& items, const std::string& id) {
    if (const StorageItem* found = find(items, id)) return *found;
    throw std::runtime_error("no item \"" + id + "\"");
}

// How the scan measured before it walked folders on several threads, kept to show the walk measures
// exactly the same: every entry's lstat, folders listed by path, links never followed.
namespace reference {

std::int64_t folderSize(const fs::path& folder) {
    std::int64_t total = 0;
    std::vector<fs::path> pending{folder};
    while (!pending.empty()) {
        const fs::path current = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        for (fs::directory_iterator entry(current, error), end; !error && entry != end;
             entry.increment(error)) {
            struct stat info {};
            if (::lstat(entry->path().c_str(), &info) != 0) continue;
            if (S_ISDIR(info.st_mode))
                pending.push_back(entry->path());
            else if (!S_ISLNK(info.st_mode))
                total += static_cast<std::int64_t>(info.st_blocks) * 512;
        }
    }
    return total;
}

std::int64_t size(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return 0;
    return S_ISDIR(info.st_mode) ? folderSize(path) : static_cast<std::int64_t>(info.st_blocks) * 512;
}

std::vector<std::string> children(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name != ".DS_Store") entries.push_back(folder + "/" + name);
    }
    return entries;
}

// Every path below the folder, the folder first; links are listed, not followed.
std::vector<std::string> everything(const fs::path& folder) {
    std::vector<std::string> paths{folder.string()};
    for (size_t at = 0; at < paths.size(); ++at) {
        struct stat info {};
        if (::lstat(paths[at].c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        for (auto& child : children(paths[at])) paths.push_back(std::move(child));
        const std::string store = paths[at] + "/.DS_Store";
        if (::lstat(store.c_str(), &info) == 0) paths.push_back(store);
    }
    return paths;
}

} // namespace reference

class StorageOnAMac : public ::testing::Test {
protected:
    explicit StorageOnAMac(std::vector<std::string> initArguments = {"--storage"})
        : mac(std::move(initArguments)) {}

    void SetUp() override {
        platform::useMac(mac.root());
        dialog.emplace();
    }
    void TearDown() override {
        platform::useMac(std::nullopt);
        dialog.reset();
        Storage::setHome(std::nullopt);
    }

    fs::path at(std::string_view macPath) const { return platform::path(mac.root(), macPath); }
    fs::path home() const { return platform::home(mac.root()); }
    // A disk path of the Mac as messages name it.
    std::string shown(const fs::path& disk) const {
        return "/" + disk.lexically_relative(mac.root()).string();
    }
    std::string trash(const std::string& name) const { return (home() / ".Trash" / name).string(); }
    // The one folder an administrator's moves went into.
    fs::path madeInTheTrash() const {
        std::vector<fs::path> made;
        for (const auto& entry : fs::directory_iterator(home() / ".Trash"))
            if (entry.path().filename().string().starts_with("Hushmark.") && !entry.is_symlink())
                made.push_back(entry.path());
        if (made.size() != 1)
            throw std::runtime_error(std::to_string(made.size()) + " folders made in the Trash");
        return made.front();
    }
    void app(const std::string& name, const std::string& identifier) const {
        const fs::path info = at("/Applications/" + name + ".app/Contents/Info.plist");
        fs::create_directories(info.parent_path());
        ASSERT_EQ(
            platform::writeFileAtomically(
                info,
                *Plist(Plist::Dictionary{{"CFBundleIdentifier", identifier}}).serialize(Plist::Format::xml)),
            "");
    }
    // Makes macsim record the paths (macOS paths) as another user's.
    void ownedByAnother(const std::vector<std::string>& macPaths) const {
        Plist::Dictionary owners;
        for (const auto& path : macPaths) owners.emplace(path, 4242);
        ASSERT_EQ(platform::writeFileAtomically(mac.root() / ".macsim/owners.plist",
                                                *Plist(owners).serialize(Plist::Format::binary)),
                  "");
    }

    testing_support::SimulatedMac mac;
    // Not root, no terminal: administrator scripts go through the dialog stand-in on any machine.
    std::optional<testing_support::ThroughTheDialog> dialog;
};

class StorageOnAPlainMac : public StorageOnAMac {
protected:
    StorageOnAPlainMac() : StorageOnAMac({}) {}
};

} // namespace

TEST(Storage, FreeNames) {
    testing_support::TempFolder folder("names");
    const std::string in = folder.path().string();
    EXPECT_EQ(Storage::uniqueName("report.pdf", in), "report.pdf");
    ASSERT_EQ(platform::writeFileAtomically(folder.path() / "report.pdf", ""), "");
    EXPECT_EQ(Storage::uniqueName("report.pdf", in), "report 2.pdf");
    ASSERT_EQ(platform::writeFileAtomically(folder.path() / "report 2.pdf", ""), "");
    EXPECT_EQ(Storage::uniqueName("report.pdf", in), "report 3.pdf");
    fs::create_symlink("/nowhere", folder.path() / "notes");
    EXPECT_EQ(Storage::uniqueName("notes", in), "notes 2") << "a dangling link is something";
    EXPECT_EQ(Storage::uniqueName("a.app", "/nonexistent-folder"), "a.app");
}

// A folder of 4 levels of 8 folders, a 4 KiB file in each of the 4,096 at the bottom: wide enough
// that the walk takes its helpers, each keeping the folders above the one it reads open.
const char* const fewDescriptorsVariable = "HUSHMARK_TEST_FEW_DESCRIPTORS";
constexpr int fanOut = 8;

TEST(StorageFewDescriptors, MeasuresEverything) {
    const char* top = std::getenv(fewDescriptorsVariable);
    if (top == nullptr) GTEST_SKIP() << "runs only as the second process";
    struct rlimit files {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = 24;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
    EXPECT_EQ(Storage::size(top), std::int64_t{fanOut * fanOut * fanOut * fanOut} * 4096);
}

TEST(Storage, AProcessAllowedFewDescriptorsMeasuresEveryFolder) {
    testing_support::TempFolder folder("few");
    for (int a = 0; a < fanOut; ++a)
        for (int b = 0; b < fanOut; ++b)
            for (int c = 0; c < fanOut; ++c)
                for (int d = 0; d < fanOut; ++d)
                    filled(folder.path() / std::to_string(a) / std::to_string(b) / std::to_string(c) /
                               std::to_string(d) / "f",
                           4096);
    testing_support::RunOptions options;
    options.env[fewDescriptorsVariable] = folder.path().string();
    const auto child = testing_support::run(
        platform::executablePath(), {"--gtest_filter=StorageFewDescriptors.MeasuresEverything"}, options);
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
}

TEST(Storage, SizesAreAllocatedBytesAndLinksAreNotFollowed) {
    testing_support::TempFolder folder("sizes");
    const fs::path top = folder.path() / "top";
    filled(top / "a", 1 << 20);
    filled(top / ".hidden", 3 << 16);
    filled(top / "X.app/Contents/MacOS/X", 1 << 18);
    filled(folder.path() / "big", 8 << 20);
    fs::create_symlink(folder.path() / "big", top / "link");
    fs::create_directory_symlink(folder.path(), top / "loop");
    fs::create_directories(folder.path() / "empty/inside/deeper");

    const auto size = [](const fs::path& path) { return Storage::size(path.string()); };
    EXPECT_EQ(size(top / "a"), 1 << 20);
    EXPECT_EQ(size(top), (1 << 20) + (3 << 16) + (1 << 18));
    EXPECT_EQ(size(top / "link"), 0);
    EXPECT_EQ(size(folder.path() / "empty"), 0);
    EXPECT_EQ(size(folder.path() / "missing"), 0);

    ASSERT_EQ(platform::writeFileAtomically(top / ".DS_Store", "x"), "");
    const auto children = Storage::children(top.string());
    EXPECT_EQ(sorted(children),
              sorted({(top / ".hidden").string(), (top / "X.app").string(), (top / "a").string(),
                      (top / "link").string(), (top / "loop").string()}));
    EXPECT_EQ(Storage::children((folder.path() / "missing").string()), std::vector<std::string>{});

    const auto item = Storage::files("x", "X", "detail", std::nullopt, children);
    EXPECT_EQ(sorted(item.paths),
              sorted({(top / ".hidden").string(), (top / "X.app").string(), (top / "a").string()}));
    EXPECT_EQ(item.bytes, (1 << 20) + (3 << 16) + (1 << 18));
    EXPECT_EQ(item.count, 3);
    EXPECT_EQ(item.kind, StorageItem::Kind::files);
}

TEST_F(StorageOnAPlainMac, AFreshMacHasNothingToClean) {
    EXPECT_TRUE(Storage::scan().empty());
    EXPECT_EQ(Storage::unavailableSimulators(), std::vector<std::string>{}) << "no developer tools";
    EXPECT_EQ(Storage::localSnapshotDates(), std::vector<std::string>{});
    // The Finder is on every Mac; nothing has the other identifier.
    EXPECT_EQ(
        Storage::soundLibraryUsers({{"com.apple.finder", "Finder"}, {"com.example.missing", "Missing"}}),
        std::vector<std::string>{"Finder"});
}

TEST_F(StorageOnAMac, ScanFindsEveryPlaceThatHoldsSomething) {
    const auto items = Storage::scan();
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"aerials", "installers", "ios-firmware", "derived-data",
                                             "device-support", "simulators", "caches", "garageband",
                                             "keynote", "snapshots"}));
    for (const auto& item : items) {
        if (item.kind == StorageItem::Kind::snapshots) continue;
        std::int64_t bytes = 0;
        for (const auto& path : item.paths)
            bytes += Storage::size(item.kind == StorageItem::Kind::files ? path : at(path).string());
        EXPECT_EQ(item.bytes, bytes) << item.id;
        EXPECT_GT(item.bytes, 0) << item.id;
        EXPECT_EQ(item.count, static_cast<int>(item.paths.size())) << item.id;
    }

    const auto* caches = &itemOf(items, "caches");
    EXPECT_EQ(sorted(caches->paths), sorted({(home() / "Library/Caches/ExampleCache").string(),
                                             (home() / "Library/Caches/com.example.Browser").string()}));
    EXPECT_EQ(itemOf(items, "derived-data").paths,
              std::vector<std::string>{
                  (home() / "Library/Developer/Xcode/DerivedData/Example-bxkqfnzhdlwcqa").string()})
        << "a folder holding only empty folders takes no space";
    EXPECT_EQ(itemOf(items, "installers").paths,
              std::vector<std::string>{at("/Applications/Install macOS Sequoia.app").string()});
    EXPECT_EQ(itemOf(items, "aerials").caveat,
              "You use an aerial wallpaper or screen saver now, so macOS will download it again.");
    EXPECT_EQ(itemOf(items, "aerials").count, 3);

    const auto* garageband = &itemOf(items, "garageband");
    EXPECT_EQ(garageband->title, "GarageBand");
    EXPECT_EQ(garageband->detail, "One of Apple's optional apps. It reinstalls free from the App Store.");
    EXPECT_EQ(garageband->caveat, std::nullopt);
    EXPECT_EQ(garageband->paths,
              (std::vector<std::string>{at("/Applications/GarageBand.app").string(),
                                        at("/Library/Application Support/GarageBand").string(),
                                        at("/Library/Audio/Apple Loops/Apple").string()}));

    const std::string devices =
        "/" + fs::relative(home(), mac.root()).string() + "/Library/Developer/CoreSimulator/Devices/";
    const auto* simulators = &itemOf(items, "simulators");
    EXPECT_EQ(sorted(simulators->paths), sorted({devices + "1F0E2D3C-4B5A-4968-8776-655443322110",
                                                 devices + "2A1B3C4D-5E6F-4071-8293-A4B5C6D7E8F9"}));
    EXPECT_EQ(simulators->kind, StorageItem::Kind::simulators);

    const auto* snapshots = &itemOf(items, "snapshots");
    EXPECT_EQ(snapshots->paths,
              (std::vector<std::string>{"2026-01-12-093000", "2026-01-12-103000", "2026-01-12-113000"}));
    EXPECT_EQ(snapshots->bytes, 0);
    EXPECT_EQ(snapshots->count, 3);
}

TEST_F(StorageOnAMac, AppsSharingTheSoundLibraryKeepIt) {
    app("Logic Pro", "com.apple.logic10");
    auto garageband = itemOf(Storage::scan(), "garageband");
    EXPECT_EQ(garageband.paths, std::vector<std::string>{at("/Applications/GarageBand.app").string()});
    EXPECT_EQ(garageband.caveat, "Its sound library stays, because Logic Pro uses it too.");

    app("MainStage", "com.apple.mainstage3");
    EXPECT_EQ(itemOf(Storage::scan(), "garageband").caveat,
              "Its sound library stays, because Logic Pro and MainStage uses it too.");
}

TEST_F(StorageOnAMac, SimulatorsNeedTheDeveloperToolsAndTheirJson) {
    // A tool that answers something else than the device list.
    const fs::path xcrun = at("/usr/bin/xcrun");
    for (const char* output : {"[]", "{\"devices\": []}", "{\"devices\": {\"r\": {}}}", "not json",
                               "{\"devices\": {\"r\": [{\"dataPath\": \"/x/A/data\"}, 3]}}"}) {
        fs::remove(xcrun);
        ASSERT_EQ(
            platform::writeFileAtomically(xcrun, "#!/bin/sh\necho '" + std::string(output) + "'\n", 0755),
            "");
        EXPECT_EQ(Storage::unavailableSimulators(), std::vector<std::string>{}) << output;
    }
    ASSERT_EQ(
        platform::writeFileAtomically(
            xcrun,
            "#!/bin/sh\necho '{\"devices\": {\"a\": [{\"dataPath\": \"/x/A/data\"}, {\"name\": 1}]}}'\n",
            0755),
        "");
    EXPECT_EQ(Storage::unavailableSimulators(), std::vector<std::string>{"/x/A"});

    fs::remove_all(at("/Applications/Xcode.app"));
    EXPECT_EQ(Storage::unavailableSimulators(), std::vector<std::string>{}) << "xcode-select finds no tools";
    fs::remove(xcrun);
    EXPECT_EQ(Storage::unavailableSimulators(), std::vector<std::string>{}) << "no xcrun";
}

TEST_F(StorageOnAMac, CleanMovesFilesToTheTrashAndDeletesTheRest) {
    const auto items = Storage::scan();
    const auto caches = itemOf(items, "caches");
    const auto simulators = itemOf(items, "simulators");
    const auto snapshots = itemOf(items, "snapshots");
    const auto result = Storage::clean({caches, simulators, snapshots});
    EXPECT_EQ(result.failures, std::vector<std::string>{});
    EXPECT_EQ(result.protectedCount, 0);
    EXPECT_EQ(result.protectedBytes, 0);

    for (const auto& path : caches.paths) EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(trash("ExampleCache/data")));
    EXPECT_TRUE(fs::exists(trash("com.example.Browser/Cache.db")));
    EXPECT_TRUE(fs::exists(home() / "Library/Caches/com.apple.Safari"));
    for (const auto& folder : simulators.paths) EXPECT_FALSE(fs::exists(at(folder))) << folder;
    EXPECT_TRUE(
        fs::exists(home() / "Library/Developer/CoreSimulator/Devices/3B2C4D5E-6F70-4182-93A4-B5C6D7E8F90A"));
    EXPECT_EQ(Storage::localSnapshotDates(), std::vector<std::string>{});
    EXPECT_EQ(platform::readFile(mac.root() / ".macsim/dialog-prompt"),
              "Hushmark needs your password to move items only an administrator can change.");

    const auto again = Storage::scan();
    EXPECT_EQ(find(again, "caches"), nullptr);
    EXPECT_EQ(find(again, "simulators"), nullptr);
    EXPECT_EQ(find(again, "snapshots"), nullptr);
}

TEST_F(StorageOnAMac, AnotherUsersItemsMoveInOneScriptUnderFreeNames) {
    // Two items of one name in different folders, one with a quote in it, both another user's.
    for (const char* folder : {"/Applications/Old", "/Library/Old"})
        filled(at(std::string(folder) + "/it's.app/x"), 1 << 16);
    ownedByAnother(
        {"/Applications/Install macOS Sequoia.app", "/Applications/Old/it's.app", "/Library/Old/it's.app"});
    ASSERT_EQ(platform::writeFileAtomically(trash("it's.app"), "earlier"), "");
    auto installers = itemOf(Storage::scan(), "installers");
    const auto both =
        Storage::files("old", "Old", "d", std::nullopt,
                       {at("/Applications/Old/it's.app").string(), at("/Library/Old/it's.app").string()});

    const auto result = Storage::clean({installers, both});
    EXPECT_EQ(result.failures, std::vector<std::string>{});
    EXPECT_EQ(result.protectedCount, 0);
    EXPECT_FALSE(fs::exists(installers.paths.at(0)));
    const fs::path moved = madeInTheTrash();
    EXPECT_TRUE(fs::exists(moved / "Install macOS Sequoia.app/Contents/SharedSupport/SharedSupport.dmg"));
    EXPECT_EQ(platform::readFile(trash("it's.app")), "earlier");
    EXPECT_TRUE(fs::exists(moved / "it's.app/x"));
    EXPECT_TRUE(fs::exists(moved / "it's 2.app/x"));
    EXPECT_TRUE(fs::exists(mac.root() / ".macsim/dialog-prompt"));
}

// Another user's installers and snapshot dates named to break out of a shell line reach /bin/mv and
// tmutil as they are, and run nothing.
TEST_F(StorageOnAMac, HostileNamesReachTheAdministratorsCommandsAsTheyAre) {
    testing_support::TempFolder cwd("cwd");
    const testing_support::InFolder inside(cwd.path());
    std::vector<std::string> owned{"/Applications/Install macOS Sequoia.app"};
    std::string dates;
    for (const auto& name : testing_support::hostileNames) {
        filled(at("/Applications/Install macOS " + name + ".app/x"), 1 << 16);
        owned.push_back("/Applications/Install macOS " + name + ".app");
        dates += "2026-01-12-093000" + name + "\n";
    }
    ownedByAnother(owned);
    ASSERT_EQ(platform::writeFileAtomically(mac.root() / ".macsim/snapshots", dates), "");
    const auto items = Storage::scan();
    const auto installers = itemOf(items, "installers");
    ASSERT_EQ(installers.count, 5);

    const auto result = Storage::clean({installers, itemOf(items, "snapshots")});
    EXPECT_EQ(result.failures, std::vector<std::string>{});
    std::vector<std::string> moved;
    for (const auto& entry : fs::directory_iterator(madeInTheTrash()))
        moved.push_back(entry.path().filename().string());
    std::vector<std::string> expected{"Install macOS Sequoia.app"};
    for (const auto& name : testing_support::hostileNames)
        expected.push_back("Install macOS " + name + ".app");
    EXPECT_EQ(sorted(moved), sorted(expected));
    EXPECT_EQ(Storage::localSnapshotDates(), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_empty(cwd.path()));
}

// The administrator's moves go into a folder the script makes and enters itself: links planted at
// names in the Trash, the Trash itself a link, or the new folder swapped for one while it is made
// never take the moves out of the Trash.
TEST_F(StorageOnAMac, TheAdministratorsMovesStayInTheTrash) {
    testing_support::TempFolder elsewhere("elsewhere");
    ownedByAnother({"/Applications/Install macOS Sequoia.app"});
    const auto installers = itemOf(Storage::scan(), "installers");
    const auto outsideIsEmpty = [&] { return fs::is_empty(elsewhere.path()); };

    for (const char* name : {"Install macOS Sequoia.app", "Install macOS Sequoia 2.app"})
        fs::create_directory_symlink(elsewhere.path(), trash(name));
    EXPECT_EQ(Storage::clean({installers}).failures, std::vector<std::string>{});
    EXPECT_TRUE(outsideIsEmpty());
    EXPECT_TRUE(fs::exists(madeInTheTrash() / "Install macOS Sequoia.app/Contents"));

    // Back in its place for the next two: the Trash a link, then the made folder swapped for a link.
    const fs::path installer = installers.paths.at(0);
    fs::rename(madeInTheTrash() / "Install macOS Sequoia.app", installer);
    fs::remove_all(madeInTheTrash());
    const fs::path trashFolder = home() / ".Trash";
    fs::rename(trashFolder, home() / "Trash before");
    fs::create_directory_symlink(elsewhere.path(), trashFolder);
    EXPECT_EQ(Storage::clean({installers}).failures,
              std::vector<std::string>{shown(trashFolder) +
                                       " is a link, not a folder, so nothing was moved to the Trash"});
    // The script checks again, for a Trash made a link after the clean looked.
    const auto ran =
        Shell::admin({Storage::adminMoveLine({{installer.string(), "", "x"}}, trashFolder.string())}, "p");
    EXPECT_EQ(Shell::problem(ran),
              shown(trashFolder) + " isn't a plain folder, so nothing that needs your password moved");
    EXPECT_TRUE(fs::exists(installer));
    EXPECT_TRUE(outsideIsEmpty());
    fs::remove(trashFolder);
    fs::rename(home() / "Trash before", trashFolder);

    // A folder above the Trash made a link while the password is asked for, to a place with a folder
    // of that name: root works only in the Trash that was looked at.
    const fs::path above = home() / "Above";
    fs::create_directories(above / "Trash");
    fs::create_directories(elsewhere.path() / "Trash");
    testing_support::swapBeforeRootRuns(mac.root(), above, elsewhere.path());
    const auto swappedAbove = Shell::admin(
        {Storage::adminMoveLine({{installer.string(), "", "x"}}, (above / "Trash").string())}, "p");
    EXPECT_EQ(Shell::problem(swappedAbove),
              shown(above / "Trash") + " isn't a plain folder, so nothing that needs your password moved");
    EXPECT_TRUE(fs::exists(installer));
    EXPECT_TRUE(fs::is_empty(elsewhere.path() / "Trash"));
    fs::remove_all(elsewhere.path() / "Trash");
    fs::remove(above);
    fs::remove_all(home() / "Above.real");
    fs::remove(at("/bin/sh"));
    fs::create_symlink("/bin/sh", at("/bin/sh"));

    const fs::path mktemp = at("/usr/bin/mktemp");
    fs::remove(mktemp);
    ASSERT_EQ(platform::writeFileAtomically(mktemp,
                                            "#!/bin/sh\nd=$(/usr/bin/mktemp \"$@\") || exit 1\n"
                                            "rmdir \"$d\" && ln -s " +
                                                Shell::quote(elsewhere.path().string()) +
                                                " \"$d\"\necho \"$d\"\n",
                                            0755),
              "");
    EXPECT_EQ(Storage::clean({installers}).failures,
              std::vector<std::string>{"The folder made in the Trash changed as it was made, so nothing that "
                                       "needs your password moved"});
    EXPECT_TRUE(fs::exists(installer));
    EXPECT_TRUE(outsideIsEmpty());
}

// A move the administrator's script could not make says so with the Mac's own paths, and leaves no
// folder behind in the Trash.
TEST_F(StorageOnAMac, AnAdministratorsMoveThatFailsNamesMacOSPathsAndLeavesNoFolder) {
    ownedByAnother({"/Applications/Install macOS Sequoia.app"});
    const auto installers = itemOf(Storage::scan(), "installers");
    // Stand-ins that fail as macOS's own do, naming the paths they were given.
    const std::pair<const char*, std::string> table[] = {
        {"/bin/mv", "#!/bin/sh\necho \"mv: rename $2 to $3: Operation not permitted\" >&2\nexit 1\n"},
        {"/usr/bin/mktemp",
         "#!/bin/sh\necho \"mktemp: mkdtemp failed on $2: Permission denied\" >&2\nexit 1\n"},
    };
    const std::string said[] = {
        "/Applications/Install macOS Sequoia.app couldn't be moved to the Trash (Operation not permitted)",
        "mktemp: mkdtemp failed on ./Hushmark.XXXXXX: Permission denied",
    };
    for (size_t i = 0; i < std::size(table); ++i) {
        const fs::path program = at(table[i].first);
        const fs::path host = fs::read_symlink(program);
        fs::remove(program);
        ASSERT_EQ(platform::writeFileAtomically(program, table[i].second, 0755), "");
        const auto result = Storage::clean({installers});
        fs::remove(program);
        fs::create_symlink(host, program);
        EXPECT_EQ(result.failures, std::vector<std::string>{said[i]});
        EXPECT_TRUE(fs::exists(installers.paths.at(0)));
        for (const auto& entry : fs::directory_iterator(home() / ".Trash"))
            EXPECT_FALSE(entry.path().filename().string().starts_with("Hushmark.")) << entry.path();
    }
}

TEST_F(StorageOnAMac, ACancelledDialogGivesOneLine) {
    ASSERT_EQ(mac.macsim({"dialog", "cancel"}).status, 0);
    ownedByAnother({"/Applications/Install macOS Sequoia.app"});
    const auto items = Storage::scan();
    const auto result = Storage::clean({itemOf(items, "snapshots"), itemOf(items, "installers")});
    EXPECT_EQ(result.failures, std::vector<std::string>{cancelled});
    EXPECT_EQ(Storage::localSnapshotDates().size(), 3u);
    EXPECT_TRUE(fs::exists(itemOf(items, "installers").paths.at(0)));
}

TEST_F(StorageOnAMac, FailingSimulatorDeletionIsAProblemLine) {
    const auto simulators = itemOf(Storage::scan(), "simulators");
    fs::remove_all(at("/Applications/Xcode.app"));
    const auto result = Storage::clean({simulators});
    EXPECT_EQ(result.failures,
              std::vector<std::string>{"Simulators: xcrun: error: invalid active developer path "
                                       "(/Library/Developer/CommandLineTools), missing xcrun at: "
                                       "/Library/Developer/CommandLineTools/usr/bin/xcrun"});
}

TEST_F(StorageOnAMac, WhatMacOSProtectsIsCountedNotReported) {
    if (::geteuid() == 0) GTEST_SKIP() << "root moves files out of a read-only folder";
    const auto aerials = itemOf(Storage::scan(), "aerials");
    const fs::path videos = home() / "Library/Application Support/com.apple.wallpaper/aerials/videos";
    const std::int64_t protectedBytes = Storage::size(videos.string());
    fs::permissions(videos, fs::perms::owner_read | fs::perms::owner_exec);
    const auto result = Storage::clean({aerials});
    fs::permissions(videos, fs::perms::owner_all);
    EXPECT_EQ(result.failures, std::vector<std::string>{});
    EXPECT_EQ(result.protectedCount, 2);
    EXPECT_EQ(result.protectedBytes, protectedBytes);
    EXPECT_EQ(Storage::children(videos.string()).size(), 2u);
    EXPECT_FALSE(fs::exists(at("/Library/Application Support/com.apple.idleassetsd/Customer/4KSDR240FPS")));
}

// A Trash that can take nothing is the clean's one line: nothing is tried, counted or asked for.
TEST_F(StorageOnAMac, ATrashThatIsNoWritableFolderIsOneLineAndNothingMoves) {
    ownedByAnother({"/Applications/Install macOS Sequoia.app"});
    const auto items = Storage::scan();
    const std::vector<StorageItem> chosen{itemOf(items, "caches"), itemOf(items, "installers"),
                                          itemOf(items, "derived-data")};
    const fs::path trash = home() / ".Trash";
    struct Case {
        std::function<void()> make;
        std::string why;
    };
    std::vector<Case> table{
        {[&] { ASSERT_EQ(platform::writeFileAtomically(trash, "a file"), ""); }, " isn't a folder"},
        {[&] { ASSERT_EQ(::mkfifo(trash.c_str(), 0600), 0); }, " isn't a folder"},
    };
    if (::geteuid() != 0)
        table.push_back({[&] {
                             fs::create_directory(trash);
                             fs::permissions(trash, fs::perms::owner_read | fs::perms::owner_exec);
                         },
                         " can't be written to (permission denied)"});
    for (const auto& c : table) {
        fs::remove_all(trash);
        c.make();
        const auto result = Storage::clean(chosen);
        std::error_code ignored;
        fs::permissions(trash, fs::perms::owner_all, fs::perm_options::add, ignored);
        EXPECT_EQ(result.failures,
                  std::vector<std::string>{shown(trash) + c.why + ", so nothing was moved to the Trash"});
        EXPECT_EQ(result.protectedCount, 0);
        EXPECT_EQ(result.protectedBytes, 0);
        for (const auto& item : chosen)
            for (const auto& path : item.paths) EXPECT_TRUE(fs::exists(path)) << path;
        EXPECT_FALSE(fs::exists(mac.root() / ".macsim/dialog-prompt"));
    }
}

// macOS makes the Trash again when it is missing; one the clean can't even look at is its one line.
TEST_F(StorageOnAMac, AMissingTrashIsMadeAndOneThatCantBeLookedAtIsRefused) {
    const fs::path trashFolder = home() / ".Trash";
    fs::remove_all(trashFolder);
    EXPECT_EQ(Storage::clean({itemOf(Storage::scan(), "caches")}).failures, std::vector<std::string>{});
    struct stat info {};
    ASSERT_EQ(::lstat(trashFolder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the Trash is the user's alone";
    EXPECT_TRUE(fs::exists(trash("ExampleCache/data")));

    if (::geteuid() == 0) GTEST_SKIP() << "root looks into any folder";
    filled(home() / "Library/Caches/com.example.Later/data", 1 << 16);
    const auto caches = itemOf(Storage::scan(), "caches");
    fs::permissions(home(), fs::perms::owner_exec, fs::perm_options::remove);
    const auto result = Storage::clean({caches});
    fs::permissions(home(), fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_EQ(result.failures, std::vector<std::string>{shown(trashFolder) +
                                                        " can't be looked at (permission denied), so nothing "
                                                        "was moved to the Trash"});
    for (const auto& path : caches.paths) EXPECT_TRUE(fs::exists(path)) << path;
}

// A move that fails for another reason than the system refusing the item is a problem, not protected.
TEST_F(StorageOnAMac, OnlyWhatTheSystemRefusesCountsAsProtected) {
    const std::string name(254, 'x');
    filled(home() / "Library/Caches" / name / "data", 1 << 16);
    filled(trash(name), 0); // so its free name is too long
    const auto caches = itemOf(Storage::scan(), "caches");
    const auto result = Storage::clean({caches});
    EXPECT_EQ(result.failures,
              std::vector<std::string>{shown(home() / "Library/Caches" / name) +
                                       " couldn't be moved to the Trash (file name too long)"});
    EXPECT_EQ(result.protectedCount, 0);
    EXPECT_TRUE(fs::exists(home() / "Library/Caches" / name / "data"));
}

TEST_F(StorageOnAMac, ThePathsAreFoundUnderTheHomeOfTheMoment) {
    testing_support::TempFolder other("home");
    filled(other.path() / "Library/Caches/com.example.Other/x", 1 << 16);
    Storage::setHome(other.path());
    const auto caches = itemOf(Storage::scan(), "caches");
    EXPECT_EQ(caches.paths,
              std::vector<std::string>{(other.path() / "Library/Caches/com.example.Other").string()});
}

// Entries of every kind the walk must treat as before: links in and out, loops, unreadable and
// unsearchable folders, special files, hard links, sparse and empty files, odd names, depth and width.
static void oddEntries(const fs::path& home, const fs::path& outside) {
    filled(outside / "big", 4 << 20);
    filled(outside / "folder/inside", 1 << 20);
    const fs::path odd = home / "Library/Caches/com.example.Odd";
    filled(odd / "plain", 5000);
    filled(odd / ".DS_Store", 4096);
    ASSERT_EQ(platform::writeFileAtomically(odd / "empty", ""), "");
    {
        const int fd = ::open((odd / "sparse").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 1 << 30), 0);
        ::close(fd);
    }
    fs::create_hard_link(odd / "plain", odd / "hard link");
    fs::create_symlink(outside / "big", odd / "to a file outside");
    fs::create_directory_symlink(outside / "folder", odd / "to a folder outside");
    fs::create_symlink(odd / "nowhere", odd / "dangling");
    fs::create_directory_symlink(odd, odd / "loop");
    ASSERT_EQ(::mkfifo((odd / "fifo").c_str(), 0644), 0);
    const int socket = testing_support::boundSocket(odd / "sock");
    ASSERT_GE(socket, 0);
    ::close(socket);
    for (const char* name :
         {"a name with blanks", "it's \"quoted\"", "new\nline", "not utf-8 \xff\xfe", "-dash"})
        filled(odd / "names" / name / "file", 8192);
    filled(odd / "locked/file", 1 << 16);
    fs::permissions(odd / "locked", fs::perms::none);
    filled(odd / "listable only/file", 1 << 16);
    fs::create_directory(odd / "listable only/folder");
    fs::permissions(odd / "listable only", fs::perms::owner_read);
    fs::path deep = odd / "deep";
    for (int level = 0; level < 40; ++level) deep /= "level" + std::to_string(level);
    filled(deep / "bottom", 4096);
    for (int n = 0; n < 300; ++n) filled(odd / "wide" / std::to_string(n) / "f", 4096 * (n % 4));
    filled(home / "Library/Caches/com.example.Real/data", 1 << 18);
    fs::create_directory_symlink(outside / "folder", home / "Library/Caches/com.example.Link");
    fs::create_directory_symlink(outside / "folder", home / "Library/Developer/Xcode/DerivedData/Linked");
}

static void unlockOddEntries(const fs::path& home) {
    const fs::path odd = home / "Library/Caches/com.example.Odd";
    std::error_code ignored;
    fs::permissions(odd / "locked", fs::perms::owner_all, ignored);
    fs::permissions(odd / "listable only", fs::perms::owner_all, ignored);
}

class StorageWalk : public ::testing::TestWithParam<std::vector<std::string>> {};

// The walk measures each entry of a Mac, one at a time and all together, as the reference does, lists
// each folder as it does, and the scan's items are made of those sizes.
TEST_P(StorageWalk, MeasuresEveryEntryOfAMacAsBefore) {
    testing_support::SimulatedMac mac(GetParam());
    testing_support::TempFolder outside("outside");
    const fs::path home = platform::home(mac.root());
    const bool odd = std::find(GetParam().begin(), GetParam().end(), "--storage") != GetParam().end();
    if (odd) oddEntries(home, outside.path());

    const auto paths = reference::everything(mac.root());
    std::vector<std::int64_t> expected;
    for (const auto& path : paths) {
        expected.push_back(reference::size(path));
        EXPECT_EQ(Storage::size(path), expected.back()) << path;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            EXPECT_EQ(Storage::children(path), reference::children(path)) << path;
        }
    }
    EXPECT_EQ(Storage::sizes(paths), expected);
    EXPECT_GT(expected.front(), 0);

    platform::useMac(mac.root());
    for (const auto& item : Storage::scan()) {
        if (item.kind == StorageItem::Kind::snapshots) continue;
        std::int64_t bytes = 0;
        for (const auto& path : item.paths) {
            const auto measured = reference::size(
                item.kind == StorageItem::Kind::files ? path : platform::path(mac.root(), path).string());
            EXPECT_GT(measured, 0) << path;
            bytes += measured;
        }
        EXPECT_EQ(item.bytes, bytes) << item.id;
    }
    platform::useMac(std::nullopt);
    if (odd) unlockOddEntries(home);
}

INSTANTIATE_TEST_SUITE_P(
    OnEveryTestMac, StorageWalk,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--storage"},
                      std::vector<std::string>{"--background", "--storage", "--models", "none"},
                      std::vector<std::string>{"--model-bytes", "5000000"},
                      std::vector<std::string>{"--no-asset-framework", "--version", "15.1"},
                      std::vector<std::string>{"--storage", "--build-files", "4000", "--cache-files",
                                               "3000"}));

// A place that is itself a link measures as the link and is not listed; a link in a place is not
// followed; and a place that became a link after the scan keeps what it points to.
TEST_F(StorageOnAMac, LinksNeverTakeTheScanOrTheCleanOutOfAPlace) {
    testing_support::TempFolder outside("outside");
    oddEntries(home(), outside.path());
    unlockOddEntries(home());
    const auto before = Storage::scan();
    const auto caches = itemOf(before, "caches");
    EXPECT_EQ(std::count(caches.paths.begin(), caches.paths.end(),
                         (home() / "Library/Caches/com.example.Link").string()),
              0);
    EXPECT_EQ(std::count(caches.paths.begin(), caches.paths.end(),
                         (home() / "Library/Caches/com.example.Odd").string()),
              1);
    EXPECT_EQ(itemOf(before, "derived-data").count, 1) << "a link in DerivedData takes no space";

    // ~/Library/Caches and DerivedData become links to the user's documents.
    const fs::path documents = home() / "Documents/Papers";
    filled(documents / "com.example.Browser/letter.pdf", 1 << 20);
    filled(documents / "ExampleCache/thesis.tex", 1 << 20);
    fs::rename(home() / "Library/Caches", home() / "Caches before");
    fs::create_directory_symlink(documents, home() / "Library/Caches");
    const fs::path derivedData = home() / "Library/Developer/Xcode/DerivedData";
    fs::rename(derivedData, home() / "DerivedData before");
    fs::create_directory_symlink(documents, derivedData);
    EXPECT_EQ(Storage::size((home() / "Library/Caches").string()), 0);
    EXPECT_EQ(Storage::children((home() / "Library/Caches").string()), std::vector<std::string>{});
    const auto after = Storage::scan();
    EXPECT_EQ(find(after, "caches"), nullptr);
    EXPECT_EQ(find(after, "derived-data"), nullptr);

    // The items measured before the change stay where they are now.
    const auto result = Storage::clean({caches, itemOf(before, "derived-data")});
    EXPECT_EQ(sorted(result.failures),
              (std::vector<std::string>{shown(home() / "Library/Caches/ExampleCache") +
                                            " changed after it was measured, so it stayed",
                                        shown(home() / "Library/Caches/com.example.Browser") +
                                            " changed after it was measured, so it stayed"}));
    EXPECT_TRUE(fs::exists(documents / "com.example.Browser/letter.pdf"));
    EXPECT_TRUE(fs::exists(documents / "ExampleCache/thesis.tex"));
    EXPECT_TRUE(fs::is_empty(home() / ".Trash"));

    // Back in place, the caches go to the Trash with the links in them, and what they point to stays.
    fs::remove(home() / "Library/Caches");
    fs::rename(home() / "Caches before", home() / "Library/Caches");
    const auto again = itemOf(Storage::scan(), "caches");
    fs::create_directory_symlink(outside.path() / "folder", home() / "Library/Caches/com.example.Real/out");
    EXPECT_EQ(Storage::clean({again}).failures, std::vector<std::string>{});
    EXPECT_TRUE(fs::is_symlink(trash("com.example.Real/out")));
    EXPECT_TRUE(fs::is_symlink(trash("com.example.Odd/to a folder outside")));
    EXPECT_TRUE(fs::exists(outside.path() / "folder/inside"));
    EXPECT_TRUE(fs::exists(outside.path() / "big"));
    EXPECT_TRUE(fs::is_symlink(home() / "Library/Caches/com.example.Link"));
}
