#include "core/Storage.hpp"

#include "core/Guarded.hpp"
#include "core/Shell.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"
#include "platform/Text.hpp"
#include "platform/Workspace.hpp"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace hushmark::Storage {

namespace fs = std::filesystem;

namespace {

Guarded<fs::path>& homeSetting() {
    static Guarded<fs::path> value;
    return value;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::string lastComponent(const std::string& path) {
    return fs::path(path).lexically_normal().filename().string();
}

// A path is moved only while neither it nor its folder is a link: one put there since the scan
// would take the move out of the place that was measured.
bool outOfPlace(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return true;
    const fs::path folder = fs::path(path).lexically_normal().parent_path();
    return ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

// Whether a failed move to the Trash was the system refusing the item: only that counts as protected.
bool refused(const std::error_code& error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::read_only_file_system;
}

// `name`, or "base 2.ext", "base 3.ext", ...: the first that none of `given` is; it joins them.
std::string nameAmong(const std::string& name, std::set<std::string>& given) {
    const fs::path plain(name);
    std::string candidate = name;
    for (int n = 2; given.count(candidate) != 0; ++n)
        candidate = plain.stem().string() + " " + std::to_string(n) + plain.extension().string();
    given.insert(candidate);
    return candidate;
}

std::string mapped(std::string_view macPath) {
    return platform::path(macPath).string();
}

std::string tilde(std::string_view below) {
    return (home() / below).string();
}

std::vector<std::string> childrenWhere(const std::string& folder,
                                       const std::function<bool(const std::string& name)>& keep) {
    std::vector<std::string> kept;
    for (auto& child : children(folder))
        if (keep(lastComponent(child))) kept.push_back(std::move(child));
    return kept;
}

// A files item before it is measured: the candidate paths, nothing counted yet.
StorageItem unmeasured(const std::string& id, const std::string& title, const std::string& detail,
                       const std::optional<std::string>& caveat, std::vector<std::string> paths) {
    return {id, title, detail, caveat, StorageItem::Kind::files, std::move(paths)};
}

// Keeps, in order, the paths that take space; `measured` holds the size of each path.
void keepWhatTakesSpace(StorageItem& item, const std::int64_t* measured) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < item.paths.size(); ++i) {
        if (measured[i] <= 0) continue;
        kept.push_back(std::move(item.paths[i]));
        item.bytes += measured[i];
    }
    item.paths = std::move(kept);
    item.count = static_cast<int>(item.paths.size());
}

// Moves a files item's paths to the Trash. What another user owns is planned for the administrator,
// what the system refuses stays and is counted as protected.
void trashFiles(const StorageItem& item, CleanResult& result, std::vector<AdminMove>& adminMoves) {
    const uid_t me = platform::uid();
    for (const auto& path : item.paths) {
        if (!exists(path)) continue;
        if (outOfPlace(path)) {
            result.failures.push_back(platform::shown(path) + " changed after it was measured, so it stayed");
            continue;
        }
        std::error_code error;
        if (platform::moveToTrash(path, error) || !exists(path)) continue;
        if (auto owner = platform::owner(path); owner && *owner != me) {
            adminMoves.push_back({path, "", platform::shown(path)});
        } else if (refused(error)) {
            ++result.protectedCount;
            result.protectedBytes += size(path);
        } else {
            result.failures.push_back(platform::shown(path) + " couldn't be moved to the Trash (" +
                                      platform::lowercased(error.message()) + ")");
        }
    }
}

const std::string oneAppleApp = "One of Apple's optional apps. It reinstalls free from the App Store.";

StorageItem aerials() {
    const std::string index = tilde("Library/Application Support/com.apple.wallpaper/Store/Index.plist");
    std::optional<std::string> caveat;
    if (plistText(index).find("aerial") != std::string::npos)
        caveat = "You use an aerial wallpaper or screen saver now, so macOS will download it again.";
    auto paths = children(tilde("Library/Application Support/com.apple.wallpaper/aerials/videos"));
    platform::append(paths, children(mapped("/Library/Application Support/com.apple.idleassetsd/Customer")));
    return unmeasured(
        "aerials", "Aerial wallpaper videos",
        "Videos for the moving aerial wallpapers and screen savers. macOS downloads one again when you "
        "choose it.",
        caveat, paths);
}

StorageItem installers() {
    return unmeasured("installers", "macOS installers",
                      "Old \"Install macOS\" apps left in Applications after an upgrade.", std::nullopt,
                      childrenWhere(mapped("/Applications"), [](const std::string& name) {
                          return name.starts_with("Install macOS") && name.ends_with(".app");
                      }));
}

StorageItem iosFirmware() {
    auto paths = children(tilde("Library/iTunes/iPhone Software Updates"));
    platform::append(paths, children(tilde("Library/iTunes/iPad Software Updates")));
    return unmeasured(
        "ios-firmware", "iPhone and iPad updates",
        "Software update files Finder downloaded for iPhones and iPads. They download again when "
        "needed.",
        std::nullopt, paths);
}

StorageItem derivedData() {
    return unmeasured("derived-data", "Xcode build data",
                      "Xcode's DerivedData folder. Xcode rebuilds it on the next build.", std::nullopt,
                      children(tilde("Library/Developer/Xcode/DerivedData")));
}

StorageItem deviceSupport() {
    std::vector<std::string> paths;
    for (const char* platform : {"iOS", "watchOS", "tvOS", "visionOS"})
        platform::append(
            paths, children(tilde("Library/Developer/Xcode/" + std::string(platform) + " DeviceSupport")));
    return unmeasured(
        "device-support", "Xcode device support",
        "Debug symbols Xcode copied from each iPhone, iPad and Watch you connected. They copy again "
        "on the next connection.",
        std::nullopt, paths);
}

StorageItem simulators() {
    StorageItem item{"simulators",
                     "Unavailable simulators",
                     "Simulators for runtimes that are no longer installed, so they can't run.",
                     "Deleted right away, not moved to the Trash.",
                     StorageItem::Kind::simulators,
                     unavailableSimulators()};
    item.count = static_cast<int>(item.paths.size());
    return item;
}

StorageItem caches() {
    return unmeasured(
        "caches", "App caches",
        "Files apps keep to load faster. Apps rebuild them, so the first launch afterwards can be "
        "slower.",
        "Quit your apps first. The macOS caches Hushmark knows about are left alone.",
        childrenWhere(tilde("Library/Caches"), [](const std::string& name) { return !isAppleCache(name); }));
}

std::vector<StorageItem> optionalApps() {
    std::vector<StorageItem> items;
    std::optional<std::vector<std::string>> sharing;
    for (const auto& app : appleApps()) {
        const std::string location = mapped("/Applications/" + app.name + ".app");
        if (!exists(location)) continue;
        if (!sharing) sharing = soundLibraryUsers(soundLibraryApps());
        std::vector<std::string> paths{location};
        std::optional<std::string> caveat;
        if (!app.libraryPaths.empty() && !sharing->empty()) {
            std::string names;
            for (const auto& name : *sharing) names += (names.empty() ? "" : " and ") + name;
            caveat = "Its sound library stays, because " + names + " uses it too.";
        } else {
            for (const auto& library : app.libraryPaths)
                if (exists(mapped(library))) paths.push_back(mapped(library));
        }
        items.push_back(unmeasured(app.id, app.name, oneAppleApp, caveat, paths));
    }
    return items;
}

StorageItem snapshots() {
    StorageItem item{
        "snapshots",
        "Time Machine local snapshots",
        "Hourly copies Time Machine keeps on this disk between backups. macOS counts them as System "
        "Data.",
        "Deleted right away, not moved to the Trash. Your backups on the backup disk aren't touched.",
        StorageItem::Kind::snapshots,
        localSnapshotDates()};
    item.count = static_cast<int>(item.paths.size());
    return item;
}

// Measures the places on a thread of its own, so the caller can wait for something else meanwhile;
// without a thread to spare, they are measured when asked for.
std::future<std::vector<std::int64_t>> measureAside(const std::vector<std::string>& places) {
    try {
        return std::async(std::launch::async, sizes, places);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, sizes, places);
    }
}

} // namespace

