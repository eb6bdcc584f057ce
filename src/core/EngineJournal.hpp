// The undo journal: for every setting changed outside a profile, the value the first change replaced.
// It is one JSON file, loaded whole, changed and saved whole by every operation that changes it.
#pragma once

#include "core/Prefs.hpp"
#include "core/SharedLock.hpp"
#include "platform/Plist.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hushmark::Engine {

/// A Dock tile a change removed.
struct DockTile {
    /// Its position in "persistent-apps" as read just before the removal.
    std::int64_t index = 0;
    /// Its whole dictionary as a binary property list.
    platform::Plist::Data plist;
    bool operator==(const DockTile&) const = default;
};

/// The cases of what a change replaced.
namespace previous {
struct Pref {
    /// Nothing when the key had no value, or one of another kind than a PlistValue.
    std::optional<PlistValue> value;
    bool operator==(const Pref&) const = default;
};
struct Service {
    bool disabled = false;
    bool operator==(const Service&) const = default;
};
struct Dock {
    std::vector<DockTile> tiles;
    bool operator==(const Dock&) const = default;
};
struct Hidden {
    bool hidden = false;
    bool operator==(const Hidden&) const = default;
};
struct Background {
    bool disabled = false;
    bool operator==(const Background&) const = default;
};
} // namespace previous

struct Journal {
    using Previous = std::variant<previous::Pref, previous::Service, previous::Dock, previous::Hidden,
                                  previous::Background>;

    struct Entry {
        /// The tweak whose change made the record; for a background item, the item's id.
        std::string tweak;
        std::chrono::system_clock::time_point date;
        Previous previous;
    };

    /// One record per changed setting, by journal key.
    std::map<std::string, Entry> entries;

    /// The file's JSON: pretty-printed, keys sorted, dates in UTC without fractions, data in Base64.
    std::string encode() const;
    /// Whether a record can be written in that form: JSON holds no infinite or undefined number and no
    /// text that isn't UTF-8, so such a record is refused rather than spoiling every later save.
    static bool recordable(const std::string& key, const Entry& entry);
    /// Nothing for anything that is not a journal in that form.
    static std::optional<Journal> decode(std::string_view bytes);
    /// Whether the bytes begin a journal that holds a record, read only as far as its first one: for
    /// a first look that can't wait for the whole decode, which has the last word.
    static bool beginsWithRecord(std::string_view bytes);
};

/// The journal's folder (a disk path): by default the home folder's "Library/Application Support/Hushmark".
/// Read at every load and save.
std::filesystem::path folder();
/// Points every later load and save at another folder; nothing puts the default back.
void setFolder(std::optional<std::filesystem::path> folder);

/// "journal.json" in the folder of the moment.
std::filesystem::path journalURL();

/// The message that refuses every change while the journal can be neither read nor moved aside, or,
/// for the thread that holds the journal's lock, while a file at the lock's name can't be locked. Saves
/// heed it; the steps that change the journal learn it from their own load (`HeldJournal::load`).
std::optional<std::string> journalBlocked();
void setJournalBlocked(std::optional<std::string> message);

class JournalLock;

/// What only a held `JournalLock` gives: the steps that change the journal take it, so a step called
/// without the lock does not compile. It loads the journal for the step, with what refuses the step.
class HeldJournal {
public:
    HeldJournal(const HeldJournal&) = delete;
    HeldJournal& operator=(const HeldJournal&) = delete;

    struct Load {
        Journal journal;
        /// The step's one problem line, when it may change nothing: the file can be neither read nor
        /// moved aside, or a file at the lock's name (a planted link) couldn't be locked.
        std::optional<std::string> refusal;
    };
    /// The journal on disk, as `loadJournal` loads it: the blocked state is cleared and set again only
    /// while the file is still unusable.
    Load load(std::optional<std::string>* unusable = nullptr) const;

private:
    friend class JournalLock;
    explicit HeldJournal(const SharedLock& lock) : lock_(lock) {}

    const SharedLock& lock_;
};

/// Holds the journal for one snapshot-plan-change-save: a process-wide lock plus an advisory lock on a
/// file beside the journal, so overlapping jobs and processes never lose each other's records or act on
/// a state another has changed. Loads and saves made while it is held don't lock again. Where the lock
/// file can't be made, the journal works unlocked; where one is there but can't be locked, the journal
/// is blocked for the holder. Waiting for another process longer than a second is told on standard
/// error.
class JournalLock : SharedLock {
public:
    /// A wait that `cancelled` gives up holds nothing.
    explicit JournalLock(const Cancel& cancelled = {});

    /// What the journal's steps take; nothing after the wait was given up.
    const HeldJournal* held() const { return SharedLock::held() ? &held_ : nullptr; }

private:
    HeldJournal held_{*this};
};

/// The journal on disk; an empty one when there is none. Clears the blocked state; a file that can't be
/// read or decoded is moved aside with a warning, or, when that fails too, sets the blocked state. With
/// `unusable` given, the warning goes there instead of standard error, so the caller can report it.
/// `read`, when given, is called once with the bytes the file held (none when there is no file) as
/// soon as they are read, before the decode: from then on the Mac can be read after the journal.
Journal loadJournal(std::optional<std::string>* unusable = nullptr,
                    const std::function<void(std::string_view)>& read = nullptr);

/// Writes the journal atomically, making its folder. Does nothing while the journal is blocked. A save
/// that fails is told in `problem` when given (the blocked message, or what kept the file from being
/// written), else on standard error. True when the journal was written.
bool save(const Journal& journal, std::string* problem = nullptr);

/// "warning: " and the message (control characters made visible) on standard error.
void warn(const std::string& message);

/// The problem line of a journal that could not be saved after changes were made.
std::string unsavedAfterChanges(const std::string& problem);

/// Saves a journal from which a run took records out (what it put back, switched on or moved away),
/// when it differs from `before`, its encoding as it was on disk. Nothing when that went well; else the
/// one line of the run: the reason, and that the record still lists `what` ("what was just put back").
std::optional<std::string> saveRemovals(const Journal& journal, const std::string& before,
                                        const std::string& what);

} // namespace hushmark::Engine
