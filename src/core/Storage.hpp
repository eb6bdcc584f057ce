// Disk space the user can get back: a fixed list of places, measured, and freed on request. Files go
// to the Trash; unavailable simulators and local snapshots are deleted outright.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hushmark {

/// One place that holds space to get back.
struct StorageItem {
    enum class Kind { files, simulators, snapshots };

    std::string id;
    std::string title;
    std::string detail;
    std::optional<std::string> caveat;
    Kind kind = Kind::files;
    /// files: disk paths to move to the Trash; simulators: the simulators' folders as the developer tools
    /// name them (macOS paths); snapshots: the snapshot dates.
    std::vector<std::string> paths;
    /// Allocated bytes; 0 for snapshots.
    std::int64_t bytes = 0;
    int count = 0;
};

namespace Storage {

struct CleanResult {
    std::vector<std::string> failures;
    /// Paths that stayed because macOS protects them, and their bytes.
    int protectedCount = 0;
    std::int64_t protectedBytes = 0;
    /// Bytes of the chosen files that are still where they were afterwards, in the real folders they
    /// were found in: what a folder swapped for a link kept counts, though its path leads elsewhere now.
    std::int64_t stayedBytes = 0;
};

/// The user's home folder (a disk path, no trailing "/"): by default the platform's home.
std::filesystem::path home();
/// Points every later use at another folder; nothing puts the default back.
void setHome(std::optional<std::filesystem::path> home);

/// One of Apple's optional apps; the library paths (macOS paths) are GarageBand's sound library.
struct AppleApp {
    std::string id;
    std::string name;
    std::vector<std::string> libraryPaths;
};
const std::vector<AppleApp>& appleApps();

/// Cache folder names (lower-case) that belong to macOS, besides every "com.apple." name.
const std::set<std::string>& appleCaches();
/// Whether a folder of this name under ~/Library/Caches belongs to macOS and stays.
bool isAppleCache(const std::string& name);

/// Bundle identifier -> name of the apps that use GarageBand's sound library too.
const std::map<std::string, std::string>& soundLibraryApps();

/// Measures every place; the items that hold something, in a fixed order. Slow.
std::vector<StorageItem> scan();

/// Frees the chosen items in the given order; every item and path is tried.
CleanResult clean(const std::vector<StorageItem>& items);

/// `name` when nothing exists under it in `folder` (a disk path), else "base 2.ext", "base 3.ext", ...
std::string uniqueName(const std::string& name, const std::string& folder);

/// Why nothing can go to the Trash (a disk path): it isn't a plain folder the user can write to, and
/// can't be made; nothing when it can take what is moved there.
std::optional<std::string> trashProblem(const std::filesystem::path& trash);

/// One move of an administrator's line: a disk path, a shell command that must succeed just before it
/// (none when empty), so each move waits for its own item's check, and how its problem lines name it.
struct AdminMove {
    std::string path;
    std::string onlyIf;
    std::string name;
};

/// The one administrator line that moves the paths into a folder it makes in the Trash folder `trash`
/// (a disk path), each under its own name, and fails when any did not move. Each path's folder is looked
/// at now, as the user: root moves only what is in that real folder, whatever is swapped for a link on
/// the way meanwhile.
std::string adminMoveLine(const std::vector<AdminMove>& moves, const std::string& trash);

/// Allocated bytes of the path (a disk path), all below it for a folder; links count 0 and are never
/// followed, also when the path itself is one.
std::int64_t size(const std::string& path);
/// The sizes of many paths, measured together by a few threads.
std::vector<std::int64_t> sizes(const std::vector<std::string>& paths);

/// A files item holding only those of the paths (disk paths) that take space.
StorageItem files(const std::string& id, const std::string& title, const std::string& detail,
                  const std::optional<std::string>& caveat, const std::vector<std::string>& paths);

/// The folder's entries (disk paths) without ".DS_Store"; none when it can't be listed or is a link.
std::vector<std::string> children(const std::string& folder);

/// The property list's content described as lower-case text; empty when it can't be read.
std::string plistText(const std::string& path);

/// The names of the apps in the table (bundle identifier -> name) that are installed, sorted.
std::vector<std::string> soundLibraryUsers(const std::map<std::string, std::string>& apps);

/// The folders of simulators whose runtime is gone (macOS paths), as the developer tools list them.
std::vector<std::string> unavailableSimulators();

/// The dates of the local Time Machine snapshots.
std::vector<std::string> localSnapshotDates();

} // namespace Storage
} // namespace hushmark
