#include "DiskSpace.hpp"

#include "platform/Files.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <fcntl.h>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unistd.h>

namespace macsim {

using hushmark::platform::Plist;

namespace {

constexpr std::int64_t MiB = 1 << 20;

// Searched in this order, so Xcode's folder is reported when both exist.
const char* const developerFolders[] = {"/Applications/Xcode.app/Contents/Developer",
                                        "/Library/Developer/CommandLineTools"};

// Disk-space sizes count allocated blocks, so these files have theirs, unlike the sparse model files.
void filledFile(const fs::path& file, std::int64_t bytes) {
    makeFolder(file.parent_path());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("can't make " + file.string());
    // posix_fallocate returns its error number and does not set errno, so the result is kept until
    // the descriptor is closed.
    const int error = ::posix_fallocate(fd, 0, bytes);
    ::close(fd);
    if (error != 0) throw std::runtime_error("can't fill " + file.string());
}

// The identifier goes into Info.plist, and the size is carried by one executable named like the
// app.
void app(const Mac& mac, const std::string& name, const std::string& identifier, std::int64_t bytes) {
    const fs::path bundle = mac.at("/Applications/" + name + ".app");
    writePlist(bundle / "Contents/Info.plist", Plist::Dictionary{{"CFBundleIdentifier", identifier}},
               Plist::Format::xml);
    filledFile(bundle / "Contents/MacOS" / name, bytes);
}

// The home folder as the Mac itself would name it, for printed output; mac.home gives the folder
// that files are really written to. "root" gives /var/root, "ann" gives /Users/ann.
std::string macHome(const std::string& user) {
    return user == "root" ? "/var/root" : "/Users/" + user;
}

fs::path devicesFolder(const Mac& mac) {
    return mac.home(mac.user()) / "Library/Developer/CoreSimulator/Devices";
}

void simulator(const Mac& mac, const std::string& udid, const std::string& name, const std::string& runtime,
               bool available) {
    const fs::path folder = devicesFolder(mac) / udid;
    writePlist(
        folder / "device.plist",
        Plist::Dictionary{{"UDID", udid}, {"name", name}, {"runtime", runtime}, {"isAvailable", available}},
        Plist::Format::xml);
    // Gives every device 1 MiB of allocated data, so removing one frees a measurable amount.
    filledFile(folder / "data/Library/Caches/com.example.app/cache.db", MiB);
}

struct Device {
    std::string udid;
    std::string name;
    std::string runtime;
    bool available = true;
};

// Reads the devices back from their folders. A missing Devices folder sets the error code and
// gives an empty list instead of throwing.
std::vector<Device> devices(const Mac& mac) {
    std::vector<Device> found;
    std::error_code error;
    for (fs::directory_iterator entry(devicesFolder(mac), error), end; !error && entry != end;
         entry.increment(error)) {
        // A folder without a readable device.plist is not taken for a device, so it is neither
        // listed nor deleted.
        auto value = Plist::read(entry->path() / "device.plist");
        if (!value) continue;
        // A key that is missing or holds something other than text reads as an empty string.
        auto field = [&](const char* key) {
            const Plist* item = value->find(key);
            return item != nullptr && item->text() != nullptr ? *item->text() : std::string();
        };
        const Plist* available = value->find("isAvailable");
        // The identifier comes from the folder's name, not from the plist, so the path built for
        // deletion is the folder that was found. A missing or non-boolean isAvailable counts as
        // available, which keeps such a device out of the deletion.
        found.push_back({entry->path().filename().string(), field("name"), field("runtime"),
                         available == nullptr || available->boolean() == nullptr || *available->boolean()});
    }
    // Directory order is unspecified; sorting makes the output the same on every run.
    std::sort(found.begin(), found.end(), [](const Device& a, const Device& b) { return a.udid < b.udid; });
    return found;
}

std::optional<std::string> developerFolder(const Mac& mac) {
    for (const char* folder : developerFolders)
        if (fs::is_directory(mac.at(folder))) return folder;
    return std::nullopt;
}

fs::path snapshotsRecord(const Mac& mac) {
    return mac.records() / "snapshots";
}

// One date per line. A missing record gives no dates, and the empty piece after the last line
// break is dropped.
std::vector<std::string> snapshotDates(const Mac& mac) {
    std::vector<std::string> dates;
    for (auto& line :
         hushmark::platform::split(hushmark::platform::readFile(snapshotsRecord(mac)).value_or(""), '\n'))
        if (!line.empty()) dates.push_back(std::move(line));
    return dates;
}

int usageError(const char* line) {
    std::cerr << line << '\n';
    return 2;
}

// The arguments must match one of the two forms word for word, including their order.
int simctl(const Mac& mac, const std::vector<std::string>& arguments) {
    const std::vector<std::string> list{"list", "devices", "unavailable", "-j"};
    const std::vector<std::string> deleteUnavailable{"delete", "unavailable"};
    if (arguments == list) {
        // Starting from an object makes a Mac with no unavailable devices print an empty "devices"
        // object rather than null.
        nlohmann::json byRuntime = nlohmann::json::object();
        const std::string home = macHome(mac.user());
        for (const auto& device : devices(mac)) {
            if (device.available) continue;
            // The first device of a runtime finds a null value there, which push_back turns into
            // an array. The two unavailable devices of layOutDiskSpace share a runtime, so they
            // end up in one array.
            byRuntime[device.runtime].push_back({
                {"dataPath", home + "/Library/Developer/CoreSimulator/Devices/" + device.udid + "/data"},
                {"logPath", home + "/Library/Logs/CoreSimulator/" + device.udid},
                {"udid", device.udid},
                {"isAvailable", false},
                {"availabilityError", "runtime profile not found"},
                {"state", "Shutdown"},
                {"name", device.name},
            });
        }
        std::cout << nlohmann::json{{"devices", byRuntime}}.dump(2) << '\n';
        return 0;
    }
    if (arguments == deleteUnavailable) {
        // The list is complete before the first removal, so no folder is being iterated while its
        // entries vanish. The test is the same as in the listing, so what was listed is what goes.
        for (const auto& device : devices(mac))
            if (!device.available) fs::remove_all(devicesFolder(mac) / device.udid);
        return 0;
    }
    return usageError("usage: simctl list devices unavailable -j | simctl delete unavailable");
}

// Small files in folders of 40, sixteen folders to a level, the way build products and cache entries
// pile up; their sizes vary from none to a few blocks.
void manyFiles(const fs::path& top, int first, int count, const char* extension) {
    // From empty to just over eight blocks of 4096 bytes; the last size, 32868, ends partway into
    // a block.
    constexpr std::int64_t sizes[] = {0, 512, 4096, 4096, 3 * 4096, 8 * 4096 + 100};
    for (int i = first; i < first + count; ++i) {
        // Item 700 is in folder 17, which is g1/f1, since 17 / 16 is 1 with 1 left over. One g
        // folder holds 16 * 40 = 640 items.
        const int folder = i / 40;
        const fs::path file = top / ("g" + std::to_string(folder / 16)) /
                              ("f" + std::to_string(folder % 16)) / ("item" + std::to_string(i) + extension);
        // The folder is made once, at its first item. The extra test for i == first covers a range
        // that starts in the middle of a folder.
        if (i == first || i % 40 == 0) makeFolder(file.parent_path());
        // The size depends only on the item's number, so every layout gives the same files. The
        // unsigned product wraps round by design: item 0 gives index 0 and an empty file, item 1
        // gives 40503 % 6 = 3 and 4096 bytes.
        const std::int64_t bytes = sizes[(static_cast<unsigned>(i) * 2654435761u >> 16) % std::size(sizes)];
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("can't make " + file.string());
        // An empty file needs no blocks, and posix_fallocate would refuse a length of zero.
        const int error = bytes > 0 ? ::posix_fallocate(fd, 0, bytes) : 0;
        ::close(fd);
        if (error != 0) throw std::runtime_error("can't fill " + file.string());
    }
}

// `files` spread evenly over the folders.
void spread(const std::vector<fs::path>& folders, int files, const char* extension) {
    // The folder list must not be empty, as its size is the divisor.
    const int each = files / static_cast<int>(folders.size());
    int first = 0;
    for (size_t n = 0; n < folders.size(); ++n) {
        // The last folder takes what the division leaves: 1000 files over 16 folders is 62 each
        // for fifteen and 70 for the last. With fewer files than folders they all go into the last
        // one.
        const int count = n + 1 == folders.size() ? files - first : each;
        manyFiles(folders[n], first, count, extension);
        // Numbering runs on across the folders, so item names don't repeat. The second folder of
        // that example starts at item 62, in the middle of f1.
        first += count;
    }
}

} // namespace

void layOutFinder(const Mac& mac) {
    writePlist(mac.at("/System/Library/CoreServices/Finder.app/Contents/Info.plist"),
               Plist::Dictionary{{"CFBundleIdentifier", "com.apple.finder"}, {"CFBundleName", "Finder"}},
               Plist::Format::xml);
}

void layOutDiskSpace(const Mac& mac) {
    const fs::path home = mac.home(mac.user());
    const fs::path wallpaper = home / "Library/Application Support/com.apple.wallpaper";
    filledFile(wallpaper / "aerials/videos/4C1A2B3D-7E8F-4A0B-9C1D-2E3F4A5B6C7D.mov", 3 * MiB);
    filledFile(wallpaper / "aerials/videos/5D2B3C4E-8F90-4B1C-8D2E-3F4A5B6C7D8E.mov", 3 * MiB);
    Plist::Array choices;
    choices.emplace_back(Plist::Dictionary{{"Provider", "com.apple.wallpaper.choice.aerials"}});
    // The provider sits inside a list under Desktop, so a reader has to go through Desktop,
    // Choices and the first element to find it.
    writePlist(wallpaper / "Store/Index.plist",
               Plist::Dictionary{{"Desktop", Plist::Dictionary{{"Choices", std::move(choices)}}}});
    filledFile(mac.at("/Library/Application Support/com.apple.idleassetsd/Customer/4KSDR240FPS/6E3C4D5F.mov"),
               2 * MiB);

    // The installer as an upgrade leaves it: root's, so only an administrator can move it.
    const std::string installer = "/Applications/Install macOS Sequoia.app";
    filledFile(mac.at(installer + "/Contents/SharedSupport/SharedSupport.dmg"), 6 * MiB);
    // The file on disk belongs to whoever runs this, so root's ownership is noted in a record
    // instead, as user id 0 under the path the Mac would use. The record is written whole, with
    // this one entry.
    writePlist(mac.at(hushmark::platform::ownersRecord), Plist::Dictionary{{installer, 0}});

    filledFile(home / "Library/iTunes/iPhone Software Updates/iPhone16,1_18.1_22B83_Restore.ipsw", 4 * MiB);
    const fs::path xcode = home / "Library/Developer/Xcode";
    filledFile(xcode / "DerivedData/Example-bxkqfnzhdlwcqa/Build/Intermediates.noindex/Example.o", 2 * MiB);
    makeFolder(xcode / "DerivedData/ModuleCache.noindex/empty");
    filledFile(xcode / "iOS DeviceSupport/iPhone16,1 18.1 (22B83)/Symbols/dyld_shared_cache_arm64e", 3 * MiB);

    // An empty folder is enough: developerFolder only checks that it exists, and without it
    // xcode-select and xcrun report an error.
    makeFolder(mac.at(developerFolders[0]));
    // Two devices are unavailable and one is available, so a test can see that deletion takes the
    // first two and leaves the third.
    simulator(mac, "1F0E2D3C-4B5A-4968-8776-655443322110", "iPhone 14",
              "com.apple.CoreSimulator.SimRuntime.iOS-16-4", false);
    simulator(mac, "2A1B3C4D-5E6F-4071-8293-A4B5C6D7E8F9", "iPad Air (5th generation)",
              "com.apple.CoreSimulator.SimRuntime.iOS-16-4", false);
    simulator(mac, "3B2C4D5E-6F70-4182-93A4-B5C6D7E8F90A", "iPhone 16",
              "com.apple.CoreSimulator.SimRuntime.iOS-18-1", true);

    const fs::path caches = home / "Library/Caches";
    // These four come to 5 MiB: 2 + 1 + 1 + 1.
    filledFile(caches / "com.example.Browser/Cache.db", 2 * MiB);
    filledFile(caches / "ExampleCache/data", MiB);
    filledFile(caches / "com.apple.Safari/Cache.db", MiB);
    filledFile(caches / "CloudKit/records", MiB);

    app(mac, "GarageBand", "com.apple.garageband10", 4 * MiB);
    // Sound content lives outside the app bundle, so the app's own size does not include these 2
    // MiB.
    filledFile(mac.at("/Library/Application Support/GarageBand/Instrument Library/Sampler.exs"), MiB);
    filledFile(mac.at("/Library/Audio/Apple Loops/Apple/01 Hip Hop/Beat.caf"), MiB);
    app(mac, "Keynote", "com.apple.iWork.Keynote", 2 * MiB);

    // The format that snapshotDates reads and tmutil writes back: one date per line, each ending
    // in a line break.
    writeText(snapshotsRecord(mac), "2026-01-12-093000\n2026-01-12-103000\n2026-01-12-113000\n");
}

// Spreads build files over 8 projects and cache files over 16 apps; 2000 build files make 250 per
// project. A count of zero or less leaves that kind out altogether.
void layOutManyFiles(const Mac& mac, int buildFiles, int cacheFiles) {
    const fs::path home = mac.home(mac.user());
    std::vector<fs::path> projects, apps;
    for (int n = 0; n < 8; ++n)
        projects.push_back(home / "Library/Developer/Xcode/DerivedData" /
                           ("Project" + std::to_string(n) + "-abcdefghijklmn") /
                           "Build/Intermediates.noindex");
    for (int n = 0; n < 16; ++n)
        apps.push_back(home / "Library/Caches" / ("com.example.app" + std::to_string(n)) / "Cache.data");
    if (buildFiles > 0) spread(projects, buildFiles, ".o");
    if (cacheFiles > 0) spread(apps, cacheFiles, "");
}

int xcodeSelect(const Mac& mac, const std::vector<std::string>& arguments) {
    if (arguments != std::vector<std::string>{"-p"} && arguments != std::vector<std::string>{"--print-path"})
        return usageError("usage: xcode-select -p");
    if (auto folder = developerFolder(mac)) {
        // Prints the path inside the Mac, not the place in the host's file system where the folder
        // was found.
        std::cout << *folder << '\n';
        return 0;
    }
    std::cerr << "xcode-select: error: unable to get active developer directory, use `sudo xcode-select "
                 "--switch path/to/Xcode.app` to set one (or see `man xcode-select`)\n";
    return 2;
}

int xcrun(const Mac& mac, const std::vector<std::string>& arguments) {
    // Checked before the arguments, so without a developer folder even an unknown tool gives this
    // message and status 1, not 72.
    if (!developerFolder(mac)) {
        std::cerr
            << "xcrun: error: invalid active developer path (/Library/Developer/CommandLineTools), missing "
               "xcrun at: /Library/Developer/CommandLineTools/usr/bin/xcrun\n";
        return 1;
    }
    if (arguments.empty() || arguments[0] != "simctl") {
        std::cerr << "xcrun: error: unable to find utility \"" << (arguments.empty() ? "" : arguments[0])
                  << "\", not a developer tool or in PATH\n";
        return 72;
    }
    // simctl gets only the words after its own name, which is the form its comparisons expect.
    return simctl(mac, std::vector<std::string>(arguments.begin() + 1, arguments.end()));
}

int tmutil(const Mac& mac, const std::vector<std::string>& arguments) {
    if (!arguments.empty() && arguments[0] == "listlocalsnapshotdates" && arguments.size() <= 2) {
        // The disk is only echoed in the heading; the same dates are listed whichever one is
        // named.
        std::cout << "Snapshot dates for disk " << (arguments.size() == 2 ? arguments[1] : "/") << ":\n";
        for (const auto& date : snapshotDates(mac)) std::cout << date << '\n';
        return 0;
    }
    if (arguments.size() == 2 && arguments[0] == "deletelocalsnapshots") {
        auto dates = snapshotDates(mac);
        auto found = std::find(dates.begin(), dates.end(), arguments[1]);
        // The date must match a whole line exactly. If it doesn't, the record stays as it was and
        // the status is 1.
        if (found == dates.end()) {
            std::cerr << "Failed to delete local snapshot '" << arguments[1] << "'\n";
            return 1;
        }
        dates.erase(found);
        std::string text;
        for (const auto& date : dates) text += date + "\n";
        // Deleting the last date leaves an empty record, which reads back as no snapshots.
        writeText(snapshotsRecord(mac), text);
        std::cout << "Deleted local snapshot '" << arguments[1] << "'\n";
        return 0;
    }
    return usageError("usage: tmutil listlocalsnapshotdates [/] | tmutil deletelocalsnapshots DATE");
}

} // namespace macsim