fs::path home() {
    return homeSetting().get().value_or(platform::home());
}

void setHome(std::optional<fs::path> home) {
    homeSetting().set(std::move(home));
}

const std::vector<AppleApp>& appleApps() {
    static const std::vector<AppleApp> table{
        {"garageband",
         "GarageBand",
         {"/Library/Application Support/GarageBand", "/Library/Application Support/Logic",
          "/Library/Audio/Apple Loops/Apple"}},
        {"imovie", "iMovie", {}},
        {"keynote", "Keynote", {}},
        {"numbers", "Numbers", {}},
        {"pages", "Pages", {}},
    };
    return table;
}

const std::set<std::string>& appleCaches() {
    static const std::set<std::string> names{
        "amsdatamigratortool",
        "animoji",
        "apple",
        "askpermissiond",
        "cloudkit",
        "colorsync",
        "crashreporter",
        "energykit",
        "familycircle",
        "familycircled",
        "gamekit",
        "geoservices",
        "icloudmailagent",
        "jetpackcache",
        "maps",
        "metal",
        "passkit",
        "protectedcloudstorage",
        "screentimeagent",
        "siritts",
        "speechsynthesis",
        "storeassetd",
        "storedownloadd",
    };
    return names;
}

bool isAppleCache(const std::string& name) {
    const std::string lower = platform::lowercased(name);
    return lower.starts_with("com.apple.") || appleCaches().count(lower) != 0;
}

