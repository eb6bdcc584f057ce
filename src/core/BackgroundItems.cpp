#include "core/BackgroundItems.hpp"

#include "core/Engine.hpp"
#include "core/Shell.hpp"
#include "core/Storage.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <sys/stat.h>

namespace hushmark {

namespace fs = std::filesystem;

namespace {

// The pieces between the separators, empty ones dropped.
std::vector<std::string> parts(std::string_view text, char separator) {
    std::vector<std::string> kept;
    for (auto& piece : platform::split(text, separator))
        if (!piece.empty()) kept.push_back(std::move(piece));
    return kept;
}

std::string lastComponent(std::string_view path) {
    auto pieces = parts(path, '/');
    return pieces.empty() ? std::string() : pieces.back();
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A program or script named by a property list is a macOS path: it is looked for inside the Mac.
bool missingOnMac(const std::string& macPath) {
    return macPath.starts_with("/") && BackgroundItem::confirmedMissing(platform::path(macPath).string());
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Nothing is at the path itself (a link counts as something): not "can't look".
bool gone(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

std::string launchctlPath() {
    return platform::path("/bin/launchctl").string();
}

// Why launchd can't take the label as a job's name: nothing when it can. Switching needs more: launchd
// must also list the name back ("label" => disabled, one per line), or the switch can't be told apart
// from a failed one.
std::optional<std::string> labelProblem(const std::string& label, bool switching) {
    if (label.empty()) return "it is empty";
    if (label == "." || label == "..") return "it is \".\" or \"..\"";
    if (label.find('/') != std::string::npos) return "it holds a \"/\"";
    if (label.find('\0') != std::string::npos) return "it holds a NUL character";
    if (!switching) return std::nullopt;
    if (label.find('\n') != std::string::npos) return "it holds a line break";
    if (label.find("=>") != std::string::npos) return "it holds \"=>\"";
    if (label.front() == '"' || label.back() == '"') return "it begins or ends with a quotation mark";
    return std::nullopt;
}

// What launchctl said when a command failed, for the line that tells the switch didn't take.
std::string failure(const Shell::Result& result) {
    if (result.status == 0) return {};
    const std::string output = platform::trimSpacesAndNewlines(result.output);
    const std::string said = output.substr(0, output.find('\n'));
    return said.empty() ? "launchctl ended with status " + std::to_string(result.status)
                        : "launchctl: " + said;
}

// One administrator line: the launchctl command with every word quoted; a failing step never fails the
// script, since only what launchd lists afterwards counts.
std::string adminLine(const std::vector<std::string>& command) {
    std::string line = Shell::quote(launchctlPath());
    for (const auto& word : command) line += " " + Shell::quote(word);
    return line + " || true";
}

std::string stuck(const BackgroundItem& item) {
    return item.label + " couldn't be stopped, so it stayed";
}

// The administrator's check that a system job is no longer loaded: it stops the job, and fails with
// the item's line when launchd still has it.
std::string stopped(const BackgroundItem& item) {
    const std::string launchctl = Shell::quote(launchctlPath());
    const std::string target = Shell::quote(item.target());
    return launchctl + " bootout " + target + " 2>/dev/null; if " + launchctl + " print " + target +
           " >/dev/null 2>&1; then echo " + Shell::quote(platform::visible(stuck(item))) + " >&2; false; fi";
}

} // namespace

std::string BackgroundItem::id() const {
    return "background:" + std::string(system ? "system/" : "gui/") + label;
}

std::string BackgroundItem::target() const {
    return system ? "system/" + label : Engine::guiTarget(label);
}

std::string BackgroundItem::owner() const {
    for (const auto& part : parts(program, '/'))
        if (part.ends_with(".app")) return part.substr(0, part.size() - 4);

    std::string name = lastComponent(program);
    if (interpreters().count(name) != 0 && arguments.size() >= 2) {
        auto script = std::find_if(arguments.begin() + 1, arguments.end(),
                                   [](const std::string& argument) { return contains(argument, "/"); });
        if (script != arguments.end()) name = lastComponent(*script);
    }
    if (!name.empty() && name != label) return name;

    const auto pieces = parts(label, '.');
    return pieces.size() > 2 ? pieces[2] : label;
}

bool BackgroundItem::isLeftover() const {
    if (interpreters().count(lastComponent(program)) == 0) return missingOnMac(program);
    if (arguments.size() < 2) return false;
    for (auto argument = arguments.begin() + 1; argument != arguments.end(); ++argument) {
        const bool option = argument->starts_with("-") && !argument->starts_with("--");
        if (option && (contains(*argument, "c") || contains(*argument, "e")))
            return false; // an inline command
    }
    auto script = std::find_if(arguments.begin() + 1, arguments.end(),
                               [](const std::string& argument) { return !argument.starts_with("-"); });
    return script != arguments.end() && missingOnMac(*script);
}

bool BackgroundItem::isUpdater() const {
    return contains(platform::lowercased(label), "update") ||
           contains(platform::lowercased(lastComponent(program)), "update");
}

std::optional<std::string> BackgroundItem::warning() const {
    if (isUpdater()) return std::nullopt;
    return "Not an updater. Turning it off can stop " + owner() + " working.";
}

const std::set<std::string>& BackgroundItem::interpreters() {
    static const std::set<std::string> names{"sh",   "bash",      "zsh",  "python3", "python",
                                             "node", "osascript", "perl", "ruby"};
    return names;
}

bool BackgroundItem::confirmedMissing(const std::string& path) {
    if (!path.starts_with("/")) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

namespace BackgroundItems {

std::vector<Folder> folders() {
    return {
        {Storage::home() / "Library/LaunchAgents", false},
        {platform::path("/Library/LaunchAgents"), false},
        {platform::path("/Library/LaunchDaemons"), true},
    };
}

std::vector<BackgroundItem> scan(std::vector<Unreadable>* unreadable) {
    std::vector<BackgroundItem> items;
    const auto cantRead = [&](const Folder& folder, const fs::path& place, const std::string& why) {
        if (unreadable != nullptr)
            unreadable->push_back({folder.system, platform::shown(place) + " can't be read (" + why + ")"});
    };
    for (const auto& folder : folders()) {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator entry(folder.path, error), end; !error && entry != end;
             entry.increment(error))
            names.push_back(entry->path().filename().string());
        // A folder that isn't there holds nothing; one that can't be listed may hold anything.
        if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
            cantRead(folder, folder.path, platform::lowercased(error.message()));
        std::sort(names.begin(), names.end());

        for (const auto& name : names) {
            if (!name.ends_with(".plist")) continue;
            const fs::path file = folder.path / name;
            std::string problem;
            const auto job = platform::Plist::read(file, platform::FinalLink::follow, &problem);
            if (!job) {
                if (exists(file.string())) cantRead(folder, file, problem);
                continue;
            }
            if (job->dictionary() == nullptr) {
                cantRead(folder, file, "it isn't a dictionary");
                continue;
            }
            const platform::Plist* label = job->find("Label");
            if (label == nullptr || label->text() == nullptr || label->text()->starts_with("com.apple."))
                continue;

            BackgroundItem item;
            item.label = *label->text();
            item.plist = file.string();
            item.system = folder.system;
            if (const platform::Plist* list = job->find("ProgramArguments");
                list != nullptr && list->array()) {
                const auto& values = *list->array();
                const bool allTexts = std::all_of(values.begin(), values.end(),
                                                  [](const platform::Plist& value) { return value.text(); });
                if (allTexts)
                    for (const auto& value : values) item.arguments.push_back(*value.text());
            }
            if (const platform::Plist* program = job->find("Program"); program != nullptr && program->text())
                item.program = *program->text();
            else if (!item.arguments.empty())
                item.program = item.arguments.front();
            items.push_back(std::move(item));
        }
    }
    return items;
}

namespace {

// The labels a print-disabled listing names as disabled.
std::set<std::string> disabledIn(const std::string& listing) {
    std::set<std::string> labels;
    for (const auto& line : parts(listing, '\n')) {
        const size_t arrow = line.find("=>");
        if (arrow == std::string::npos || line.find("=>", arrow + 2) != std::string::npos) continue;
        const std::string state = platform::trimSpaces(line.substr(arrow + 2));
        if (state != "disabled" && state != "true") continue;
        std::string label = platform::trimSpaces(line.substr(0, arrow));
        const size_t first = label.find_first_not_of('"');
        label = first == std::string::npos ? std::string()
                                           : label.substr(first, label.find_last_not_of('"') - first + 1);
        labels.insert(std::move(label));
    }
    return labels;
}

// The same, read from launchd; nothing when launchctl couldn't list the domain.
std::optional<std::set<std::string>> listedDisabled(const std::string& domain) {
    const auto printed = Engine::launchctl({"print-disabled", domain});
    if (printed.status != 0) return std::nullopt;
    return disabledIn(printed.output);
}

} // namespace

std::set<std::string> disabled(const std::string& domain) {
    return disabledIn(Engine::launchctl({"print-disabled", domain}).output);
}

namespace {

const std::string switchPrompt = "Hushmark needs your password to change background items for all users.";

// One item to switch in a pass: the launchctl commands that switch it, in order.
struct Job {
    std::string id;
    std::string label;
    bool system = false;
    std::vector<std::vector<std::string>> commands;
};

// The job that switches a found item off or on.
Job switching(const BackgroundItem& item, bool disabled) {
    Job job{item.id(), item.label, item.system, {}};
    if (disabled)
        job.commands = {{"disable", item.target()}, {"bootout", item.target()}};
    else
        job.commands = {{"enable", item.target()},
                        {"bootstrap", item.system ? "system" : Engine::guiDomain(), item.plist}};
    return job;
}

// The job that clears launchd's override of an item whose property list is gone.
Job clearing(std::string id, std::string label, bool system) {
    std::string target = system ? "system/" + label : Engine::guiTarget(label);
    return {std::move(id), std::move(label), system, {{"enable", std::move(target)}}};
}

using Listed = std::map<bool, std::set<std::string>>;

// What launchd lists as disabled in the domains of the jobs, and no others: each domain read once.
Listed offIn(const std::vector<Job>& jobs) {
    Listed off;
    for (const auto& job : jobs)
        if (off.count(job.system) == 0)
            off[job.system] = BackgroundItems::disabled(job.system ? "system" : Engine::guiDomain());
    return off;
}

bool listedOff(const Job& job, const Listed& off) {
    return off.at(job.system).count(job.label) != 0;
}

// How a pass went: the line of an administrator script that failed, and for each job the line that
// says its item is still as it was, when it is.
struct Pass {
    std::optional<std::string> administrator;
    std::vector<std::optional<std::string>> stuck;

    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        if (administrator) all.push_back(*administrator);
        for (const auto& line : stuck)
            if (line) all.push_back(*line);
        return all;
    }
};

// Runs the jobs in one pass, in the journal the caller loaded under the lock: user items' commands
// directly, every system item's in one administrator script, then one look at launchd. An item that is
// on again loses its record, so an undo that failed can be tried again.
Pass run(const std::vector<Job>& jobs, bool disabled, Engine::Journal& journal) {
    std::vector<std::string> adminLines;
    // What launchctl said to a user item's disable or enable, when it failed: the reason it is still
    // on or off. (A bootout of a job that isn't loaded fails as a matter of course, and says nothing.)
    std::vector<std::string> refused(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        const auto& commands = jobs[i].commands;
        for (const auto& command : commands) {
            if (jobs[i].system) {
                adminLines.push_back(adminLine(command));
                continue;
            }
            const auto result = Engine::launchctl(command);
            if (&command == &commands.front()) refused[i] = failure(result);
        }
    }
    Pass pass;
    pass.administrator = Shell::problem(Shell::admin(adminLines, switchPrompt));
    pass.stuck.resize(jobs.size());
    const auto after = offIn(jobs);
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (listedOff(jobs[i], after) != disabled)
            pass.stuck[i] = jobs[i].label + (disabled ? " is still on" : " is still off") +
                            (refused[i].empty() ? "" : " (" + refused[i] + ")");
        else if (!disabled)
            journal.entries.erase(jobs[i].id);
    }
    return pass;
}

std::vector<Job> switchingAll(const std::vector<BackgroundItem>& items, bool disabled) {
    std::vector<Job> jobs;
    for (const auto& item : items) jobs.push_back(switching(item, disabled));
    return jobs;
}

// Takes out the records this switch-off made for items launchd still lists as they were recorded: the
// switch failed and changed nothing, so no later undo may switch on what the user switches off himself.
// A record whose item launchd can't list stays.
void withdraw(const std::vector<Job>& jobs, const Pass& pass, const std::set<std::string>& made,
              Engine::Journal& journal) {
    std::map<bool, std::optional<std::set<std::string>>> listed;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const auto entry = journal.entries.find(jobs[i].id);
        if (!pass.stuck[i] || made.count(jobs[i].id) == 0 || entry == journal.entries.end()) continue;
        if (listed.count(jobs[i].system) == 0)
            listed[jobs[i].system] = listedDisabled(jobs[i].system ? "system" : Engine::guiDomain());
        const auto& off = listed[jobs[i].system];
        const auto* recorded = std::get_if<Engine::previous::Background>(&entry->second.previous);
        if (off && recorded != nullptr && (off->count(jobs[i].label) != 0) == recorded->disabled)
            journal.entries.erase(entry);
    }
}

// The line of a label that may not reach a launchctl command; nothing when it may.
std::optional<std::string> refusedLabel(const std::string& label) {
    auto why = labelProblem(label, true);
    if (!why) return std::nullopt;
    return label + " is not a name launchd accepts (" + *why + "), so it was left alone";
}

// The items whose labels may reach a launchctl command; a line for each of the others.
std::vector<BackgroundItem> switchable(const std::vector<BackgroundItem>& items,
                                       std::vector<std::string>& problems) {
    std::vector<BackgroundItem> usable;
    for (const auto& item : items) {
        if (auto line = refusedLabel(item.label))
            problems.push_back(*line);
        else
            usable.push_back(item);
    }
    return usable;
}

} // namespace

std::vector<std::string> set(const Engine::HeldJournal& held, const std::vector<BackgroundItem>& items,
                             bool disabled) {
    auto [journal, refused] = held.load();
    if (refused) return {*refused};

    std::vector<std::string> problems;
    auto switched = switchable(items, problems);
    if (!disabled) {
        const std::string before = journal.encode();
        platform::append(problems, run(switchingAll(switched, false), false, journal).lines());
        if (auto unsaved = Engine::saveRemovals(journal, before, "what was just switched back on"))
            problems.push_back(*unsaved);
        return problems;
    }

    const auto userBefore = BackgroundItems::disabled(Engine::guiDomain());
    const auto systemBefore = BackgroundItems::disabled("system");
    std::vector<BackgroundItem> recorded;
    std::set<std::string> made;
    for (const auto& item : switched) {
        if (journal.entries.count(item.id()) == 0) {
            const auto& before = item.system ? systemBefore : userBefore;
            Engine::Journal::Entry entry;
            entry.tweak = item.id();
            entry.date = std::chrono::system_clock::now();
            entry.previous.emplace<Engine::previous::Background>().disabled = before.count(item.label) != 0;
            if (!Engine::Journal::recordable(item.id(), entry)) {
                problems.push_back(item.label + " can't be kept in the undo record, so it was left alone");
                continue;
            }
            journal.entries.emplace(item.id(), std::move(entry));
            made.insert(item.id());
        }
        recorded.push_back(item);
    }
    // Written ahead: what is switched off is recorded on disk first.
    std::string problem;
    if (!recorded.empty() && !Engine::save(journal, &problem)) {
        problems.push_back(problem + ", so nothing was switched off");
        return problems;
    }
    const std::string written = journal.encode();
    const auto jobs = switchingAll(recorded, true);
    const Pass pass = run(jobs, true, journal);
    platform::append(problems, pass.lines());
    withdraw(jobs, pass, made, journal);
    if (auto unsaved = Engine::saveRemovals(journal, written, "what is still on"))
        problems.push_back(*unsaved);
    return problems;
}

namespace {

// The jobs that are there.
std::vector<Job> present(const std::vector<std::optional<Job>>& jobs) {
    std::vector<Job> there;
    for (const auto& job : jobs)
        if (job) there.push_back(*job);
    return there;
}

// Drops each job that clears an override launchd doesn't keep: it needs no command and no password,
// and its record goes.
void dropCleared(std::vector<std::optional<Job>>& jobs, Engine::Journal& journal) {
    const auto before = offIn(present(jobs));
    for (auto& job : jobs) {
        if (!job || listedOff(*job, before)) continue;
        journal.entries.erase(job->id);
        job.reset();
    }
}

// Clears launchd's override of each item whose property list is gone, as it was before the program
// switched it off, and drops its record once launchd lists it on. One password for all of them.
std::vector<std::string> enableGone(const std::vector<Job>& items, Engine::Journal& journal) {
    std::vector<std::string> problems;
    std::vector<std::optional<Job>> named;
    for (const auto& item : items) {
        if (auto line = refusedLabel(item.label))
            problems.push_back(*line);
        else
            named.push_back(item);
    }
    dropCleared(named, journal);
    platform::append(problems, run(present(named), false, journal).lines());
    return problems;
}

// Whether the journal records that the program switched the item off while it was on.
bool switchedOffHere(const Engine::Journal& journal, const std::string& id) {
    auto found = journal.entries.find(id);
    if (found == journal.entries.end()) return false;
    const auto* recorded = std::get_if<Engine::previous::Background>(&found->second.previous);
    return recorded != nullptr && !recorded->disabled;
}

// The records of the ids that undo switches back on. An item that was off before the program switched
// it off stays off: its record only goes.
std::vector<std::string> toSwitchOn(const std::vector<std::string>& ids, Engine::Journal& journal) {
    std::vector<std::string> pending;
    for (const auto& id : ids) {
        auto found = journal.entries.find(id);
        if (found == journal.entries.end()) continue;
        const auto* recorded = std::get_if<Engine::previous::Background>(&found->second.previous);
        if (recorded != nullptr && recorded->disabled)
            journal.entries.erase(found);
        else
            pending.push_back(id);
    }
    return pending;
}

// What undo does for each record: its line when it can't be undone, else its job.
struct Undo {
    std::vector<std::optional<std::string>> said;
    std::vector<Job> jobs;
    std::vector<size_t> recordOf; ///< the record of each job
};

// Plans the undo of the records from one scan and, for items whose property list is gone, one look at
// launchd.
Undo plan(const std::vector<std::string>& records, Engine::Journal& journal) {
    std::vector<Unreadable> unreadable;
    const auto items = scan(&unreadable);
    std::map<std::string, const BackgroundItem*> scanned; // the first item of each id
    for (const auto& item : items) scanned.emplace(item.id(), &item);
    // An item not found in a domain the scan couldn't wholly read may still be there.
    std::map<bool, std::string> unseen;
    for (const auto& place : unreadable) {
        auto& lines = unseen[place.system];
        lines += (lines.empty() ? "" : "; ") + place.line;
    }

    Undo undo;
    undo.said.resize(records.size());
    std::vector<std::optional<Job>> found(records.size());
    std::vector<std::optional<Job>> gone(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string& id = records[i];
        auto& said = undo.said[i];
        if (auto item = scanned.find(id); item != scanned.end()) {
            if (!(said = refusedLabel(item->second->label))) found[i] = switching(*item->second, false);
            continue;
        }
        // Not found where the scan could look: its property list is gone, and only launchd's
        // override is left to clear.
        const bool system = id.starts_with("background:system/");
        const std::string label = id.substr(id.find('/') + 1);
        if (!system && !id.starts_with("background:gui/"))
            said = id + " isn't a background item Hushmark knows, so its record was kept";
        else if (auto place = unseen.find(system); place != unseen.end())
            said = label + " is still off (" + place->second + ")";
        else if (!(said = refusedLabel(label)))
            gone[i] = clearing(id, label, system);
    }
    dropCleared(gone, journal);
    for (size_t i = 0; i < records.size(); ++i) {
        if (auto& job = found[i] ? found[i] : gone[i]) {
            undo.jobs.push_back(std::move(*job));
            undo.recordOf.push_back(i);
        }
    }
    return undo;
}

} // namespace

std::vector<std::string> revert(const std::vector<std::string>& ids, Engine::Journal& journal) {
    const auto records = toSwitchOn(ids, journal);
    if (records.empty()) return {};
    const Undo undo = plan(records, journal);
    // In the caller's journal, which it saves once for the whole undo.
    const Pass pass = run(undo.jobs, false, journal);

    // Each record's lines where its own undo put them; the administrator's line once, before the
    // first record whose item needed it.
    std::vector<std::string> problems;
    bool told = !pass.administrator;
    for (size_t i = 0, next = 0; i < records.size(); ++i) {
        if (undo.said[i]) problems.push_back(*undo.said[i]);
        if (next == undo.jobs.size() || undo.recordOf[next] != i) continue;
        if (undo.jobs[next].system && !told) {
            problems.push_back(*pass.administrator);
            told = true;
        }
        if (pass.stuck[next]) problems.push_back(*pass.stuck[next]);
        ++next;
    }
    return problems;
}

std::vector<std::string> trash(const Engine::HeldJournal& held, const std::vector<BackgroundItem>& items) {
    auto [journal, refused] = held.load();
    if (refused) return {*refused};
    const std::string before = journal.encode();

    const std::string trashFolder = (Storage::home() / ".Trash").string();
    // A Trash that can take nothing is told once, and nothing is stopped for it.
    const auto unusableTrash = Storage::trashProblem(trashFolder);
    std::vector<std::string> problems;
    bool trashTold = false;
    std::vector<Storage::AdminMove> adminMoves;
    // The real folder of each file root is to move, held as it was looked at: one swapped for a link
    // meanwhile would show the file gone though it stayed.
    std::map<std::string, platform::HeldFolder> rootsFolders;
    const auto forRoot = [&](const BackgroundItem& item, std::string onlyIf) {
        const std::string folder = fs::path(item.plist).parent_path().string();
        rootsFolders.try_emplace(folder, folder);
        adminMoves.push_back({item.plist, std::move(onlyIf), item.label});
    };

    for (const auto& item : items) {
        if (auto why = labelProblem(item.label, false)) {
            problems.push_back(item.label + " is not a name launchd accepts (" + *why + "), so it stayed");
            continue;
        }
        if (!item.isLeftover()) {
            problems.push_back(item.label + " runs something that is on this Mac again, so it stayed");
            continue;
        }
        if (unusableTrash) {
            if (!trashTold) problems.push_back(*unusableTrash);
            trashTold = true;
            continue;
        }
        if (item.system) {
            // Its own check goes just before its move, so a job that is still loaded keeps its file.
            forRoot(item, stopped(item));
            continue;
        }
        Engine::launchctl({"bootout", item.target()});
        if (Engine::launchctl({"print", item.target()}).status == 0) {
            problems.push_back(stuck(item));
            continue;
        }
        std::error_code error;
        if (!platform::moveToTrash(item.plist, error) && exists(item.plist)) forRoot(item, "");
    }
    // The moves go into a folder the script makes in the Trash, so no name planted there redirects them.
    std::vector<std::string> adminLines;
    if (!adminMoves.empty()) adminLines.push_back(Storage::adminMoveLine(adminMoves, trashFolder));

    const auto ran = Shell::admin(
        adminLines,
        "Hushmark needs your password to move background items only an administrator can change.");
    // Each item the script stopped at tells its own line.
    platform::append(problems, Shell::problemLines(ran));

    // What the program switched off is on again in launchd, as before, once its file has left: an app
    // that comes back finds its job as it was.
    std::vector<Job> switchedOff;
    for (const auto& item : items) {
        // Only a file certainly gone from its place takes its record along.
        const fs::path file(item.plist);
        const auto folder = rootsFolders.find(file.parent_path().string());
        const bool inItsFolder =
            folder != rootsFolders.end() ? folder->second.holds(file.filename().string()) : !gone(item.plist);
        if (!inItsFolder) {
            if (switchedOffHere(journal, item.id()))
                switchedOff.push_back(clearing(item.id(), item.label, item.system));
            else
                journal.entries.erase(item.id());
            continue;
        }
        // The script's lines name the label as it is shown.
        const std::string named = item.label + " ", shown = platform::visible(item.label) + " ";
        const bool told =
            trashTold || std::any_of(problems.begin(), problems.end(), [&](const std::string& line) {
                return line.starts_with(named) || line.starts_with(shown);
            });
        if (item.isLeftover() && !told)
            problems.push_back(item.label + " is still in " +
                               platform::shown(fs::path(item.plist).parent_path()));
    }
    platform::append(problems, enableGone(switchedOff, journal));
    if (auto unsaved = Engine::saveRemovals(journal, before, "what was just moved to the Trash"))
        problems.push_back(*unsaved);
    return problems;
}

} // namespace BackgroundItems
} // namespace hushmark

std::size_t
std::hash<hushmark::BackgroundItem>::operator()(const hushmark::BackgroundItem& item) const noexcept {
    std::size_t seed = 0;
    auto mix = [&](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    std::hash<std::string> text;
    mix(text(item.label));
    mix(text(item.plist));
    mix(text(item.program));
    for (const auto& argument : item.arguments) mix(text(argument));
    mix(std::hash<bool>()(item.system));
    return seed;
}
