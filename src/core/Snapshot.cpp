/*
 * Works out where each tweak stands on this Mac. A snapshot gathers the installed profile, the
 * disabled services and the Dock's apps once, while preferences and the Library's visibility are
 * asked for again on each call, so two calls on one snapshot can differ. A tweak is tested for
 * support first, then for settings another profile forces, and only then are its changes in effect
 * counted. Both visitors need an overload for each kind of change, so a new kind must be decided
 * in both.
 */
#include "core/Snapshot.hpp"

#include "core/MusicLaunch.hpp"
#include "core/Prefs.hpp"
#include "platform/SystemVersion.hpp"

#include <algorithm>

namespace hushmark {

namespace {

const std::string restrictionsDomain = "com.apple.applicationaccess";

// A system version that can't be read makes every tweak unsupported.
bool supported(const Tweak& tweak) {
    const auto running = platform::systemVersion();
    return running && platform::reaches(*running, tweak.since);
}

} // namespace

Snapshot Snapshot::read() {
    Snapshot snapshot;
    snapshot.profile = Profile::installed();
    snapshot.disabledServices = Engine::disabledServices();
    snapshot.dockApps = Engine::dockApps();
    snapshot.dockRead = Engine::dockReadable();
    return snapshot;
}

TweakState Snapshot::state(const Tweak& tweak) const {
    if (!supported(tweak)) return TweakState::unsupported;
    // Whether another profile forces what the change sets.
    struct HeldElsewhere {
        bool ownProfileHoldsIt;
        bool operator()(const change::Restriction& c) const {
            return !ownProfileHoldsIt && Prefs::isForced(restrictionsDomain, c.key);
        }
        bool operator()(const change::Forced& c) const {
            return !ownProfileHoldsIt && Prefs::isForced(c.domain, c.key);
        }
        // The program's profile never forces a local change, so any profile that does is another's.
        bool operator()(const change::Pref& c) const { return Prefs::isForced(c.domain, c.key); }
        bool operator()(const change::Service&) const { return false; }
        bool operator()(const change::DockRemove&) const { return false; }
        bool operator()(const change::MusicLaunches&) const { return false; }
        bool operator()(const change::ShowLibrary&) const { return false; }
    };
    // A forced value counts as the program's own only while its profile is on and lists this
    // tweak; a listed tweak in a profile that is off gets no such exemption.
    const HeldElsewhere heldElsewhere{profile.on && profile.tweaks.count(tweak.id) != 0};
    // One change held elsewhere makes the whole tweak managed, even when the forced value is the
    // wanted one.
    for (const auto& change : tweak.changes)
        if (std::visit(heldElsewhere, change)) return TweakState::managed;
    // Asked directly because applied() reduces this state to yes or no, which would lose anything
    // between.
    if (tweak.changes.size() == 1 && std::holds_alternative<change::MusicLaunches>(tweak.changes.front()))
        return MusicLaunch::state(disabledServices);
    const auto inEffect = std::count_if(tweak.changes.begin(), tweak.changes.end(),
                                        [&](const Change& change) { return applied(change); });
    // With three changes, 3 in effect give applied, 1 or 2 partial and 0 notApplied. A tweak
    // without changes matches here first, as applied.
    if (static_cast<size_t>(inEffect) == tweak.changes.size()) return TweakState::applied;
    return inEffect == 0 ? TweakState::notApplied : TweakState::partial;
}

bool Snapshot::applied(const Change& change) const {
    struct InEffect {
        const Snapshot& snapshot;
        bool operator()(const change::Restriction& c) const {
            // The same value set without a profile doesn't count. Once forced, only false or 0
            // does.
            if (!Prefs::isForced(restrictionsDomain, c.key)) return false;
            const auto value = Prefs::read(restrictionsDomain, c.key, false);
            return value &&
                   ((value->boolean() && !*value->boolean()) || (value->integer() && *value->integer() == 0));
        }
        bool operator()(const change::Forced& c) const {
            return Prefs::isForced(c.domain, c.key) && c.value.matches(Prefs::read(c.domain, c.key, false));
        }
        bool operator()(const change::Pref& c) const {
            return c.value.matches(Prefs::read(c.domain, c.key, c.currentHost));
        }
        bool operator()(const change::Service& c) const {
            return snapshot.disabledServices.count(c.label) != 0;
        }
        bool operator()(const change::DockRemove& c) const {
            // A Dock that can't be read shows no apps, which is not a Dock without them.
            return snapshot.dockRead &&
                   std::none_of(c.bundleIDs.begin(), c.bundleIDs.end(),
                                [&](const std::string& id) { return snapshot.dockApps.count(id) != 0; });
        }
        bool operator()(const change::MusicLaunches&) const {
            return MusicLaunch::state(snapshot.disabledServices) == TweakState::applied;
        }
        bool operator()(const change::ShowLibrary&) const { return !Engine::libraryHidden(); }
    };
    return std::visit(InEffect{*this}, change);
}

// Managed tweaks are left out even when their values are in effect, and so are partial ones.
std::set<std::string> Snapshot::appliedTweaks() const {
    std::set<std::string> ids;
    for (const auto& tweak : Tweaks::all())
        if (state(tweak) == TweakState::applied) ids.insert(tweak.id);
    return ids;
}

} // namespace hushmark