const std::map<std::string, std::string>& soundLibraryApps() {
    static const std::map<std::string, std::string> table{
        {"com.apple.logic10", "Logic Pro"},
        {"com.apple.mainstage3", "MainStage"},
    };
    return table;
}

std::vector<StorageItem> scan() {
    std::vector<StorageItem> candidates{aerials(), installers(), iosFirmware(), derivedData(),
                                        deviceSupport()};
    const std::size_t simulatorsAt = candidates.size();
    candidates.push_back(caches());
    for (auto& app : optionalApps()) candidates.push_back(std::move(app));

    // The files are measured while the developer and Time Machine tools answer: a cold disk keeps
    // the walk waiting about as long as the tools take.
    std::vector<std::string> places;
    for (const auto& item : candidates) platform::append(places, item.paths);
    auto measured = measureAside(places);
    candidates.insert(candidates.begin() + static_cast<std::ptrdiff_t>(simulatorsAt), simulators());
    candidates.push_back(snapshots());
    std::vector<std::string> simulatorFolders;
    for (const auto& folder : candidates[simulatorsAt].paths) simulatorFolders.push_back(mapped(folder));
    const auto inSimulators = sizes(simulatorFolders);
    candidates[simulatorsAt].bytes =
        std::accumulate(inSimulators.begin(), inSimulators.end(), std::int64_t{0});

    const auto files = measured.get();
    const std::int64_t* next = files.data();
    for (auto& item : candidates) {
        if (item.kind != StorageItem::Kind::files) continue;
        const size_t count = item.paths.size();
        keepWhatTakesSpace(item, next);
        next += count;
    }

    std::vector<StorageItem> found;
    for (auto& item : candidates) {
        const bool holds = item.kind == StorageItem::Kind::files ? item.bytes > 0 : !item.paths.empty();
        if (holds) found.push_back(std::move(item));
    }
    return found;
}

