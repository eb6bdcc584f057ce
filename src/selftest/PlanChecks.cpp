// How a run is planned around partly applied tweaks.
#include "core/Engine.hpp"
#include "core/Snapshot.hpp"
#include "selftest/Families.hpp"

#include <map>

namespace hushmark::selftest {

namespace {

std::vector<std::string> idsOf(const std::vector<Tweak>& tweaks) {
    std::vector<std::string> ids;
    for (const auto& tweak : tweaks) ids.push_back(tweak.id);
    return ids;
}

} // namespace

void partialTweakPlanChecks(Runner& runner) {
    Snapshot snapshot;
    // The installed profile holds one tweak, analytics, and leaves Apple Intelligence alone.
    snapshot.profile = Profile::Installed{true, false, {}, {"analytics"}, std::nullopt};
    snapshot.disabledServices = Engine::disabledServices();
    snapshot.dockApps = Engine::dockApps();
    const std::map<std::string, TweakState> states{{"smart-punctuation", TweakState::partial},
                                                   {"autocorrect", TweakState::applied},
                                                   {"analytics", TweakState::partial}};
    // A tweak missing from the map counts as not applied, which is how file-extensions gets its
    // state.
    const auto state = [&](const Tweak& tweak) {
        auto found = states.find(tweak.id);
        return found != states.end() ? found->second : TweakState::notApplied;
    };
    using Ids = std::vector<std::string>;

    {
        // autocorrect is already applied, so only file-extensions is left to do. smart-punctuation
        // and analytics are partial but not named, so they must not be finished or undone.
        const auto plan = Plan::make({"autocorrect", "file-extensions"}, std::nullopt, {}, snapshot, state);
        runner.check(idsOf(plan.apply) == Ids{"file-extensions"} && plan.revert.empty() && !plan.profile,
                     "applying a tweak leaves partly applied ones and the profile alone");
    }
    {
        const auto plan = Plan::make({"autocorrect"}, std::nullopt, {"smart-punctuation"}, snapshot, state);
        runner.check(idsOf(plan.revert) == Ids{"smart-punctuation"} && !plan.profile,
                     "a partly applied tweak is undone when named");
    }
    {
        // analytics is the profile's only tweak, so taking it out must plan a profile with an
        // empty tweak list, which differs from planning no profile change. The tweak is listed
        // under `revert` as well.
        const auto plan = Plan::make({"autocorrect"}, std::nullopt, {"analytics"}, snapshot, state);
        runner.check(plan.profile && plan.profile->tweaks.empty() && idsOf(plan.revert) == Ids{"analytics"},
                     "a partly applied profile tweak leaves the profile when named");
    }
}

} // namespace hushmark::selftest
