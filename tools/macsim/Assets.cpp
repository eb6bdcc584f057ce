/*
 * Builds the model files and the asset-service record of a simulated Mac, and edits that record
 * afterwards. layOutModels writes the framework file, the catalogue files and sparse model files,
 * then a fresh record with one entry per model set. The two commands read the record, change a
 * copy in memory and write it back only after every option has been accepted. The record at
 * assets::configFile is therefore the state they all share, and a command given before any layout
 * starts from an empty one.
 */
#include "Assets.hpp"

#include "core/Catalog.hpp"
#include "platform/AssetService.hpp"
#include "platform/SystemVersion.hpp"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

namespace macsim {

using hushmark::platform::Plist;
namespace assets = hushmark::platform::assets;

namespace {

// Works on its own copy: "com.apple.modelcatalog" becomes "com_apple_modelcatalog".
std::string folderName(std::string assetType) {
    std::replace(assetType.begin(), assetType.end(), '.', '_');
    return assetType;
}

// Sizes of a typical download, so a fresh Mac shows plausible numbers.
std::int64_t typicalBytes(const std::string& set) {
    if (set == "com.apple.modelcatalog") return 3'150'000'000;
    if (set == "com.apple.MobileAsset.UAF.FM.Visual") return 1'240'000'000;
    if (set == "com.apple.MobileAsset.UAF.FM.CodeLM") return 1'800'000'000;
    if (set == "com.apple.MobileAsset.UAF.Photos.MagicCleanup") return 452'000'000;
    // Any set not named above gets this size.
    return 310'000'000;
}

// A sparse file: its apparent size is what the folder's size counts.
void sparseFile(const fs::path& file, std::int64_t bytes) {
    makeFolder(file.parent_path());
    // Truncating an empty file up to a length allocates no data blocks, so gigabytes of models
    // cost almost no real disk space.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, bytes) != 0) throw std::runtime_error("can't make " + file.string());
    ::close(fd);
}

// A missing record counts as empty, but one whose top level is not a dictionary throws, so a
// damaged record is not silently overwritten.
Plist::Dictionary readConfig(const Mac& mac) {
    const fs::path file = mac.at(assets::configFile);
    if (!fs::exists(file)) return {};
    Plist config = readPlist(file);
    if (!config.dictionary()) throw std::runtime_error("the asset-service record is damaged");
    return *config.dictionary();
}

// The whole text must be a number: "12" passes, while "12k", "+5" and the empty string fail. "-3"
// passes too, so a caller that wants no negatives checks for that itself.
bool integer(const std::string& text, std::int64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

void layOutModels(const Mac& mac, const ModelOptions& options) {
    if (options.framework) writeText(mac.at(assets::frameworkPath), "simulated framework\n");
    const auto running = hushmark::platform::readSystemVersion(mac.root);
    Plist::Dictionary sets;
    for (const auto& set : hushmark::Catalog::availableModelSets(running)) {
        sets[set.name] = Plist::Dictionary{{"assetType", set.assetType}};
        // No list means every set is laid out; an empty list means none is.
        const bool laidOut = !options.sets || std::find(options.sets->begin(), options.sets->end(),
                                                        set.name) != options.sets->end();
        const std::string name = folderName(set.assetType);
        const fs::path folder = mac.at("/System/Library/AssetsV2/" + name);
        // The catalogue files are written for every available set, also for those without model
        // files, so a set can be known to the Mac and yet not be downloaded.
        writeText(folder / "purpose_auto" / (name + ".xml"), "<catalogue/>\n");
        writeText(folder / "purpose_auto" / (name + ".xml.purged"), "<catalogue/>\n");
        if (!laidOut) continue;
        const std::int64_t bytes = options.bytes.value_or(typicalBytes(set.name));
        // At least one file is made, which also keeps the division below from dividing by zero.
        // The first file takes the remainder so that the sizes add up exactly: 2000000 bytes in 3
        // files gives 666668, 666666 and 666666. File 49 still lands in asset-0, file 50 in
        // asset-1.
        const int files = std::max(options.files, 1);
        // Assets of up to 50 files each, as downloads are unpacked.
        for (int i = 0; i < files; ++i)
            sparseFile(folder / ("asset-" + std::to_string(i / 50)) / "AssetData" /
                           ("model-" + std::to_string(i) + ".bin"),
                       bytes / files + (i == 0 ? bytes % files : 0));
    }
    // This replaces the whole record, so settings made earlier by the commands are lost when the
    // models are laid out again.
    writePlist(mac.at(assets::configFile), Plist::Dictionary{{"sets", sets}});
}

int assetCommand(const Mac& mac, const std::string& set, const std::vector<std::string>& options) {
    const char* usage =
        "usage: macsim asset DIR SET [--type T|--no-type] [--size N|unknown|files] "
        "[--locked N|forever] [--error DOMAIN CODE TEXT|--no-error] [--unanswered|--answered]";
    Plist::Dictionary config = readConfig(mac);
    Plist sets = config.count("sets") ? config["sets"] : Plist(Plist::Dictionary{});
    if (!sets.dictionary()) throw std::runtime_error("the asset-service record is damaged");
    // The entry is a copy, edited through settings and put back after the loop. A set the record
    // does not know yet starts empty and is added.
    Plist entry = sets.dictionary()->count(set) ? sets.dictionary()->at(set) : Plist(Plist::Dictionary{});
    auto& settings = *entry.dictionary();
    if (options.empty()) {
        std::cerr << usage << '\n';
        return 2;
    }
    // Options apply from left to right, so a later one overrides an earlier one for the same key.
    // Each branch moves i past the values it used; "--size 5000 --locked forever" stores size 5000
    // and locked -1.
    for (size_t i = 0; i < options.size(); ++i) {
        const std::string& word = options[i];
        const bool hasValue = i + 1 < options.size();
        std::int64_t number = 0;
        if (word == "--type" && hasValue) {
            settings["assetType"] = options[++i];
        } else if (word == "--no-type") {
            settings.erase("assetType");
        } else if (word == "--size" && hasValue && options[i + 1] == "unknown") {
            settings["size"] = "unknown";
            ++i;
        } else if (word == "--size" && hasValue && options[i + 1] == "files") {
            // Without a size key the entry is as layOutModels leaves it.
            settings.erase("size");
            ++i;
        } else if (word == "--size" && hasValue && integer(options[i + 1], number)) {
            settings["size"] = number;
            ++i;
        } else if (word == "--locked" && hasValue && options[i + 1] == "forever") {
            // Forever is stored as -1. The numeric branch below refuses negatives, so a typed
            // number can't be mistaken for it.
            settings["locked"] = -1;
            ++i;
        } else if (word == "--locked" && hasValue && integer(options[i + 1], number) && number >= 0) {
            settings["locked"] = number;
            // Unlike the size, which may be any integer, this number is zero or more.
            ++i;
        } else if (word == "--error" && i + 3 < options.size() && integer(options[i + 2], number)) {
            // All three words must be there and the middle one must be an integer; otherwise the
            // usage line is printed.
            settings["error"] = Plist::Dictionary{
                {"domain", options[i + 1]}, {"code", number}, {"description", options[i + 3]}};
            i += 3;
        } else if (word == "--no-error") {
            settings.erase("error");
        } else if (word == "--unanswered" || word == "--answered") {
            settings["unanswered"] = word == "--unanswered";
        } else {
            std::cerr << usage << '\n';
            return 2;
        }
    }
    (*sets.dictionary())[set] = entry;
    config["sets"] = sets;
    // Reached only when every option was understood; a bad one has returned 2 with the record
    // untouched.
    writePlist(mac.at(assets::configFile), config);
    return 0;
}

int assetServiceCommand(const Mac& mac, const std::vector<std::string>& options) {
    const char* usage = "usage: macsim asset-service DIR [--inventory available|unavailable] "
                        "[--refuse none|first|both] [--framework present|absent]";
    Plist::Dictionary config = readConfig(mac);
    if (options.empty()) {
        std::cerr << usage << '\n';
        return 2;
    }
    // Each option takes the word after it.
    for (size_t i = 0; i < options.size(); i += 2) {
        // A last option without its value gets an empty one, which no branch accepts, so it ends
        // in the usage line.
        const std::string& word = options[i];
        const std::string value = i + 1 < options.size() ? options[i + 1] : "";
        if (word == "--inventory" && (value == "available" || value == "unavailable")) {
            config["inventory"] = value;
        } else if (word == "--refuse" && (value == "none" || value == "first" || value == "both")) {
            config["refuse"] = value;
        } else if (word == "--framework" && value == "present") {
            // The framework options act on the file at once, while the inventory and refuse
            // settings wait for the write after the loop.
            writeText(mac.at(assets::frameworkPath), "simulated framework\n");
        } else if (word == "--framework" && value == "absent") {
            // A framework that is already gone is no error, so the option can be repeated.
            std::error_code ignored;
            fs::remove(mac.at(assets::frameworkPath), ignored);
        } else {
            std::cerr << usage << '\n';
            return 2;
        }
    }
    writePlist(mac.at(assets::configFile), config);
    return 0;
}

} // namespace macsim
