// Where things are on the Mac the program runs against.
//
// A macOS path ("/usr/local/bin", a program named in a launchd property list) stays a macOS path in
// values and output; path() turns it into a disk path only where it touches the disk. Disk paths
// (home, temporary folder, the executable) come from here already mapped and are never mapped again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace hushmark::platform {

namespace fs = std::filesystem;

/// The disk folder that stands for the Mac's "/": HUSHMARK_MAC_ROOT made absolute and canonical,
/// read once and written back to the environment so that children inherit it. Nothing when unset:
/// this is then not a Mac, and every macOS path maps into a place where nothing can exist.
std::optional<fs::path> macRoot();

/// Points the process at another Mac (tests); its children follow through the environment.
void useMac(const std::optional<fs::path>& root);

/// The disk path of a macOS path. ".." never climbs above the Mac's root.
fs::path path(std::string_view macPath);

/// The same mapping below a given root (nothing: no Mac).
fs::path path(const std::optional<fs::path>& root, std::string_view macPath);

/// The macOS path of a disk path inside the Mac; nothing for one outside it (the temporary folder).
std::optional<std::string> macPathOf(const fs::path& diskPath);

/// A disk path as messages show it: its macOS path, or the path itself when it lies outside the Mac.
std::string shown(const fs::path& diskPath);

/// A text that names disk paths (what a host program said) as messages show it: every disk path
/// inside the Mac becomes its macOS path.
std::string shownIn(std::string_view text);

/// The login name of the real user.
std::string loginName();

/// The real user id.
uid_t uid();

/// The user's home folder on the Mac (a disk path).
fs::path home();
fs::path home(const std::optional<fs::path>& root);

/// The per-user temporary folder: $TMPDIR when set, otherwise "hushmark-<uid>" in the system's
/// temporary directory, created 0700 and used only when it is a real folder the user owns with that
/// mode. Nothing when no such folder can be had.
std::optional<fs::path> temporaryFolder();

/// The same rule with its inputs given: the value of TMPDIR, and the system's temporary directory.
std::optional<fs::path> temporaryFolder(const char* tmpdir, const fs::path& systemTemporary);

/// The running executable's disk path.
fs::path executablePath();

/// The main bundle's location: the "X.app" folder when the executable sits in X.app/Contents/MacOS,
/// otherwise the executable's own folder.
fs::path mainBundle();

/// The application bundle holding `executable` when it sits in X.app/Contents/MacOS; nothing otherwise.
std::optional<fs::path> bundleOf(const fs::path& executable);

} // namespace hushmark::platform
