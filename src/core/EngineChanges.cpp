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
#include <functional>

namespace hushmark::Engine {

namespace {

namespace preferences = platform::preferences;
using platform::Plist;
using Clock = std::chrono::system_clock;

const std::string dockDomain = "com.apple.dock";
const std::string dockKey = "persistent-apps";

// One local change, ready to run once the records of its run are saved.
using Action = std::function<Problems()>;

// A change with the record it made for its run, if it made one, and how to tell, after the run, that
// its setting still reads as that record says. A change that failed takes such a record out again (or,
// for the Dock, what it added to it), so no later undo undoes what the user sets meanwhile. A record
// made earlier, or one whose setting changed or can't be read, stays.
struct Prepared {
    Action change;
    std::string key;
    std::function<bool()> asRecorded;
    std::optional<Journal::Entry> earlier;
};

// A change that can't be made: its one line, and no record.
Prepared fails(std::string line) {
    return {[line = std::move(line)] { return Problems{line}; }, {}, {}, {}};
}

// The record `key` this run made for a change, or none when the journal had one.
Prepared made(Action change, bool fresh, std::string key, std::function<bool()> asRecorded) {
    if (!fresh) return {std::move(change), {}, {}, {}};
    return {std::move(change), std::move(key), std::move(asRecorded), {}};
}

// The launchd services disabled in the user's domain; nothing when launchctl can't list them.
std::optional<std::set<std::string>> listedDisabled() {
    if (launchctl({"print-disabled", guiDomain()}).status != 0) return std::nullopt;
    return disabledServices();
}

preferences::Host hostOf(const change::Pref& pref) {
    return pref.currentHost ? preferences::Host::current : preferences::Host::any;
}

bool recorded(const Journal& journal, const std::string& key) {
    return journal.entries.count(key) != 0;
}

// Records what a change replaces unless the journal already has the setting: the first record wins.
// False when the record can't be written to the journal, so the change must not be made.
bool recordOnce(Journal& journal, const std::string& key, const std::string& tweak,
                Journal::Previous previous) {
    if (recorded(journal, key)) return true;
    Journal::Entry entry{tweak, Clock::now(), std::move(previous)};
    if (!Journal::recordable(key, entry)) return false;
    journal.entries.emplace(key, std::move(entry));
    return true;
}

template <typename Case>
const Case* recordOf(const Journal& journal, const std::string& key) {
    auto found = journal.entries.find(key);
    return found != journal.entries.end() ? std::get_if<Case>(&found->second.previous) : nullptr;
}

std::string outputOf(const Shell::Result& result) {
    return platform::trimSpacesAndNewlines(result.output);
}

const std::string notALabel = "not a name launchd accepts";

std::optional<std::string> bundleIdentifier(const Plist& tile) {
    const Plist* data = tile.find("tile-data");
    const Plist* id = data != nullptr ? data->find("bundle-identifier") : nullptr;
    return id != nullptr && id->text() ? std::optional(*id->text()) : std::nullopt;
}

// The Dock's list as stored, every element kept whatever its shape; nothing, with the reason, when it
// can't be read or isn't a list.
std::optional<Plist::Array> dockList(std::string& problem) {
    problem = preferences::readProblem(dockDomain, preferences::Host::any);
    if (!problem.empty()) return std::nullopt;
    const auto value = Prefs::read(dockDomain, dockKey, false);
    if (!value) return Plist::Array{};
    if (value->array() == nullptr) {
        problem = dockDomain + " " + dockKey + " is not a list, so the Dock was left alone";
        return std::nullopt;
    }
    return *value->array();
}

// The problem of writing the Dock's list; empty when it was written.
std::string writeDock(const Plist::Array& tiles) {
    auto problem = preferences::setValue(dockKey, Plist(tiles), dockDomain, preferences::Host::any);
    preferences::synchronize(dockDomain, preferences::Host::any);
    return problem;
}

std::filesystem::path libraryFolder() {
    return platform::home() / "Library";
}

bool isLocal(const Change& change) {
    return !isProfileChange(change);
}

std::string didNotChange(const change::Pref& pref, const std::string& reason = {}) {
    return pref.domain + " " + pref.key + " did not change" + (reason.empty() ? "" : ": " + reason);
}

// The value in exactly one place, as a record holds it; nothing when the place can't be read, or holds a
// kind of value no record can.
std::optional<std::optional<PlistValue>> readExactly(const std::string& key, const std::string& domain,
                                                     preferences::Host host) {
    if (!preferences::readProblem(domain, host).empty()) return std::nullopt;
    const auto stored = preferences::copyValue(key, domain, host);
    const auto value = PlistValue::from(stored);
    if (stored && !value) return std::nullopt;
    return value;
}

Prepared preparePref(const change::Pref& pref, const std::string& tweak, Journal& journal) {
    const std::string domain = Prefs::platformDomain(pref.domain);
    const auto host = hostOf(pref);
    const std::string key = journalKey(pref);
    const bool fresh = !recorded(journal, key);
    std::optional<PlistValue> before;
    if (fresh) {
        // Only a value really read is recorded: a copy that can't be read is left alone.
        if (auto problem = preferences::readProblem(domain, host); !problem.empty())
            return fails(didNotChange(pref, problem));
        const auto stored = preferences::copyValue(pref.key, domain, host);
        before = PlistValue::from(stored);
        if (stored && !before)
            return fails(didNotChange(pref, "it holds a kind of value undo can't put back"));
        if (!recordOnce(journal, key, tweak, previous::Pref{before}))
            return fails(didNotChange(pref, "its value can't be kept in the undo record"));
    }
    auto asRecorded = [name = pref.key, domain, host, before] {
        const auto now = readExactly(name, domain, host);
        return now && *now == before;
    };
    return made(
        [pref, domain, host] {
            if (auto problem = preferences::setValue(pref.key, pref.value.plist(), domain, host);
                !problem.empty())
                return Problems{didNotChange(pref, problem)};
            preferences::synchronize(domain, host);
            if (!pref.value.matches(Prefs::read(pref.domain, pref.key, pref.currentHost)))
                return Problems{didNotChange(pref)};
            return Problems{};
        },
        fresh, key, std::move(asRecorded));
}

Prepared prepareService(const std::string& label, const std::string& tweak, Journal& journal) {
    if (!validLabel(label)) return fails("could not disable " + label + ": " + notALabel);
    // The record is made before any command runs.
    const std::string key = "service:" + label;
    const bool fresh = !recorded(journal, key);
    const bool before = fresh && disabledServices().count(label) != 0;
    if (fresh && !recordOnce(journal, key, tweak, previous::Service{before}))
        return fails("could not disable " + label + ": it can't be kept in the undo record");
    auto asRecorded = [label, before] {
        const auto listed = listedDisabled();
        return listed && (listed->count(label) != 0) == before;
    };
    return made(
        [label] {
            const auto disabled = launchctl({"disable", guiTarget(label)});
            if (disabled.status != 0)
                return Problems{"could not disable " + label + ": " + outputOf(disabled)};
            if (launchctl({"print", guiTarget(label)}).status != 0)
                return Problems{}; // not loaded: nothing to stop
            const auto stopped = launchctl({"bootout", guiTarget(label)});
            if (stopped.status == 0) return Problems{};
            return Problems{"disabled " + label + ", but could not stop it: " + outputOf(stopped)};
        },
        fresh, key, std::move(asRecorded));
}

// What the changes prepared so far leave of the Mac: a Dock removal is prepared from the Dock as the
// removals before it in the run leave it, so no later write puts back what an earlier one removed.
struct Ahead {
    std::optional<Plist::Array> dock;
};

Prepared prepareDockRemoval(const change::DockRemove& removal, const std::string& tweak, Journal& journal,
                            Ahead& ahead) {
    if (!ahead.dock) {
        std::string problem;
        ahead.dock = dockList(problem);
        if (!ahead.dock) return fails(problem);
    }
    const Plist::Array& tiles = *ahead.dock;
    Plist::Array kept;
    std::vector<DockTile> removed;
    for (size_t index = 0; index < tiles.size(); ++index) {
        const Plist& tile = tiles[index];
        const auto id = tile.dictionary() != nullptr ? bundleIdentifier(tile) : std::nullopt;
        const bool listed = id && std::find(removal.bundleIDs.begin(), removal.bundleIDs.end(), *id) !=
                                      removal.bundleIDs.end();
        auto bytes = listed ? tile.serialize(Plist::Format::binary) : std::nullopt;
        if (!bytes) {
            kept.push_back(tile);
            continue;
        }
        removed.push_back(
            DockTile{static_cast<std::int64_t>(index), Plist::Data(bytes->begin(), bytes->end())});
    }
    if (removed.empty()) return {[] { return Problems{}; }, {}, {}, {}}; // nothing to change
    // Unlike other records, the Dock's grows: every removal must be put back.
    const std::string key = journalKey(removal);
    std::optional<Journal::Entry> earlier;
    if (auto found = journal.entries.find(key); found != journal.entries.end()) earlier = found->second;
    std::vector<DockTile> all;
    if (const auto* dock = recordOf<previous::Dock>(journal, key)) all = dock->tiles;
    all.insert(all.end(), removed.begin(), removed.end());
    Journal::Entry entry{tweak, Clock::now(), previous::Dock{all}};
    if (!Journal::recordable(key, entry)) return fails("the Dock's tiles can't be kept in the undo record");
    journal.entries.insert_or_assign(key, std::move(entry));
    ahead.dock = kept;
    std::set<std::string> ids;
    for (const auto& tile : removed) {
        const auto value = Plist::parse(std::string(tile.plist.begin(), tile.plist.end()));
        if (auto id = value ? bundleIdentifier(*value) : std::nullopt) ids.insert(*id);
    }
    // The Dock still holds every app this removal took out.
    auto asRecorded = [ids = std::move(ids)] {
        std::string problem;
        const auto now = dockList(problem);
        if (!now) return false;
        std::set<std::string> present;
        for (const auto& tile : *now)
            if (auto id = bundleIdentifier(tile)) present.insert(*id);
        return std::includes(present.begin(), present.end(), ids.begin(), ids.end());
    };
    Prepared prepared = made(
        [kept = std::move(kept)] {
            if (auto problem = writeDock(kept); !problem.empty())
                return Problems{"the Dock did not change: " + problem};
            return Problems{};
        },
        true, key, std::move(asRecorded));
    prepared.earlier = std::move(earlier);
    return prepared;
}

Prepared prepareLibrary(const std::string& tweak, Journal& journal) {
    const bool fresh = !recorded(journal, "library");
    const bool before = fresh && libraryHidden();
    if (fresh) recordOnce(journal, "library", tweak, previous::Hidden{before});
    return made(
        [] {
            if (!platform::setHiddenFlag(libraryFolder(), false)) return Problems{"could not show ~/Library"};
            return Problems{};
        },
        fresh, "library",
        [before] { return platform::hiddenFlag(libraryFolder()) == std::optional(before); });
}

// Records what the tweak's local changes replace and hands back the changes, in table order.
std::vector<Prepared> prepare(const Tweak& tweak, Journal& journal, Ahead& ahead) {
    // The profile carries restrictions and forced preferences: they have nothing to prepare here.
    struct Prepare {
        const std::string& tweak;
        Journal& journal;
        Ahead& ahead;
        std::optional<Prepared> operator()(const change::Restriction&) const { return std::nullopt; }
        std::optional<Prepared> operator()(const change::Forced&) const { return std::nullopt; }
        std::optional<Prepared> operator()(const change::Pref& pref) const {
            return preparePref(pref, tweak, journal);
        }
        std::optional<Prepared> operator()(const change::Service& service) const {
            return prepareService(service.label, tweak, journal);
        }
        std::optional<Prepared> operator()(const change::DockRemove& removal) const {
            return prepareDockRemoval(removal, tweak, journal, ahead);
        }
        std::optional<Prepared> operator()(const change::MusicLaunches&) const {
            try {
                return prepareService(MusicLaunch::label(), tweak, journal);
            } catch (const std::exception& error) {
                return fails(std::string("could not identify Music's application launch entry: ") +
                             error.what());
            }
        }
        std::optional<Prepared> operator()(const change::ShowLibrary&) const {
            return prepareLibrary(tweak, journal);
        }
    };
    std::vector<Prepared> actions;
    for (const auto& change : tweak.changes)
        if (auto action = std::visit(Prepare{tweak.id, journal, ahead}, change))
            actions.push_back(std::move(*action));
    return actions;
}

// Runs the changes; those that failed with a record of their own join `failed`.
Problems runAll(const std::vector<Prepared>& actions, std::vector<const Prepared*>& failed) {
    Problems lines;
    for (const auto& action : actions) {
        auto more = action.change();
        if (!more.empty() && !action.key.empty()) failed.push_back(&action);
        // Two changes of one tweak that fail alike (its two Dock removals on an unreadable Dock) say it once.
        for (auto& line : more)
            if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
    }
    return lines;
}

// Takes out the records of the failed changes whose settings still read as recorded, once every change
// of the run is made, so that a later change of the run to the same setting counts.
void withdraw(const std::vector<const Prepared*>& failed, Journal& journal) {
    for (const Prepared* action : failed) {
        if (!action->asRecorded()) continue;
        if (action->earlier)
            journal.entries.insert_or_assign(action->key, *action->earlier);
        else
            journal.entries.erase(action->key);
    }
}

// What undoing one change did: its problem lines, and the keys whose records go because their setting
// is back. A record whose restore failed stays, so the next undo tries again.
struct Restore {
    Problems lines;
    std::vector<std::string> restored;
};

Restore restoreOne(const std::string& label, const Journal& journal) {
    const std::string key = "service:" + label;
    if (!validLabel(label)) return {{"could not enable " + label + ": " + notALabel}, {}};
    if (const auto* service = recordOf<previous::Service>(journal, key); service && service->disabled)
        return {{}, {key}}; // it was disabled before, and stays so
    const auto enabled = launchctl({"enable", guiTarget(label)});
    if (enabled.status != 0) return {{"could not enable " + label + ": " + outputOf(enabled)}, {}};
    const std::string agent = "/System/Library/LaunchAgents/" + label + ".plist";
    // A label can still make a name the file system refuses: that is no agent.
    std::error_code error;
    if (std::filesystem::exists(platform::path(agent), error) &&
        launchctl({"print", guiTarget(label)}).status != 0) {
        const auto started = launchctl({"bootstrap", guiDomain(), platform::path(agent).string()});
        if (started.status != 0) return {{"could not start " + label + ": " + outputOf(started)}, {}};
    }
    return {{}, {key}};
}

struct Undo {
    const Tweak& tweak;
    const Journal& journal;

