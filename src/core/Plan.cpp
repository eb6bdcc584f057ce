// Working out what a run must do to bring the Mac to the wanted tweaks and Apple Intelligence choice.
#include "core/Catalog.hpp"
#include "core/Engine.hpp"
#include "core/Models.hpp"
#include "core/Snapshot.hpp"
#include "platform/SystemVersion.hpp"

namespace hushmark {

// Works in two passes over the tweaks: the first sorts them into apply and revert, the second
// gathers those the profile should carry, which are then compared with the installed profile. A
// given stateFunction replaces the snapshot's states in both passes. In `ai`, nothing means Apple
// Intelligence stays on, while a set names the models to keep, so an empty set still turns it off.
Plan Plan::make(const std::set<std::string>& wanted, const std::optional<std::set<std::string>>& ai,
                const std::set<std::string>& undo, const Snapshot& snapshot,
                const StateFunction& stateFunction) {
    const auto state = [&](const Tweak& tweak) {
        return stateFunction ? stateFunction(tweak) : snapshot.state(tweak);
    };
    const auto running = platform::systemVersion();
    Plan plan;

    for (const auto& tweak : Tweaks::all()) {
        const TweakState current = state(tweak);
        if (current == TweakState::managed || current == TweakState::unsupported) continue;
        const bool isWanted = wanted.count(tweak.id) != 0;
        // A partial tweak is applied again when wanted; when not wanted it is left alone unless
        // `undo` names it.
        if (isWanted && (current == TweakState::notApplied || current == TweakState::partial))
            plan.apply.push_back(tweak);
        else if (!isWanted && (current == TweakState::applied ||
                               (current == TweakState::partial && undo.count(tweak.id) != 0)))
            plan.revert.push_back(tweak);
    }

    std::set<std::string> newTweaks;
    for (const auto& tweak : Tweaks::all()) {
        if (!tweak.inProfile() || !running || !platform::reaches(*running, tweak.since)) continue;
        const TweakState current = state(tweak);
        if (current == TweakState::managed) continue;
        // The first pass leaves such a tweak alone, so the profile must go on carrying it;
        // dropping it here would undo its profile part without a request.
        const bool keptPartly = current == TweakState::partial && undo.count(tweak.id) == 0 &&
                                snapshot.profile.tweaks.count(tweak.id) != 0;
        if (wanted.count(tweak.id) != 0 || keptPartly) newTweaks.insert(tweak.id);
    }

    const std::set<std::string> installedTweaks =
        snapshot.profile.on ? snapshot.profile.tweaks : std::set<std::string>{};
    const bool installedTurnsOff = snapshot.profile.on && snapshot.profile.ai;
    // A stale profile counts as having no choice, so it never equals a wanted set and is replaced
    // below.
    const std::optional<std::set<std::string>> installedAI =
        installedTurnsOff && !snapshot.profile.stale() ? std::optional(snapshot.profile.kept) : std::nullopt;
    const bool sameTweaks = newTweaks == installedTweaks;

    if (!ai) {
        // A stale profile still switches the features off, so it goes when they are to be on.
        if (installedTurnsOff || !sameTweaks) plan.profile = Profile::Contents{std::nullopt, newTweaks};
    } else if (installedAI == ai) {
        // The kept sets are unchanged, so only a different set of tweaks calls for a new profile,
        // and no models are queued.
        if (!sameTweaks) plan.profile = Profile::Contents{ai, newTweaks};
    } else {
        plan.profile = Profile::Contents{ai, newTweaks};
        for (const auto& name : Catalog::setsToRemove(*ai))
            if (Models::holdsSomething(name)) plan.models.push_back(name);
    }
    return plan;
}

// The installed tweaks are carried into the new profile, so changing the models kept doesn't drop
// them. Unlike make(), this lists the sets to remove without asking whether they hold anything.
Plan Plan::off(const std::set<std::string>& keep, const Profile::Installed& installed) {
    Plan plan;
    plan.local = Local::nothing;
    const auto contents = installed.contents();
    if (!contents || contents->ai != keep) plan.profile = Profile::Contents{keep, installed.tweaks};
    plan.models = Catalog::setsToRemove(keep);
    return plan;
}

// Takes out the Apple Intelligence part and keeps the tweaks; the plan asks for no profile when
// the installed one doesn't turn the features off.
Plan Plan::on(const Profile::Installed& installed) {
    Plan plan;
    plan.local = Local::nothing;
    if (installed.on && installed.ai) plan.profile = Profile::Contents{std::nullopt, installed.tweaks};
    return plan;
}

// The empty contents carry neither tweaks nor an Apple Intelligence choice.
Plan Plan::undoAll(bool recorded, const Profile::Installed& installed) {
    Plan plan;
    plan.local = recorded ? Local::everything : Local::nothing;
    if (installed.on) plan.profile = Profile::Contents{};
    return plan;
}

// Goes through every available set, whatever the installed profile keeps, and asks for no profile
// change.
Plan Plan::leftovers() {
    Plan plan;
    plan.local = Local::nothing;
    for (const auto& set : Catalog::availableModelSets())
        if (Models::holdsSomething(set.name)) plan.models.push_back(set.name);
    return plan;
}

} // namespace hushmark
