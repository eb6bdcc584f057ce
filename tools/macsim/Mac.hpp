// The simulated Mac: a folder laid out like a Mac's disk, plus the records macOS keeps in no file.
#pragma once

#include "platform/Plist.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace macsim {

namespace fs = std::filesystem;

/// A Mac's folder.
struct Mac {
    fs::path root;

    /// The Mac in an existing folder made by init; throws when the folder holds none.
    static Mac open(const fs::path& folder);

    /// The user the Mac was made for.
    std::string user() const;

    fs::path at(std::string_view macPath) const; ///< a macOS path inside this Mac
    fs::path records() const { return root / ".macsim"; }
    fs::path home(const std::string& user) const {
        return at(user == "root" ? "/var/root" : "/Users/" + user);
    }
};

/// Creates the folder and its missing parents.
void makeFolder(const fs::path& folder);

/// Writes a property list atomically in the given format; throws on failure.
void writePlist(const fs::path& file, const hushmark::platform::Plist& value,
                hushmark::platform::Plist::Format format = hushmark::platform::Plist::Format::binary);

/// Writes a text file atomically; throws on failure.
void writeText(const fs::path& file, const std::string& text, mode_t mode = 0644);

/// Gives every file below `root` to the user (only root may); throws on failure.
void giveTo(const fs::path& root, uid_t uid, gid_t gid);

/// What the asset service of a new Mac holds.
struct ModelOptions {
    bool framework = true;
    /// Sets laid out with model files; nothing means every set this macOS knows.
    std::optional<std::vector<std::string>> sets;
    /// Apparent bytes of each set's model files; nothing gives each set a typical size.
    std::optional<std::int64_t> bytes;
    int files = 3; ///< model files per set
};

struct InitOptions {
    std::string version = "26.2";
    std::optional<std::string> user;
    /// How many times faster than real time the Mac's waits run.
    std::optional<double> timeScale;
    ModelOptions models;
    /// Software Update's list: "macos" (the next macOS), "current" (the running one), "tools" (other
    /// software), "malformed" (a list Software Update never writes). Empty: no list.
    std::vector<std::string> updates;
    /// The simulated user answers System Settings by themselves.
    bool autoMode = false;
    /// Other apps' launch agents and daemons.
    bool background = false;
    /// Further launch agents and daemons of one app, as on a Mac with many of them.
    int backgroundItems = 0;
    /// Places that hold disk space to get back, simulators and local snapshots.
    bool diskSpace = false;
    /// Small files in Xcode's build data and in other apps' caches, as a Mac in long use holds them.
    int buildFiles = 0;
    int cacheFiles = 0;
};

/// Reads a property list; throws with the file's name when it can't.
hushmark::platform::Plist readPlist(const fs::path& file);

/// Lays out a plausible Mac in `folder`; throws std::runtime_error with the reason on failure.
void init(const fs::path& folder, const InitOptions& options);

} // namespace macsim
