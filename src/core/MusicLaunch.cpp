/*
 * Builds the launchd label of the Music app from file numbers read off the disk and looks for it
 * among the disabled labels, to tell whether a block still fits the Music files in place now.
 * label() finds both items through app(), so a path given to setApp() changes the label and with
 * it the state. Labels made from other file numbers can't be rebuilt; they are recognised by their
 * prefix in the disabled set or in the journal.
 */
#include "core/MusicLaunch.hpp"

#include "core/Failure.hpp"
#include "core/Guarded.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

namespace hushmark::MusicLaunch {

namespace fs = std::filesystem;

namespace {

const std::string labelPrefix = "application.com.apple.Music.";

// Where the Music app is, when tests point elsewhere.
Guarded<fs::path>& location() {
    static Guarded<fs::path> value;
    return value;
}

std::string fileNumber(const fs::path& item) {
    std::error_code error;
    const auto attributes = platform::attributes(item, error);
    if (!attributes) throw std::system_error(error, platform::shown(item));
    if (!attributes->fileNumber) throw Failure("could not read the file number of " + platform::shown(item));
    return std::to_string(*attributes->fileNumber);
}

} // namespace

fs::path app() {
    return location().get().value_or(platform::path("/System/Applications/Music.app"));
}

void setApp(std::optional<fs::path> app) {
    location().set(std::move(app));
}

std::string label() {
    const fs::path folder = app();
    const std::string appNumber = fileNumber(folder);
    return labelPrefix + appNumber + "." + fileNumber(folder / "Contents" / "MacOS" / "Music");
}

// Only "service:" is cut off, so the key "service:application.com.apple.Music.12.34" yields
// "application.com.apple.Music.12.34".
std::vector<std::string> recordedLabels(const std::string& tweak, const Engine::Journal& journal) {
    const std::string keyPrefix = "service:" + labelPrefix;
    std::vector<std::string> labels;
    for (const auto& [key, entry] : journal.entries)
        if (key.starts_with(keyPrefix) && entry.tweak == tweak &&
            std::holds_alternative<Engine::previous::Service>(entry.previous))
            labels.push_back(key.substr(std::string_view("service:").size()));
    std::sort(labels.begin(), labels.end());
    return labels;
}

TweakState state(const std::set<std::string>& disabled) {
    std::optional<std::string> current;
    try {
        current = label();
    } catch (...) {
        // Music's files can't be identified: only older entries can tell.
    }
    if (current && disabled.count(*current) != 0) {
        // Still loaded means Music is still running.
        const auto printed = Engine::launchctl({"print", Engine::guiTarget(*current)});
        return printed.status == 0 ? TweakState::partial : TweakState::applied;
    }
    // Reached when the current label isn't disabled or couldn't be made. If it ends in 12.34 and
    // only one ending in 11.30 is disabled, the block misses the present files, hence partial.
    const bool older = std::any_of(disabled.begin(), disabled.end(),
                                   [](const std::string& label) { return label.starts_with(labelPrefix); });
    return older ? TweakState::partial : TweakState::notApplied;
}

} // namespace hushmark::MusicLaunch
