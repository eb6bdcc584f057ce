// The application model's pending choices, what they count up to, and the plans made of them.
#include "app/model/AppModel.hpp"

#include <algorithm>

namespace hushmark {

// A call that changes nothing returns before the id is marked as touched. Switching on and then
// off again leaves the mark, which is how a partial tweak comes to be undone.
void AppModel::toggle(const Tweak& tweak, bool on) {
    if ((wanted_.count(tweak.id) != 0) == on) return;
    touched_.insert(tweak.id);
    if (on)
        wanted_.insert(tweak.id);
    else
        wanted_.erase(tweak.id);
    notify();
}

// Without its touched mark, a partial tweak is pending neither way; an applied one that is no
// longer wanted still counts as an undo.
void AppModel::leave(const Tweak& tweak) {
    wanted_.erase(tweak.id);
    touched_.erase(tweak.id);
    notify();
}

bool AppModel::undoes(const Tweak& tweak) const {
    if (wanted_.count(tweak.id) != 0) return false;
    switch (stateOf(tweak)) {
    case TweakState::applied:
        return true;
    case TweakState::partial:
        return touched_.count(tweak.id) != 0;
    default:
        return false;
    }
}

void AppModel::choose(Preset preset) {
    for (const auto& tweak : Tweaks::preset(preset)) wanted_.insert(tweak.id);
    // setAIOff notifies only when its value changes, so the added ids need a notice of their own.
    notify();
    setAIOff(true);
}

int AppModel::appliedCount() const {
    return static_cast<int>(std::count_if(states_.begin(), states_.end(), [](const auto& entry) {
        return entry.second == TweakState::applied;
    }));
}

int AppModel::availableCount() const {
    return static_cast<int>(
        std::count_if(Tweaks::all().begin(), Tweaks::all().end(), [&](const Tweak& tweak) {
            const auto state = stateOf(tweak);
            return state != TweakState::managed && state != TweakState::unsupported;
        }));
}

std::optional<bool> AppModel::pending(const Tweak& tweak) const {
    const auto state = stateOf(tweak);
    if (state == TweakState::managed || state == TweakState::unsupported) return std::nullopt;
    // A wanted tweak that is only partial is applied again; one already applied needs nothing.
    if (wanted_.count(tweak.id) != 0)
        return state != TweakState::applied ? std::optional(true) : std::nullopt;
    return undoes(tweak) ? std::optional(false) : std::nullopt;
}

std::vector<AppModel::PendingTweak> AppModel::pendingTweaks() const {
    std::vector<PendingTweak> pending;
    for (const auto& tweak : Tweaks::all())
        if (const auto apply = this->pending(tweak)) pending.push_back({tweak, *apply});
    return pending;
}

bool AppModel::aiPending() const {
    const auto current = currentAI();
    // Turning off is pending also when only the kept sets differ: with {a} installed and {a, b}
    // chosen, the run has work to do.
    if (aiOff_) return !current || *current != aiKept_;
    return current.has_value();
}

AppModel::Count AppModel::switchedOn(TweakGroup group) const {
    Count count{0, 0};
    for (const auto& tweak : Tweaks::all()) {
        if (tweak.group != group) continue;
        const auto state = stateOf(tweak);
        if (state == TweakState::unsupported || state == TweakState::managed) continue;
        ++count.total;
        // This counts the choice, not the Mac's state: a wanted tweak counts before any run has
        // applied it.
        if (wanted_.count(tweak.id) != 0) ++count.on;
    }
    return count;
}

Plan AppModel::plan() const {
    return choices().planNow();
}

Choices AppModel::choices() const {
    Choices choices;
    // records_ is read directly below and is filled from the journal, so a journal read ahead has
    // to be taken first or the undos would go without their keys.
    takeJournal();
    for (const auto& [tweak, apply] : pendingTweaks()) {
        (apply ? choices.apply : choices.undo).insert(tweak.id);
        if (auto found = records_.find(tweak.id); !apply && found != records_.end())
            choices.records[tweak.id] = found->second;
    }
    if (aiPending()) choices.ai = aiOff_ ? AIChoice::turnOff(aiKept_) : AIChoice::turnOn();
    return choices;
}

} // namespace hushmark