CleanResult clean(const std::vector<StorageItem>& items) {
    const std::string trash = (home() / ".Trash").string();
    CleanResult result;
    std::vector<AdminMove> adminMoves;
    std::vector<std::string> adminLines;
    // A Trash that can't take anything is one line, not a protected count of everything meant for it.
    bool trashLooked = false;
    std::optional<std::string> unusableTrash;

    for (const auto& item : items) {
        switch (item.kind) {
        case StorageItem::Kind::files:
            if (!trashLooked) {
                trashLooked = true;
                unusableTrash = trashProblem(trash);
                if (unusableTrash) result.failures.push_back(*unusableTrash);
            }
            if (!unusableTrash) trashFiles(item, result, adminMoves);
            break;
        case StorageItem::Kind::simulators: {
            auto deleted = Shell::run(mapped("/usr/bin/xcrun"), {"simctl", "delete", "unavailable"});
            if (deleted.status != 0)
                result.failures.push_back("Simulators: " + platform::trimSpacesAndNewlines(deleted.output));
            break;
        }
        case StorageItem::Kind::snapshots:
            for (const auto& date : item.paths)
                adminLines.push_back(Shell::quote(mapped("/usr/bin/tmutil")) + " deletelocalsnapshots " +
                                     Shell::quote(date));
            break;
        }
    }

    // What root is to move is measured now, and looked for afterwards in the folder it was found in.
    struct Watched {
        platform::HeldFolder folder;
        std::string name;
        std::int64_t bytes;
    };
    std::vector<Watched> watched;
    std::set<std::string> rootsPaths;
    for (const auto& move : adminMoves) {
        const fs::path path(move.path);
        watched.push_back(
            {platform::HeldFolder(path.parent_path()), path.filename().string(), size(move.path)});
        rootsPaths.insert(move.path);
    }
    if (!adminMoves.empty()) adminLines.insert(adminLines.begin(), adminMoveLine(adminMoves, trash));
    if (!adminLines.empty()) {
        auto ran =
            Shell::admin(adminLines, "Hushmark needs your password to move items only an administrator can "
                                     "change.");
        platform::append(result.failures, Shell::problemLines(ran));
    }
    for (const auto& entry : watched)
        if (entry.folder.holds(entry.name)) result.stayedBytes += entry.bytes;
    for (const auto& item : items)
        if (item.kind == StorageItem::Kind::files)
            for (const auto& path : item.paths)
                if (rootsPaths.count(path) == 0 && exists(path)) result.stayedBytes += size(path);
    return result;
}

std::optional<std::string> trashProblem(const fs::path& trash) {
    const auto nothingMoved = [&](const std::string& why) {
        return platform::shown(trash) + " " + why + ", so nothing was moved to the Trash";
    };
    const auto reason = [](int error) {
        return platform::lowercased(std::generic_category().message(error));
    };
    struct stat info {};
    if (::lstat(trash.c_str(), &info) != 0) {
        if (errno != ENOENT) return nothingMoved("can't be looked at (" + reason(errno) + ")");
        // macOS makes the Trash again when it is missing.
        if (::mkdir(trash.c_str(), 0700) == 0 || errno == EEXIST) return trashProblem(trash);
        return nothingMoved("can't be made (" + reason(errno) + ")");
    }
    if (S_ISLNK(info.st_mode)) return nothingMoved("is a link, not a folder");
    if (!S_ISDIR(info.st_mode)) return nothingMoved("isn't a folder");
    if (::access(trash.c_str(), W_OK | X_OK) != 0)
        return nothingMoved("can't be written to (" + reason(errno) + ")");
    return std::nullopt;
}

