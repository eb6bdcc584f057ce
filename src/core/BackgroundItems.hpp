// Other apps' launchd agents and daemons: found, described, switched off and on, trashed.
#pragma once

#include "core/EngineJournal.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hushmark {

/// One launchd property list of another app.
struct BackgroundItem {
    std::string label;
    /// The property list (a disk path).
    std::string plist;
    /// What the job runs, as the property list names it (a macOS path): "Program", else the first argument.
    std::string program;
    /// "ProgramArguments" as listed, the program's own name included.
    std::vector<std::string> arguments;
    /// Only items of /Library/LaunchDaemons run in the system domain.
    bool system = false;

    bool operator==(const BackgroundItem&) const = default;

    /// "background:" + "system/" or "gui/" + label: the journal key too.
    std::string id() const;
    /// "system/<label>", or "gui/<uid>/<label>".
    std::string target() const;
    /// The name shown for the item, after what it runs.
    std::string owner() const;
    /// Whether what it runs is certainly gone.
    bool isLeftover() const;
    bool isUpdater() const;
    /// Why switching off a helper may hurt; nothing for an updater.
    std::optional<std::string> warning() const;

    /// Programs whose argument is the script that really runs.
    static const std::set<std::string>& interpreters();
    /// Whether it is certain that nothing exists at the path (a disk path): only "no such file" and "not a
    /// folder" count, so a place the program can't look into is never missing.
    static bool confirmedMissing(const std::string& path);
};

namespace BackgroundItems {

struct Folder {
    std::filesystem::path path; ///< a disk path
    bool system = false;
};

/// The user's LaunchAgents, the computer's LaunchAgents and LaunchDaemons, in that order.
std::vector<Folder> folders();

/// A folder or property list the scan could not read: of which domain, and the line that says why.
struct Unreadable {
    bool system = false;
    std::string line;
};

/// The items found now, in folder order and by file name; Apple's own are never listed. What couldn't
/// be read goes to `unreadable` when given.
std::vector<BackgroundItem> scan(std::vector<Unreadable>* unreadable = nullptr);

/// The labels launchd lists as disabled in the domain ("gui/<uid>" or "system").
std::set<std::string> disabled(const std::string& domain);

/// Switches the items off (`disabled` true) or on; records the first switch-off in the journal. The
/// problem lines.
std::vector<std::string> set(const Engine::HeldJournal& journal, const std::vector<BackgroundItem>& items,
                             bool disabled);

/// Undoes the "background:" entries of the journal (changed in place) in one pass: one scan, one look
/// at launchd before and after, one administrator script. The problem lines, each record's where its
/// own undo would put them, the administrator's line once.
std::vector<std::string> revert(const std::vector<std::string>& ids, Engine::Journal& journal);

/// Moves the property lists of left-over items to the Trash and drops their journal entries; the
/// problem lines.
std::vector<std::string> trash(const Engine::HeldJournal& journal, const std::vector<BackgroundItem>& items);

} // namespace BackgroundItems
} // namespace hushmark

template <>
struct std::hash<hushmark::BackgroundItem> {
    std::size_t operator()(const hushmark::BackgroundItem& item) const noexcept;
};
