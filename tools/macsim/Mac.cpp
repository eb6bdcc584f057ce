#include "Mac.hpp"

#include "Assets.hpp"
#include "DiskSpace.hpp"
#include "Launchd.hpp"
#include "StandIns.hpp"
#include "SystemSettings.hpp"
#include "platform/Files.hpp"
#include "platform/Random.hpp"
#include "platform/SystemVersion.hpp"

#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace macsim {

using hushmark::platform::Plist;

fs::path Mac::at(std::string_view macPath) const {
    fs::path relative = fs::path("/").concat(macPath).lexically_normal().relative_path();
    return root / relative;
}

Mac Mac::open(const fs::path& folder) {
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error || !fs::is_directory(root / ".macsim"))
        throw std::runtime_error(folder.string() + " is no simulated Mac (make one with macsim init)");
    return Mac{root};
}

std::string Mac::user() const {
    auto text = hushmark::platform::readFile(records() / "user");
    if (!text) throw std::runtime_error("the Mac's user record is missing");
    while (!text->empty() && text->back() == '\n') text->pop_back();
    return *text;
}

Plist readPlist(const fs::path& file) {
    auto value = Plist::read(file);
    if (!value) throw std::runtime_error(file.string() + " is not a property list");
    return *value;
}

void makeFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw std::runtime_error("can't create " + folder.string() + ": " + error.message());
}

void writeText(const fs::path& file, const std::string& text, mode_t mode) {
    makeFolder(file.parent_path());
    if (auto problem = hushmark::platform::writeFileAtomically(file, text, mode); !problem.empty())
        throw std::runtime_error("can't write " + file.string() + ": " + problem);
}

void writePlist(const fs::path& file, const Plist& value, Plist::Format format) {
    auto bytes = value.serialize(format);
    if (!bytes) throw std::runtime_error("can't encode " + file.string());
    writeText(file, *bytes);
}

void giveTo(const fs::path& root, uid_t uid, gid_t gid) {
    if (::lchown(root.c_str(), uid, gid) != 0)
        throw std::runtime_error("can't give " + root.string() + " to its user");
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (::lchown(entry.path().c_str(), uid, gid) != 0)
            throw std::runtime_error("can't give " + entry.path().string() + " to its user");
}

namespace {

std::string runningUser() {
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr) return entry->pw_name;
    throw std::runtime_error("can't tell who is running macsim");
}

std::string buildFor(const std::string& version) {
    return version.rfind("15", 0) == 0 ? "24B83" : "25C56";
}

// The Software Update preferences with the updates asked for, in the order given.
void writeUpdates(const Mac& mac, const std::string& version, const std::vector<std::string>& kinds) {
    const auto running =
        hushmark::platform::readSystemVersion(mac.root).value_or(hushmark::platform::OSVersion{});
    const std::string next = std::to_string(running.major) + "." + std::to_string(running.minor + 1);
    Plist::Array updates;
    for (const auto& kind : kinds) {
        if (kind == "macos")
            updates.emplace_back(
                Plist::Dictionary{{"Display Name", "macOS " + next}, {"Display Version", next}});
        else if (kind == "current")
            updates.emplace_back(
                Plist::Dictionary{{"Display Name", "macOS " + version}, {"Display Version", version}});
        else if (kind == "tools")
            updates.emplace_back(Plist::Dictionary{{"Display Name", "Command Line Tools for Xcode " + next},
                                                   {"Display Version", next}});
        else if (kind == "malformed")
            updates.emplace_back("macOS " + next);
        else
            throw std::runtime_error("unknown kind of update " + kind);
    }
    writePlist(mac.at("/Library/Preferences/com.apple.SoftwareUpdate.plist"),
               Plist::Dictionary{{"RecommendedUpdates", std::move(updates)}, {"LastUpdatesAvailable", 1}});
}