    Restore operator()(const change::Restriction&) const { return {}; } // the profile undoes them
    Restore operator()(const change::Forced&) const { return {}; }

    Restore operator()(const change::Pref& pref) const {
        const std::string key = journalKey(pref);
        const std::string domain = Prefs::platformDomain(pref.domain);
        // Without a record the default comes back, but a value of a kind no tweak writes (a date, data)
        // is the user's own and stays.
        if (!recorded(journal, key))
            if (auto stored = preferences::copyValue(pref.key, domain, hostOf(pref));
                stored && !PlistValue::from(stored))
                return {};
        std::optional<Plist> value;
        if (const auto* record = recordOf<previous::Pref>(journal, key); record && record->value)
            value = record->value->plist();
        auto problem = preferences::setValue(pref.key, value, domain, hostOf(pref));
        preferences::synchronize(domain, hostOf(pref));
        if (!problem.empty())
            return {{"could not put back " + pref.domain + " " + pref.key + ": " + problem}, {}};
        return {{}, {key}};
    }

    Restore operator()(const change::Service& service) const { return restoreOne(service.label, journal); }

    Restore operator()(const change::DockRemove& removal) const {
        const std::string key = journalKey(removal);
        const auto* dock = recordOf<previous::Dock>(journal, key);
        if (dock == nullptr) return {};
        std::string problem;
        auto tiles = dockList(problem);
        if (!tiles) return {{"could not put back the Dock's apps: " + problem}, {}};
        std::set<std::string> present;
        for (const auto& tile : *tiles)
            if (auto id = bundleIdentifier(tile)) present.insert(*id);
        std::vector<DockTile> sorted = dock->tiles;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const DockTile& a, const DockTile& b) { return a.index < b.index; });
        for (const auto& tile : sorted) {
            auto value = Plist::parse(std::string(tile.plist.begin(), tile.plist.end()));
            if (!value || value->dictionary() == nullptr) continue;
            const auto id = bundleIdentifier(*value);
            if (!id || present.count(*id) != 0) continue;
            const auto at = static_cast<size_t>(
                std::clamp<std::int64_t>(tile.index, 0, static_cast<std::int64_t>(tiles->size())));
            tiles->insert(tiles->begin() + static_cast<std::ptrdiff_t>(at), *value);
            // An app removed twice (the user put it back in between) comes back once.
            present.insert(*id);
        }
        if (problem = writeDock(*tiles); !problem.empty())
            return {{"could not put back the Dock's apps: " + problem}, {}};
        return {{}, {key}};
    }

