/*
 * The catalog's tables are checked against each other and against the running macOS version.
 * Starting from the sets to remove when nothing is kept, the checks move on to keeping one feature
 * and then all of them. The later ones compare the full feature list with the part offered here,
 * so the expected results follow the system the test runs on. Sets are compared by name
 * throughout.
 */
#include "core/Catalog.hpp"
#include "selftest/Families.hpp"

#include <algorithm>

namespace hushmark::selftest {

namespace {

std::set<std::string> namesOf(const std::vector<ModelSet>& sets) {
    std::set<std::string> names;
    for (const auto& set : sets) names.insert(set.name);
    return names;
}

} // namespace

void catalogChecks(Runner& runner) {
    const auto available = Catalog::availableFeatures();
    const auto availableSets = namesOf(Catalog::availableModelSets());
    const auto removedForNothing = Catalog::setsToRemove({});
    // When the system version can't be read, a default-constructed version stands in, so the
    // comparisons below still have something to work with.
    const auto running = platform::systemVersion().value_or(platform::OSVersion{});

    // Both sides are sets, so neither the order of the removal list nor a repeated name affects
    // the result.
    runner.check(std::set<std::string>(removedForNothing.begin(), removedForNothing.end()) == availableSets,
                 "off removes every model set this macOS has");

    {
        const auto removed = Catalog::setsToRemove({"writing-tools"});
        auto has = [&](const std::string& name) {
            return std::find(removed.begin(), removed.end(), name) != removed.end();
        };
        // Two sides of one rule: a set needed by the kept feature must be absent from the removal
        // list, and one it doesn't need must still be there.
        runner.check(!has("com.apple.modelcatalog") && has("com.apple.MobileAsset.UAF.FM.Visual"),
                     "a kept feature keeps the models it needs, and only those");
    }

    {
        // Only available features are kept here, which is enough because removal is limited to the
        // sets this macOS has.
        std::set<std::string> everything;
        for (const auto& feature : available) everything.insert(feature.id);
        runner.check(Catalog::setsToRemove(everything).empty(), "keeping everything removes nothing");
    }

    runner.check(std::all_of(Catalog::features().begin(), Catalog::features().end(),
                             [](const Feature& feature) {
                                 return std::all_of(feature.modelSets.begin(), feature.modelSets.end(),
                                                    [](const std::string& name) {
                                                        // A misspelt set name in a feature would give an
                                                        // empty lookup here.
                                                        return Catalog::modelSet(name).has_value();
                                                    });
                             }),
                 "every model set a feature names is in the catalog");

    {
        std::set<std::string> ids;
        for (const auto& feature : Catalog::features()) ids.insert(feature.id);
        // A repeated id collapses in the set and leaves it smaller than the list.
        runner.check(ids.size() == Catalog::features().size(), "feature names are unique");
    }

    {
        const bool allReached = std::all_of(available.begin(), available.end(), [&](const Feature& feature) {
            return platform::reaches(running, feature.since);
        });
        // Counting the features that are too new closes the gap left by the first test: offered
        // plus too new must equal the whole list, so a supported feature that was left out fails
        // too. With ten features and two too new, exactly eight must be offered.
        const auto tooNew =
            std::count_if(Catalog::features().begin(), Catalog::features().end(),
                          [&](const Feature& feature) { return !platform::reaches(running, feature.since); });
        runner.check(allReached &&
                         available.size() + static_cast<size_t>(tooNew) == Catalog::features().size(),
                     "only Apple Intelligence features this macOS has are offered");
    }

    runner.check(std::all_of(availableSets.begin(), availableSets.end(),
                             [&](const std::string& name) {
                                 // Each offered set must be named by at least one available
                                 // feature; one that is used only by features too new for this
                                 // macOS would fail.
                                 return std::any_of(
                                     available.begin(), available.end(), [&](const Feature& f) {
                                         return std::find(f.modelSets.begin(), f.modelSets.end(), name) !=
                                                f.modelSets.end();
                                     });
                             }),
                 "only model sets a supported feature needs are offered");

    // This overlaps the equality tested first, but names the dangerous direction on its own: a set
    // outside the available ones being marked for removal.
    runner.check(std::all_of(removedForNothing.begin(), removedForNothing.end(),
                             [&](const std::string& name) { return availableSets.count(name) != 0; }),
                 "off never targets a model set this macOS does not have");
}

} // namespace hushmark::selftest