namespace {

// The moves of one folder, as the user found it before the password was asked for: its real path.
struct Group {
    std::string folder;
    std::vector<const AdminMove*> moves;
    std::vector<std::string> names; ///< the name each move takes in the Trash
};

std::vector<Group> groupsOf(const std::vector<AdminMove>& moves, std::set<std::string>& given) {
    std::vector<Group> groups;
    std::map<std::string, size_t> byFolder;
    for (const auto& move : moves) {
        const fs::path lexical = fs::path(move.path).lexically_normal().parent_path();
        std::error_code error;
        fs::path folder = fs::canonical(lexical, error);
        if (error) folder = lexical; // the script finds it isn't that folder, and says so
        auto [at, added] = byFolder.emplace(folder.string(), groups.size());
        if (added) groups.push_back({folder.string(), {}, {}});
        groups[at->second].moves.push_back(&move);
        groups[at->second].names.push_back(nameAmong(lastComponent(move.path), given));
    }
    return groups;
}

// The script command that tells each move's line on standard error: its name followed by `after`, a
// shell word.
std::string tellEach(const Group& group, const std::string& after) {
    std::string words;
    for (const AdminMove* move : group.moves)
        words += " " + Shell::quote(platform::visible(move->name)) + after;
    return "printf '%s\\n'" + words + " >&2";
}

// One folder's moves. A subshell enters the folder, checked to be the real one looked at, makes a
// folder of the run's name there that only the administrator can change or move elsewhere, so its ".."
// stays that folder, enters it and moves each item in by its bare name from "..": a folder on the way
// swapped for a link can't lead it anywhere else, and an item that became a link moves as the link. Then,
// from the folder made in the Trash, that folder moves in whole under a name no one else can have made
// there, and its items take their names beside it. When it can't, what it holds goes back.
std::string groupLines(const Group& group, size_t index, const std::string& mv) {
    const std::string folder = Shell::quote(group.folder);
    const std::string made = folder + "/\"$n\"";
    const std::string here = "\"./$n-" + std::to_string(index) + "\"";
    const std::string pinned = "[ \"$(pwd -P)\" = ";
    const std::string changed =
        Shell::quote(" stayed, because " + platform::visible(platform::shown(group.folder)) +
                     " changed after it was looked at");
    // The reason a move gave: what follows the last ": " of its message.
    const std::string failed = Shell::quote(" couldn't be moved to the Trash (") + "\"${e##*: }\"')'";

    std::string line = "( cd -P -- " + folder + " 2>/dev/null && " + pinned + folder + " ] || { " +
                       tellEach(group, changed) + "; exit 2; }; e=$(mkdir -m 755 -- \"./$n\" 2>&1) || { " +
                       tellEach(group, failed) + "; exit 2; }; cd -P -- \"./$n\" && " + pinned + made +
                       " ] || { " + tellEach(group, changed) + "; exit 2; }; r=0; m=0";
    for (size_t i = 0; i < group.moves.size(); ++i) {
        const AdminMove& move = *group.moves[i];
        line += "; " + (move.onlyIf.empty() ? "" : "{ " + move.onlyIf + "; } && ") + "{ e=$(" + mv +
                " -f -- ../" + Shell::quote(lastComponent(move.path)) + " ./" + Shell::quote(group.names[i]) +
                " 2>&1) && m=1 || { printf '%s\\n' " + Shell::quote(platform::visible(move.name)) + failed +
                " >&2; false; }; } || r=1";
    }
    // Nothing moved in: the folder made goes again, and nothing follows.
    line += "; [ $m = 1 ] || exit 2; exit $r ); g=$?; [ $g = 0 ] || rc=1; if [ $g = 2 ]; then rmdir -- " +
            made + " 2>/dev/null; elif e=$(" + mv + " -- " + made + " " + here + " 2>&1) && [ -d " + here +
            " ] && [ ! -L " + here + " ] && [ -O " + here + " ]; then";
    for (const auto& name : group.names) {
        const std::string inside = here + "/" + Shell::quote(name);
        line += " if [ -e " + inside + " ] || [ -L " + inside + " ]; then " + mv + " -f -- " + inside +
                " ./" + Shell::quote(name) + " || rc=1; fi;";
    }
    line += " rmdir -- " + here + " || rc=1; else rc=1; if [ -n \"$e\" ]; then " + tellEach(group, failed) +
            "; else " + tellEach(group, changed) + "; fi; ( cd -P -- " + made + " 2>/dev/null && " + pinned +
            made + " ] && [ -O . ] || exit";
    for (size_t i = 0; i < group.moves.size(); ++i) {
        const std::string name = "./" + Shell::quote(group.names[i]);
        const std::string back = "../" + Shell::quote(lastComponent(group.moves[i]->path));
        line += "; if { [ -e " + name + " ] || [ -L " + name + " ]; } && [ ! -e " + back + " ] && [ ! -L " +
                back + " ]; then " + mv + " -f -- " + name + " " + back + "; fi";
    }
    return line + "; cd .. && rmdir -- \"$n\" ) 2>/dev/null; fi";
}

} // namespace