    Restore operator()(const change::MusicLaunches&) const {
        auto labels = MusicLaunch::recordedLabels(tweak.id, journal);
        if (labels.empty()) {
            try {
                labels.push_back(MusicLaunch::label());
            } catch (const std::exception&) {
            }
        }
        Restore all;
        for (const auto& label : labels) {
            auto one = restoreOne(label, journal);
            all.lines.insert(all.lines.end(), one.lines.begin(), one.lines.end());
            all.restored.insert(all.restored.end(), one.restored.begin(), one.restored.end());
        }
        return all;
    }

    Restore operator()(const change::ShowLibrary&) const {
        bool hidden = true; // the folder's default
        if (const auto* record = recordOf<previous::Hidden>(journal, "library")) hidden = record->hidden;
        if (!platform::setHiddenFlag(libraryFolder(), hidden)) return {{"could not hide ~/Library"}, {}};
        return {{}, {"library"}};
    }
};

Problems prefixed(const Tweak& tweak, const Problems& lines) {
    Problems result;
    for (const auto& line : lines) result.push_back(tweak.title + ": " + line);
    return result;
}

// The records of the tweak that none of its changes undoes: a newer version may have added a change
// to it. They are kept for that version.
Problems recordsOfNewerChanges(const Tweak& tweak, const Journal& journal) {
    std::set<std::string> undone;
    for (const auto& change : tweak.changes)
        if (isLocal(change) && !std::holds_alternative<change::MusicLaunches>(change))
            undone.insert(journalKey(change));
    // The Music entry's records are under the labels it had when it was switched off.
    for (const auto& label : MusicLaunch::recordedLabels(tweak.id, journal))
        undone.insert("service:" + label);
    Problems lines;
    for (const auto& [key, entry] : journal.entries)
        if (entry.tweak == tweak.id && undone.count(key) == 0)
            lines.push_back("the undo record of \"" + tweak.id + "\" under \"" + key +
                            "\" names a change this version of Hushmark doesn't know, so it was kept");
    return lines;
}

