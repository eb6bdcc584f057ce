// The change engine's shared values: tweak states, plans, journal keys, the undo journal, the
// user's launchd domain and the launchctl runner.
#pragma once

#include "core/EngineJournal.hpp"
#include "core/Profile.hpp"
#include "core/Replaceable.hpp"
#include "core/Shell.hpp"
#include "core/Tweaks.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hushmark {

enum class TweakState { applied, notApplied, partial, managed, unsupported };

/// The case name, as JSON output shows it.
std::string_view name(TweakState state);

struct Snapshot;

/// What a run will do.
struct Plan {
    std::vector<Tweak> apply;
    std::vector<Tweak> revert;
    /// Absent: leave the installed profile as it is; contents with nothing in them remove it.
    std::optional<Profile::Contents> profile;
    std::vector<std::string> models;

    /// What the local step changes.
    enum class Local {
        tweaks,     ///< the tweaks above; it runs when there are none too, so a blocked journal is told
        everything, ///< every change the journal records
        nothing,    ///< nothing: the journal is never loaded, and a blocked one stops no other step
    };
    Local local = Local::tweaks;

    bool empty() const {
        return apply.empty() && revert.empty() && local != Local::everything && !profile && models.empty();
    }
    /// The profile step waits for the installed profile's removal.
    bool removesProfile() const { return profile && !profile->ai && profile->tweaks.empty(); }

    using StateFunction = std::function<TweakState(const Tweak&)>;

    /// The run that brings the Mac from the snapshot to the wanted tweaks and Apple Intelligence choice
    /// (`ai` absent: not turned off; present: off, keeping these features). `undo` names the partly
    /// applied tweaks to revert. Without a state function the snapshot's is used.
    static Plan make(const std::set<std::string>& wanted, const std::optional<std::set<std::string>>& ai,
                     const std::set<std::string>& undo, const Snapshot& snapshot,
                     const StateFunction& state = nullptr);

    /// Apple Intelligence off, `keep` kept on, and no tweak touched, with `installed` the installed
    /// profile: the profile (its tweaks kept) unless the installed one already turns it off keeping
    /// exactly these, and every model set no kept feature needs, also when the profile matches, so a
    /// run after a time-out picks up with the models.
    static Plan off(const std::set<std::string>& keep, const Profile::Installed& installed);
    /// Apple Intelligence back on, the installed profile's tweaks kept: nothing when no installed
    /// profile turns it off.
    static Plan on(const Profile::Installed& installed);
    /// Everything given back: every change the journal records (none when `recorded` is false), then
    /// the installed profile removed.
    static Plan undoAll(bool recorded, const Profile::Installed& installed);
    /// The models an installed profile that turns Apple Intelligence off may leave behind: every
    /// available set that still holds something. The model step keeps those its features need.
    static Plan leftovers();
};

namespace Engine {

/// The key under which the journal records the setting a change touches.
std::string journalKey(const Change& change);

/// The process's real user id, taken once: "gui/" + uid is the user's launchd domain.
std::uint32_t uid();

/// "gui/<uid>", the user's launchd domain, and "gui/<uid>/<label>", a service in it.
std::string guiDomain();
std::string guiTarget(const std::string& label);

/// Whether a label read from the journal, launchd or a property list may reach a path or a launchctl
/// command: not empty, not "." or "..", no "/" and no NUL.
bool validLabel(std::string_view label);

/// Every launchctl command of the engine runs through this; by default the Mac's /bin/launchctl.
/// A command failed when its status is not 0.
extern Replaceable<Shell::Result(const std::vector<std::string>&)> launchctl;

/// Problem lines of an operation that changes the Mac: empty when all went well.
using Problems = std::vector<std::string>;

/// Reverts and applies the plan's tweaks (the local changes only), journals them and restarts what
/// needs it. Each line is prefixed with its tweak's title.
Problems runLocal(const HeldJournal& journal, const Plan& plan);

/// Undoes every change the journal records.
Problems revertAll(const HeldJournal& journal);

/// One tweak's local changes, recording what they replace in the journal.
Problems apply(const Tweak& tweak, Journal& journal);
/// One tweak's local changes undone from the journal's records, or to the system's defaults.
Problems revert(const Tweak& tweak, Journal& journal);

/// Labels launchd lists as disabled in the user's GUI domain.
std::set<std::string> disabledServices();
/// The Dock's "persistent-apps" tiles.
platform::Plist::Array dockTiles();
/// The bundle identifiers of the Dock's tiles.
std::set<std::string> dockApps();
/// Whether the Dock's list can be read: its file, and a list (or nothing) under its key.
bool dockReadable();
/// Whether the user's Library folder is hidden; hidden when that can't be read.
bool libraryHidden();

} // namespace Engine
} // namespace hushmark