// The Dock of a new Mac: Apple's apps as macOS puts them there.
void writeDock(const fs::path& home) {
    const char* const apps[][2] = {
        {"com.apple.Safari", "/Applications/Safari.app"},
        {"com.apple.mail", "/System/Applications/Mail.app"},
        {"com.apple.Maps", "/System/Applications/Maps.app"},
        {"com.apple.Photos", "/System/Applications/Photos.app"},
        {"com.apple.FaceTime", "/System/Applications/FaceTime.app"},
        {"com.apple.iCal", "/System/Applications/Calendar.app"},
        {"com.apple.freeform", "/System/Applications/Freeform.app"},
        {"com.apple.TV", "/System/Applications/TV.app"},
        {"com.apple.Music", "/System/Applications/Music.app"},
        {"com.apple.news", "/System/Applications/News.app"},
        {"com.apple.AppStore", "/System/Applications/App Store.app"},
        {"com.apple.systempreferences", "/System/Applications/System Settings.app"},
    };
    Plist::Array tiles;
    for (const auto& [id, path] : apps) {
        Plist::Dictionary data{
            {"bundle-identifier", id},
            {"file-label", fs::path(path).stem().string()},
            {"file-data", Plist::Dictionary{{"_CFURLString", std::string("file://") + path + "/"},
                                            {"_CFURLStringType", 15}}}};
        tiles.emplace_back(Plist::Dictionary{{"tile-data", std::move(data)}, {"tile-type", "file-tile"}});
    }
    writePlist(
        home / "Library" / "Preferences" / "com.apple.dock.plist",
        Plist::Dictionary{{"persistent-apps", std::move(tiles)}, {"show-recents", true}, {"tilesize", 48}});
}

} // namespace

void init(const fs::path& folder, const InitOptions& options) {
    const std::string user = options.user.value_or(runningUser());
    const passwd* owner = ::getpwnam(user.c_str());
    if (::getuid() == 0 && options.user && owner == nullptr)
        throw std::runtime_error("there is no user called " + user);

    makeFolder(folder);
    const Mac mac{fs::canonical(folder)};

    writePlist(mac.at("/System/Library/CoreServices/SystemVersion.plist"),
               Plist::Dictionary{{"ProductName", "macOS"},
                                 {"ProductVersion", options.version},
                                 {"ProductBuildVersion", buildFor(options.version)},
                                 {"ProductCopyright", "1983-2026 Apple Inc."}},
               Plist::Format::xml);

    for (const char* macPath :
         {"/Applications", "/System/Applications", "/Library/Preferences", "/Library/LaunchAgents",
          "/Library/LaunchDaemons", "/Library/Managed Preferences", "/private/var/db/com.apple.xpc.launchd",
          "/System/Library/AssetsV2", "/System/Library/LaunchAgents", "/usr/local/bin", "/private/tmp"})
        makeFolder(mac.at(macPath));
    fs::permissions(mac.at("/private/tmp"), fs::perms::all | fs::perms::sticky_bit);

    // Music's launch label comes from the file numbers of its folder and executable: kept across inits.
    const fs::path music = mac.at("/System/Applications/Music.app/Contents/MacOS/Music");
    if (!fs::exists(music)) writeText(music, "#!/bin/sh\nexit 0\n", 0755);

    const fs::path home = mac.home(user);
    for (const char* folderName :
         {"Library/Preferences/ByHost", "Library/Application Support", "Library/Caches",
          "Library/LaunchAgents", "Downloads", "Desktop", "Documents", ".Trash"})
        makeFolder(home / folderName);

    writeDock(home);
    makeFolder(mac.records());
    // macOS keeps the home's Library folder hidden.
    writePlist(mac.records() / "hidden.plist",
               Plist::Dictionary{{(user == "root" ? "/var/root" : "/Users/" + user) + "/Library", true}});
    if (!fs::exists(mac.records() / "host-uuid"))
        writeText(mac.records() / "host-uuid", hushmark::platform::newUUID() + "\n");
    writeText(mac.records() / "user", user + "\n");
    linkPrograms(mac);

    if (!options.updates.empty()) writeUpdates(mac, options.version, options.updates);
    if (options.timeScale) writeText(mac.records() / "time-scale", std::to_string(*options.timeScale) + "\n");
    layOutModels(mac, options.models);
    setAuto(mac, options.autoMode);
    layOutFinder(mac);
    const uid_t uid = ::getuid() == 0 && options.user ? owner->pw_uid : ::getuid();
    if (options.background) layOutBackgroundItems(mac, uid);
    if (options.backgroundItems > 0) layOutManyBackgroundItems(mac, uid, options.backgroundItems);
    if (options.diskSpace) layOutDiskSpace(mac);
    if (options.buildFiles > 0 || options.cacheFiles > 0)
        layOutManyFiles(mac, options.buildFiles, options.cacheFiles);

    if (::getuid() == 0 && options.user) giveTo(mac.root, owner->pw_uid, owner->pw_gid);
}

} // namespace macsim
