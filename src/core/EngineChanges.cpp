// The change engine: making and undoing tweaks' local changes, recording what they replace.
#include "core/BackgroundItems.hpp"
#include "core/Engine.hpp"
#include "core/MusicLaunch.hpp"
#include "core/Prefs.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Preferences.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <chrono>

namespace hushmark::Engine {

namespace {

namespace preferences = platform::preferences;
using platform::Plist;

const std::string dockDomain = "com.apple.dock";

preferences::Host hostOf(const change::Pref& pref) {
    return pref.currentHost ? preferences::Host::current : preferences::Host::any;
}

// Records what a change replaces unless the journal already has the setting: the first record wins.
void recordOnce(Journal& journal, const std::string& key, const std::string& tweak,
                Journal::Previous previous) {
    journal.entries.emplace(key,
                            Journal::Entry{tweak, std::chrono::system_clock::now(), std::move(previous)});
}

std::string target(const std::string& label) {
    return "gui/" + std::to_string(uid()) + "/" + label;
}

std::string outputOf(const Shell::Result& result) {
    return platform::trimSpacesAndNewlines(result.output);
}

std::optional<std::string> bundleIdentifier(const Plist& tile) {
    const Plist* data = tile.find("tile-data");
    const Plist* id = data != nullptr ? data->find("bundle-identifier") : nullptr;
    return id != nullptr && id->text() ? std::optional(*id->text()) : std::nullopt;
}

void writeDock(const Plist::Array& tiles) {
    preferences::setValue("persistent-apps", Plist(tiles), dockDomain, preferences::Host::any);
    preferences::synchronize(dockDomain, preferences::Host::any);
}

std::filesystem::path libraryFolder() {
    return platform::home() / "Library";
}

bool isLocal(const Change& change) {
    return !isProfileChange(change);
}

Problems applyPref(const change::Pref& pref, const std::string& tweak, Journal& journal) {
    const std::string domain = Prefs::platformDomain(pref.domain);
    if (journal.entries.count(journalKey(pref)) == 0) {
        preferences::synchronize(domain, hostOf(pref));
        recordOnce(journal, journalKey(pref), tweak,
                   previous::Pref{PlistValue::from(preferences::copyValue(pref.key, domain, hostOf(pref)))});
    }
    preferences::setValue(pref.key, pref.value.plist(), domain, hostOf(pref));
    preferences::synchronize(domain, hostOf(pref));
    if (!pref.value.matches(Prefs::read(pref.domain, pref.key, pref.currentHost)))
        return {pref.domain + " " + pref.key + " did not change"};
    return {};
}

void applyDockRemoval(const change::DockRemove& removal, const std::string& tweak, Journal& journal) {
    Plist::Array kept;
    std::vector<DockTile> removed;
    const Plist::Array tiles = dockTiles();
    for (size_t index = 0; index < tiles.size(); ++index) {
        const auto id = bundleIdentifier(tiles[index]);
        const bool listed = id && std::find(removal.bundleIDs.begin(), removal.bundleIDs.end(), *id) !=
                                      removal.bundleIDs.end();
        auto bytes = listed ? tiles[index].serialize(Plist::Format::binary) : std::nullopt;
        if (!bytes) {
            kept.push_back(tiles[index]);
            continue;
        }
        removed.push_back(
            DockTile{static_cast<std::int64_t>(index), Plist::Data(bytes->begin(), bytes->end())});
    }
    if (removed.empty()) return;
    // Unlike other records, the Dock's grows: every removal must be put back.
    const std::string key = journalKey(removal);
    std::vector<DockTile> all;
    if (auto found = journal.entries.find(key); found != journal.entries.end())
        if (const auto* dock = std::get_if<previous::Dock>(&found->second.previous)) all = dock->tiles;
    all.insert(all.end(), removed.begin(), removed.end());
    journal.entries.insert_or_assign(
        key, Journal::Entry{tweak, std::chrono::system_clock::now(), previous::Dock{all}});
    writeDock(kept);
}

void revertPref(const change::Pref& pref, const Journal& journal) {
    std::optional<Plist> value;
    if (auto found = journal.entries.find(journalKey(pref)); found != journal.entries.end())
        if (const auto* recorded = std::get_if<previous::Pref>(&found->second.previous);
            recorded && recorded->value)
            value = recorded->value->plist();
    const std::string domain = Prefs::platformDomain(pref.domain);
    preferences::setValue(pref.key, value, domain, hostOf(pref));
    preferences::synchronize(domain, hostOf(pref));
}

void revertDockRemoval(const change::DockRemove& removal, const Journal& journal) {
    auto found = journal.entries.find(journalKey(removal));
    if (found == journal.entries.end()) return;
    const auto* dock = std::get_if<previous::Dock>(&found->second.previous);
    if (dock == nullptr) return;
    Plist::Array tiles = dockTiles();
    std::set<std::string> present;
    for (const auto& tile : tiles)
        if (auto id = bundleIdentifier(tile)) present.insert(*id);
    std::vector<DockTile> recorded = dock->tiles;
    std::stable_sort(recorded.begin(), recorded.end(),
                     [](const DockTile& a, const DockTile& b) { return a.index < b.index; });
    for (const auto& tile : recorded) {
        auto value = Plist::parse(std::string(tile.plist.begin(), tile.plist.end()));
        if (!value || value->dictionary() == nullptr) continue;
        const auto id = bundleIdentifier(*value);
        if (!id || present.count(*id) != 0) continue;
        const auto at = static_cast<size_t>(
            std::clamp<std::int64_t>(tile.index, 0, static_cast<std::int64_t>(tiles.size())));
        tiles.insert(tiles.begin() + static_cast<std::ptrdiff_t>(at), *value);
        // An app removed twice (the user put it back in between) comes back once.
        present.insert(*id);
    }
    writeDock(tiles);
}

Problems prefixed(const Tweak& tweak, const Problems& lines) {
    Problems result;
    for (const auto& line : lines) result.push_back(tweak.title + ": " + line);
    return result;
}

void append(Problems& to, const Problems& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
}

// The restart names of tweaks with at least one local change, in order.
void addRestarts(const Tweak& tweak, std::vector<std::string>& names) {
    if (std::any_of(tweak.changes.begin(), tweak.changes.end(), isLocal))
        names.insert(names.end(), tweak.restart.begin(), tweak.restart.end());
}

} // namespace

Problems disableService(const std::string& label, const std::string& tweak, Journal& journal) {
    if (journal.entries.count("service:" + label) == 0)
        recordOnce(journal, "service:" + label, tweak,
                   previous::Service{disabledServices().count(label) != 0});
    const auto disabled = launchctl({"disable", target(label)});
    if (disabled.status != 0) return {"could not disable " + label + ": " + outputOf(disabled)};
    if (launchctl({"print", target(label)}).status != 0) return {}; // not loaded: nothing to stop
    const auto stopped = launchctl({"bootout", target(label)});
    if (stopped.status == 0) return {};
    return {"disabled " + label + ", but could not stop it: " + outputOf(stopped)};
}

Problems restoreService(const std::string& label, Journal& journal) {
    const std::string key = "service:" + label;
    if (auto found = journal.entries.find(key); found != journal.entries.end())
        if (const auto* service = std::get_if<previous::Service>(&found->second.previous);
            service && service->disabled) {
            journal.entries.erase(found); // it was disabled before, and stays so
            return {};
        }
    const auto enabled = launchctl({"enable", target(label)});
    if (enabled.status != 0) return {"could not enable " + label + ": " + outputOf(enabled)};
    const std::string agent = "/System/Library/LaunchAgents/" + label + ".plist";
    // A label read back from the journal can make a name the file system refuses: that is no agent.
    std::error_code error;
    if (std::filesystem::exists(platform::path(agent), error) &&
        launchctl({"print", target(label)}).status != 0) {
        const auto started =
            launchctl({"bootstrap", "gui/" + std::to_string(uid()), platform::path(agent).string()});
        if (started.status != 0) return {"could not start " + label + ": " + outputOf(started)};
    }
    journal.entries.erase(key);
    return {};
}

Problems apply(const Tweak& tweak, Journal& journal) {
    Problems lines;
    for (const auto& change : tweak.changes) {
        if (const auto* pref = std::get_if<change::Pref>(&change)) {
            append(lines, applyPref(*pref, tweak.id, journal));
        } else if (const auto* service = std::get_if<change::Service>(&change)) {
            append(lines, disableService(service->label, tweak.id, journal));
        } else if (const auto* removal = std::get_if<change::DockRemove>(&change)) {
            applyDockRemoval(*removal, tweak.id, journal);
        } else if (std::holds_alternative<change::MusicLaunches>(change)) {
            try {
                append(lines, disableService(MusicLaunch::label(), tweak.id, journal));
            } catch (const std::exception& error) {
                lines.push_back(std::string("could not identify Music's application launch entry: ") +
                                error.what());
            }
        } else if (std::holds_alternative<change::ShowLibrary>(change)) {
            if (journal.entries.count("library") == 0)
                recordOnce(journal, "library", tweak.id, previous::Hidden{libraryHidden()});
            if (!platform::setHiddenFlag(libraryFolder(), false)) lines.push_back("could not show ~/Library");
        }
    }
    return lines;
}

Problems revert(const Tweak& tweak, Journal& journal) {
    Problems lines;
    for (const auto& change : tweak.changes) {
        if (const auto* pref = std::get_if<change::Pref>(&change)) {
            revertPref(*pref, journal);
        } else if (const auto* service = std::get_if<change::Service>(&change)) {
            append(lines, restoreService(service->label, journal));
            continue; // its record goes when the restore succeeds
        } else if (const auto* removal = std::get_if<change::DockRemove>(&change)) {
            revertDockRemoval(*removal, journal);
        } else if (std::holds_alternative<change::MusicLaunches>(change)) {
            auto labels = MusicLaunch::recordedLabels(tweak.id, journal);
            if (labels.empty()) {
                try {
                    labels.push_back(MusicLaunch::label());
                } catch (const std::exception&) {
                }
            }
            for (const auto& label : labels) append(lines, restoreService(label, journal));
        } else if (std::holds_alternative<change::ShowLibrary>(change)) {
            bool hidden = true; // the folder's default
            if (auto found = journal.entries.find("library"); found != journal.entries.end())
                if (const auto* recorded = std::get_if<previous::Hidden>(&found->second.previous))
                    hidden = recorded->hidden;
            if (!platform::setHiddenFlag(libraryFolder(), hidden))
                lines.push_back("could not hide ~/Library");
        } else {
            continue; // profile changes: the profile undoes them
        }
        journal.entries.erase(journalKey(change));
    }
    return lines;
}

Problems runLocal(const Plan& plan) {
    const JournalLock lock;
    Journal journal = loadJournal();
    if (auto blocked = journalBlocked()) return {*blocked};
    Problems undone, applied;
    for (const auto& tweak : plan.revert) append(undone, prefixed(tweak, revert(tweak, journal)));
    for (const auto& tweak : plan.apply) append(applied, prefixed(tweak, apply(tweak, journal)));
    save(journal);
    std::vector<std::string> restarts;
    for (const auto& tweak : plan.apply) addRestarts(tweak, restarts);
    for (const auto& tweak : plan.revert) addRestarts(tweak, restarts);
    Shell::restart(restarts);
    append(undone, applied);
    return undone;
}

Problems revertAll() {
    const JournalLock lock;
    Journal journal = loadJournal();
    if (auto blocked = journalBlocked()) return {*blocked};
    std::set<std::string> recorded;
    for (const auto& [key, entry] : journal.entries) recorded.insert(entry.tweak);
    Problems lines;
    std::vector<std::string> restarts;
    for (const auto& id : recorded) {
        if (const Tweak* tweak = Tweaks::tweak(id)) {
            append(lines, revert(*tweak, journal));
            restarts.insert(restarts.end(), tweak->restart.begin(), tweak->restart.end());
        } else if (id.starts_with("background:")) {
            append(lines, BackgroundItems::revert(id, journal));
        }
    }
    save(journal);
    Shell::restart(restarts);
    return lines;
}

std::set<std::string> disabledServices() {
    std::set<std::string> labels;
    const auto result = launchctl({"print-disabled", "gui/" + std::to_string(uid())});
    for (const auto& line : platform::split(result.output, '\n')) {
        const size_t arrow = line.find("=>");
        if (arrow == std::string::npos || line.find("=>", arrow + 2) != std::string::npos) continue;
        const auto trimBlanks = [](std::string text) {
            const auto first = text.find_first_not_of(" \t");
            if (first == std::string::npos) return std::string();
            return text.substr(first, text.find_last_not_of(" \t") - first + 1);
        };
        std::string label = trimBlanks(line.substr(0, arrow));
        while (!label.empty() && label.front() == '"') label.erase(label.begin());
        while (!label.empty() && label.back() == '"') label.pop_back();
        const std::string state = trimBlanks(line.substr(arrow + 2));
        if (state == "disabled" || state == "true") labels.insert(label);
    }
    return labels;
}

Plist::Array dockTiles() {
    const auto value = Prefs::read(dockDomain, "persistent-apps", false);
    if (!value || value->array() == nullptr) return {};
    for (const auto& tile : *value->array())
        if (tile.dictionary() == nullptr) return {};
    return *value->array();
}

std::set<std::string> dockApps() {
    std::set<std::string> ids;
    for (const auto& tile : dockTiles())
        if (auto id = bundleIdentifier(tile)) ids.insert(*id);
    return ids;
}

bool libraryHidden() {
    return platform::hiddenFlag(libraryFolder()).value_or(true);
}

} // namespace hushmark::Engine
