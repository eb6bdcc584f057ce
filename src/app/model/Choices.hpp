// The window's pending choices as changes the user asked for. A run plans them again against the Mac
// of its moment, so what another run changed meanwhile stays as it is and nothing is done twice.
#pragma once

#include "core/Engine.hpp"
#include "core/Profile.hpp"
#include "core/Snapshot.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace hushmark {

/// What a run does about Apple Intelligence.
struct AIChoice {
    enum class Kind {
        asInstalled, ///< leave it as the installed profile has it
        turnOn,      ///< no profile turns it off
        turnOff,     ///< a profile turns it off, keeping `keeping` on
    };
    Kind kind = Kind::asInstalled;
    std::set<std::string> keeping;

    static AIChoice turnOn() { return {Kind::turnOn, {}}; }
    static AIChoice turnOff(std::set<std::string> keeping) { return {Kind::turnOff, std::move(keeping)}; }

    /// The features a profile keeps on while it turns Apple Intelligence off, with `installed` the
    /// installed profile; nothing when Apple Intelligence stays on.
    std::optional<std::set<std::string>> kept(const Profile::Installed& installed) const;
    bool operator==(const AIChoice&) const = default;
};

/// The tweaks to apply and to undo, and the Apple Intelligence choice (left as installed unless it
/// differs from the installed profile).
struct Choices {
    std::set<std::string> apply;
    std::set<std::string> undo;
    AIChoice ai;
    /// The journal keys each tweak to undo had when it was reviewed: the records its undo puts back.
    std::map<std::string, std::set<std::string>> records;

    /// The plan on the Mac and the journal of this moment. A tweak to undo whose reviewed records
    /// are gone (another run put them back) is left as it is.
    Plan plan(const Snapshot& now, const Engine::Journal& journal) const;
    /// The plan on the Mac and the journal as they are now: what a run of these choices does, and so
    /// what its review shows.
    Plan planNow() const;
    /// One line per tweak asked for that the plan no longer changes.
    std::vector<std::string> unmet(const Plan& plan) const;

    /// What a review shows: the Mac of this moment, each tweak's state on it, and the plan there.
    struct Preview {
        Snapshot now;
        std::map<std::string, TweakState> states;
        Plan plan;
    };
    /// The plan as `planNow()` makes it, with the Mac it was made on, so the pending bar and the badges
    /// can count from the same Mac as the review.
    Preview preview() const;
};

} // namespace hushmark