// The restart names of tweaks with at least one local change, in order.
void addRestarts(const Tweak& tweak, std::vector<std::string>& names) {
    if (std::any_of(tweak.changes.begin(), tweak.changes.end(), isLocal))
        names.insert(names.end(), tweak.restart.begin(), tweak.restart.end());
}

} // namespace

Problems apply(const Tweak& tweak, Journal& journal) {
    Ahead ahead;
    const auto prepared = prepare(tweak, journal, ahead);
    std::vector<const Prepared*> failed;
    auto lines = runAll(prepared, failed);
    withdraw(failed, journal);
    return lines;
}

Problems revert(const Tweak& tweak, Journal& journal) {
    // The last change is undone first, so each finds the Mac as it left it: removed Dock tiles go back
    // to the places they were taken from. The lines stay in table order.
    std::vector<Problems> each(tweak.changes.size());
    for (size_t i = tweak.changes.size(); i-- > 0;) {
        auto outcome = std::visit(Undo{tweak, journal}, tweak.changes[i]);
        for (const auto& key : outcome.restored) journal.entries.erase(key);
        each[i] = std::move(outcome.lines);
    }
    Problems lines;
    for (const auto& more : each) platform::append(lines, more);
    return lines;
}

Problems runLocal(const HeldJournal& held, const Plan& plan) {
    auto [journal, refused] = held.load();
    if (refused) return {*refused};
    // Written ahead: every record of the run is on disk before its first change, so a run cut short at
    // any moment leaves nothing that undo can't put back. A journal that can't be written changes nothing.
    std::vector<std::vector<Prepared>> prepared;
    Ahead ahead;
    for (const auto& tweak : plan.apply) prepared.push_back(prepare(tweak, journal, ahead));
    std::string problem;
    if (!plan.apply.empty() && !save(journal, &problem))
        return {problem + (plan.revert.empty() ? ", so nothing was applied" : ", so nothing was changed")};
    const std::string written = journal.encode();

    Problems lines;
    for (const auto& tweak : plan.revert) {
        platform::append(lines, recordsOfNewerChanges(tweak, journal));
        platform::append(lines, prefixed(tweak, revert(tweak, journal)));
    }
    std::vector<std::string> restarts;
    std::vector<const Prepared*> failed;
    for (size_t i = 0; i < plan.apply.size(); ++i) {
        platform::append(lines, prefixed(plan.apply[i], runAll(prepared[i], failed)));
        addRestarts(plan.apply[i], restarts);
    }
    withdraw(failed, journal);
    if (auto unsaved = saveRemovals(journal, written, "what was just put back")) lines.push_back(*unsaved);
    for (const auto& tweak : plan.revert) addRestarts(tweak, restarts);
    Shell::restart(restarts);
    return lines;
}

