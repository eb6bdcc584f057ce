/*
 * Checks the table of tweaks for rules that span its rows, then how tweak values are compared,
 * read back and shown as commands. tweakTableChecks() walks Tweaks::all() and the feature catalog,
 * gathers ids, journal keys or restriction keys in sets, and reports one result per rule. Nothing
 * here applies a tweak; the checks work on the tables and on values made in place.
 */
#include "core/Catalog.hpp"
#include "core/Engine.hpp"
#include "core/Tweaks.hpp"
#include "selftest/Families.hpp"

#include <algorithm>

namespace hushmark::selftest {

namespace {

using platform::Plist;

// Keys that no tweak and no catalog feature may put in the profile; the check below looks for each
// of them among the restrictions of both.
const char* const serverOnlyKeys[] = {"allowedExternalIntelligenceWorkspaceIDs", "allowRosettaUsageAwareness",
                                      "allowSafariHistoryClearing", "allowSafariPrivateBrowsing",
                                      "forceBypassScreenCaptureAlert"};

std::set<std::string> idsOf(const std::vector<Tweak>& tweaks) {
    // A set drops repeats, which the uniqueness check relies on: ids a, a and b give a set of 2
    // against 3 tweaks.
    std::set<std::string> ids;
    for (const auto& tweak : tweaks) ids.insert(tweak.id);
    return ids;
}

} // namespace

void tweakTableChecks(Runner& runner) {
    const auto& tweaks = Tweaks::all();

    runner.check(idsOf(tweaks).size() == tweaks.size(), "tweak names are unique");

    {
        std::vector<std::string> keys;
        for (const auto& tweak : tweaks)
            for (const auto& change : tweak.changes) keys.push_back(Engine::journalKey(change));
        // The keys are the ones the journal files its records under, so two changes with one key
        // would share a single record.
        runner.check(std::set<std::string>(keys.begin(), keys.end()).size() == keys.size(),
                     "no two tweaks change the same setting");
    }

    runner.check(
        std::all_of(tweaks.begin(), tweaks.end(),
                    [](const Tweak& tweak) {
                        const auto profile =
                            std::count_if(tweak.changes.begin(), tweak.changes.end(), isProfileChange);
                        // A tweak with no changes fails as well. With three changes, 0 or 3
                        // profile changes pass, while 1 or 2 mean a mix and fail.
                        return !tweak.changes.empty() &&
                               (profile == 0 || static_cast<size_t>(profile) == tweak.changes.size());
                    }),
        "a tweak is either all profile or all local");

    {
        std::set<std::string> restrictions;
        for (const auto& tweak : tweaks)
            for (const auto& change : tweak.changes)
                if (const auto* restriction = std::get_if<change::Restriction>(&change))
                    restrictions.insert(restriction->key);
        for (const auto& feature : Catalog::features())
            restrictions.insert(feature.restrictions.begin(), feature.restrictions.end());
        runner.check(std::none_of(std::begin(serverOnlyKeys), std::end(serverOnlyKeys),
                                  [&](const char* key) { return restrictions.count(key) != 0; }),
                     "the profile uses no key that needs an MDM server");
    }

    {
        const auto recommended = idsOf(Tweaks::preset(Preset::recommended));
        const auto privacy = idsOf(Tweaks::preset(Preset::privacy));
        // std::includes needs both ranges sorted, which the sets from idsOf() are.
        runner.check(std::includes(privacy.begin(), privacy.end(), recommended.begin(), recommended.end()),
                     "maximum privacy includes everything in recommended");
    }

    runner.check(std::none_of(tweaks.begin(), tweaks.end(),
                              [](const Tweak& tweak) {
                                  const auto& features = Catalog::features();
                                  return std::any_of(features.begin(), features.end(),
                                                     [&](const Feature& f) { return f.id == tweak.id; });
                              }),
                 "tweak names don't clash with Apple Intelligence feature names");

    // Bools and numbers match by value, so true matches 1 but not 0, and 0.0 matches 0. A missing
    // value doesn't match the text "a".
    runner.check(PlistValue(true).matches(Plist(1)) && PlistValue(false).matches(Plist(0)) &&
                     !PlistValue(true).matches(Plist(0)) && PlistValue(2).matches(Plist(2)) &&
                     PlistValue(0.0).matches(Plist(0)) && !PlistValue("a").matches(std::nullopt),
                 "stored values match whether they were written as bools or numbers");

    // Reading back is stricter than matching: the integer 3 has to return as an integer value and
    // 0.5 as a fraction.
    runner.check(PlistValue::from(Plist(true)) == PlistValue(true) &&
                     PlistValue::from(Plist(3)) == PlistValue(3) &&
                     PlistValue::from(Plist(0.5)) == PlistValue(0.5) &&
                     PlistValue::from(Plist("a")) == PlistValue("a"),
                 "stored values keep their types");

    runner.check(command(change::Pref{"com.apple.dock", "autohide-delay", 0.0, false}) ==
                     "defaults write com.apple.dock \"autohide-delay\" -float 0.0",
                 "commands are shown as defaults would take them");
}

} // namespace hushmark::selftest
