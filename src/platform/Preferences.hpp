// The user's preference store, as macOS keeps it: one property-list file per domain in
// ~/Library/Preferences (per-host copies under ByHost), and the values that installed profiles force
// under /Library/Managed Preferences. The calls follow CFPreferences.
#pragma once

#include "platform/Plist.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hushmark::platform::preferences {

/// The global domain, read by every application.
inline const std::string anyApplication = ".GlobalPreferences";

enum class Host { any, current };

/// The value as the application sees it: forced values first, then the application's domain (this
/// host's copy, then any host's), then the global domain the same way.
std::optional<Plist> copyAppValue(const std::string& key, const std::string& application);

/// The value in exactly one copy of the current user's domain.
std::optional<Plist> copyValue(const std::string& key, const std::string& application, Host host);

/// Whether an installed profile forces the key (user or system scope).
bool appValueIsForced(const std::string& key, const std::string& application);

/// Sets the key (nothing removes it) in one copy of the current user's domain and writes the file
/// atomically in the binary format, every other value exactly as it was read; a link at the file's
/// name is replaced by a plain file. Returns an empty text on success, else the problem.
std::string setValue(const std::string& key, const std::optional<Plist>& value,
                     const std::string& application, Host host);

/// Makes changes made by other processes visible (inside a `Pass`, only the first time a file is
/// looked at). Files are re-read only when they changed on disk.
/// False when the copy exists but can't be read or decoded.
bool synchronize(const std::string& application, Host host);
bool appSynchronize(const std::string& application);

/// Synchronises one copy of the current user's domain and says why it can't be used: empty when it
/// is readable or absent, else the same reason a write into it gives.
std::string readProblem(const std::string& application, Host host);

/// While one lives on the calling thread, that thread sees each preference file as it was when the
/// pass first looked at it on disk (synchronising or copying a value, whichever came first), however
/// other threads and processes read or write it meanwhile. So a pass that reads many values (the state
/// of every tweak) sees one version of each file, not a mix, and pays one look at the disk per file.
/// A write the thread makes inside its pass starts from the file as it is on disk then, as every
/// write does, and the pass sees the file as written from then on. Other threads keep seeing the disk
/// as it is, or their own passes' copies. Passes nest: an inner one is part of the outer, and the
/// disk is looked at again once the outermost ends. A pass belongs to the thread that made it.
class Pass {
public:
    Pass();
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    /// A file the pass found that can't be read or decoded (a disk path), and why: nothing of it counts.
    struct Unreadable {
        std::filesystem::path file;
        std::string problem;
    };
    /// What the pass found it can't read so far, by file name.
    std::vector<Unreadable> unreadable() const;
};

/// Whether the name can be a domain: not empty, no "/", not "." or "..".
bool validDomain(const std::string& application);

} // namespace hushmark::platform::preferences