Problems revertAll(const HeldJournal& held) {
    std::optional<std::string> unusable;
    auto [journal, refused] = held.load(&unusable);
    if (refused) return {*refused};
    Problems lines;
    // A journal moved aside is not "nothing to undo": what it recorded can't be put back.
    if (unusable) lines.push_back(*unusable);
    const std::string before = journal.encode();
    std::set<std::string> recordedTweaks;
    for (const auto& [key, entry] : journal.entries) recordedTweaks.insert(entry.tweak);
    // Background items are undone in one pass. Their ids sort together, so the pass's lines stand
    // where each record's own would.
    std::vector<std::string> background;
    for (const auto& id : recordedTweaks)
        if (id.starts_with("background:") && Tweaks::tweak(id) == nullptr) background.push_back(id);
    std::vector<std::string> restarts;
    for (const auto& id : recordedTweaks) {
        if (const Tweak* tweak = Tweaks::tweak(id)) {
            platform::append(lines, recordsOfNewerChanges(*tweak, journal));
            platform::append(lines, revert(*tweak, journal));
            restarts.insert(restarts.end(), tweak->restart.begin(), tweak->restart.end());
        } else if (id.starts_with("background:")) {
            if (id == background.front())
                platform::append(lines, BackgroundItems::revert(background, journal));
        } else {
            // Written by a version that knows more tweaks: kept for it, and never "back as it was".
            lines.push_back("the undo record of \"" + id +
                            "\" names a tweak this version of Hushmark doesn't know, so it was kept");
        }
    }
    if (auto unsaved = saveRemovals(journal, before, "what was just put back")) lines.push_back(*unsaved);
    Shell::restart(restarts);
    return lines;
}

std::set<std::string> disabledServices() {
    std::set<std::string> labels;
    const auto result = launchctl({"print-disabled", guiDomain()});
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
    const auto value = Prefs::read(dockDomain, dockKey, false);
    if (!value || value->array() == nullptr) return {};
    // The Dock passes over elements that are no tiles, and so does the program.
    Plist::Array tiles;
    for (const auto& tile : *value->array())
        if (tile.dictionary() != nullptr) tiles.push_back(tile);
    return tiles;
}

std::set<std::string> dockApps() {
    std::set<std::string> ids;
    for (const auto& tile : dockTiles())
        if (auto id = bundleIdentifier(tile)) ids.insert(*id);
    return ids;
}

bool dockReadable() {
    std::string problem;
    return dockList(problem).has_value();
}

bool libraryHidden() {
    return platform::hiddenFlag(libraryFolder()).value_or(true);
}

} // namespace hushmark::Engine