std::string adminMoveLine(const std::vector<AdminMove>& moves, const std::string& trash) {
    const std::string quotedTrash = Shell::quote(trash);
    // The Trash as it is now, looked at by the user: root works only in that real folder.
    std::error_code error;
    std::string real = fs::canonical(trash, error).string();
    if (error) real = trash;
    real = Shell::quote(real);
    const std::string mv = Shell::quote(mapped("/bin/mv"));
    const std::string notAFolder =
        Shell::quote(platform::visible(platform::shown(trash)) +
                     " isn't a plain folder, so nothing that needs your password moved");
    const std::string swapped =
        Shell::quote("The folder made in the Trash changed as it was made, so nothing that needs your "
                     "password moved");
    // The folder is made in the Trash it entered, entered once and checked to be the one just made: a
    // name in the Trash changed afterwards can't take the moves anywhere else.
    std::string line = "if [ ! -d " + quotedTrash + " ] || [ -L " + quotedTrash + " ]; then echo " +
                       notAFolder + " >&2; exit 1; fi; cd -P -- " + quotedTrash +
                       " && [ \"$(pwd -P)\" = " + real + " ] || { echo " + notAFolder +
                       " >&2; exit 1; }; d=$(" + Shell::quote(mapped("/usr/bin/mktemp")) +
                       " -d ./Hushmark.XXXXXX) && cd -P -- \"$d\" || " + "exit 1; d=" + real +
                       "/\"${d#./}\"; if [ \"$(pwd -P)\" != \"$d\" ]; then echo " + swapped +
                       " >&2; exit 1; fi; n=${d##*/}; rc=0";
    std::set<std::string> given;
    const auto groups = groupsOf(moves, given);
    for (size_t i = 0; i < groups.size(); ++i) line += "; " + groupLines(groups[i], i + 1, mv);
    // A folder nothing was moved into goes again; rmdir removes only an empty one.
    return line + "; cd .. && rmdir -- \"$n\" 2>/dev/null; exit $rc";
}

std::string uniqueName(const std::string& name, const std::string& folder) {
    return platform::freeName(name, folder);
}

StorageItem files(const std::string& id, const std::string& title, const std::string& detail,
                  const std::optional<std::string>& caveat, const std::vector<std::string>& paths) {
    StorageItem item = unmeasured(id, title, detail, caveat, paths);
    keepWhatTakesSpace(item, sizes(paths).data());
    return item;
}

std::string plistText(const std::string& path) {
    const auto value = platform::Plist::read(path);
    if (!value) return "";
    return platform::lowercased(value->serialize(platform::Plist::Format::xml).value_or(""));
}

std::vector<std::string> soundLibraryUsers(const std::map<std::string, std::string>& apps) {
    std::vector<std::string> names;
    for (const auto& [bundleID, name] : apps)
        if (!platform::workspace::applications(bundleID).empty()) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> unavailableSimulators() {
    const std::string xcrun = mapped("/usr/bin/xcrun");
    if (!exists(xcrun)) return {};
    if (Shell::run(mapped("/usr/bin/xcode-select"), {"-p"}).status != 0) return {};
    const auto listed = Shell::run(xcrun, {"simctl", "list", "devices", "unavailable", "-j"});
    if (listed.status != 0) return {};

    const auto document = nlohmann::json::parse(listed.output, nullptr, false);
    if (!document.is_object()) return {};
    const auto devices = document.find("devices");
    if (devices == document.end() || !devices->is_object()) return {};
    // Every runtime must hold a list of device objects; anything else is not the list asked for.
    for (const auto& [runtime, list] : devices->items())
        if (!list.is_array() || !std::all_of(list.begin(), list.end(),
                                             [](const nlohmann::json& device) { return device.is_object(); }))
            return {};

    std::vector<std::string> folders;
    for (const auto& [runtime, list] : devices->items()) {
        for (const auto& device : list) {
            const auto dataPath = device.find("dataPath");
            if (dataPath == device.end() || !dataPath->is_string()) continue;
            std::string folder = dataPath->get<std::string>();
            while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            folders.push_back(folder.substr(0, folder.find_last_of('/')));
        }
    }
    return folders;
}

std::vector<std::string> localSnapshotDates() {
    const auto listed = Shell::run(mapped("/usr/bin/tmutil"), {"listlocalsnapshotdates", "/"});
    std::vector<std::string> dates;
    for (auto& line : platform::split(listed.output, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') dates.push_back(line);
    }
    return dates;
}

} // namespace hushmark::Storage
