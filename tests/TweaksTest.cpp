/*
 * Checks the table of tweaks and the values built from it directly, without running a command. One
 * test walks the whole table for rules that undo and the profile depend on, the next two pin what
 * the presets and the lookups by name return, and the last checks when a plan counts as empty. The
 * journal key links the table to undo: each change in it needs a key of its own.
 */
#include "core/Tweaks.hpp"

#include "core/Catalog.hpp"
#include "core/Engine.hpp"

#include <gtest/gtest.h>

using namespace hushmark;
using Ids = std::vector<std::string>;

namespace {

Ids ids(const std::vector<Tweak>& tweaks) {
    Ids result;
    for (const auto& tweak : tweaks) result.push_back(tweak.id);
    return result;
}

} // namespace

TEST(Tweaks, TableInvariants) {
    const auto& all = Tweaks::all();
    // Written out on purpose: whoever adds or removes a tweak must change the number here.
    ASSERT_EQ(all.size(), 41u) << "the table holds 41 tweaks, no more and no fewer";
    std::set<std::string> seenIds, seenKeys;
    Ids inProfile;
    for (const auto& tweak : all) {
        EXPECT_TRUE(seenIds.insert(tweak.id).second) << "duplicate id " << tweak.id;
        for (const auto& feature : Catalog::features()) EXPECT_NE(tweak.id, feature.id);
        ASSERT_FALSE(tweak.changes.empty()) << tweak.id;
        size_t profileChanges = 0;
        for (const auto& change : tweak.changes) {
            // The set spans all tweaks, not one: two changes with the same key would share a
            // single undo record.
            EXPECT_TRUE(seenKeys.insert(Engine::journalKey(change)).second) << Engine::journalKey(change);
            profileChanges += isProfileChange(change) ? 1 : 0;
            if (const auto* pref = std::get_if<change::Pref>(&change)) {
                EXPECT_FALSE(pref->currentHost) << tweak.id;
            }
        }
        // A tweak lives wholly in the profile or wholly outside it. With three changes, 0 or 3
        // profile changes pass, and 1 or 2 fail.
        EXPECT_TRUE(profileChanges == 0 || profileChanges == tweak.changes.size()) << tweak.id;
        if (tweak.inProfile()) inProfile.push_back(tweak.id);
        EXPECT_TRUE(tweak.since == std::make_pair(14, 0) || tweak.since == std::make_pair(15, 0)) << tweak.id;
    }
    EXPECT_EQ(inProfile, (Ids{"analytics", "personalized-ads", "improve-siri", "improve-search",
                              "spotlight-web", "lookup-suggestions", "safari-suggestions", "game-center",
                              "iphone-mirroring", "music-classic", "book-store"}));
}

TEST(Tweaks, PresetsInTableOrder) {
    const platform::OSVersion current{26, 2, 0};
    const Ids recommended{"analytics",     "personalized-ads",   "improve-siri",     "improve-search",
                          "spotlight-web", "lookup-suggestions", "click-to-desktop", "file-extensions",
                          "path-bar",      "folders-first",      "network-ds-store", "dock-recents"};
    Ids privacy = recommended;
    // Privacy is the recommended list with two more after "lookup-suggestions", the sixth id,
    // which makes 14. The position matters because presets keep the table's order.
    privacy.insert(privacy.begin() + 6, {"safari-suggestions", "game-center"});
    EXPECT_EQ(ids(Tweaks::preset(Preset::recommended, current)), recommended);
    EXPECT_EQ(ids(Tweaks::preset(Preset::privacy, current)), privacy);
    EXPECT_TRUE(Tweaks::preset(Preset::privacy, platform::OSVersion{13, 6, 0}).empty())
        << "too old for every row";
    // With the macOS version unknown a preset offers nothing.
    EXPECT_TRUE(Tweaks::preset(Preset::recommended, std::nullopt).empty());
}

TEST(Tweaks, LookupsAndNames) {
    EXPECT_NE(Tweaks::tweak("analytics"), nullptr);
    EXPECT_EQ(Tweaks::tweak("Analytics"), nullptr);
    EXPECT_EQ(Tweaks::tweak("siri"), nullptr);
    for (TweakGroup group : allTweakGroups) EXPECT_EQ(tweakGroupNamed(rawValue(group)), group);
    EXPECT_FALSE(tweakGroupNamed("Privacy"));
    EXPECT_EQ(presetNamed("privacy"), Preset::privacy);
    EXPECT_FALSE(presetNamed("Privacy"));
    const Change a = change::DockRemove{{"com.apple.news", "com.apple.TV"}};
    const Change b = change::DockRemove{{"com.apple.TV", "com.apple.news"}};
    // The order of the apps is part of the change, so the same two apps the other way round are
    // another change with another record.
    EXPECT_NE(a, b);
    EXPECT_NE(Engine::journalKey(a), Engine::journalKey(b));
    // These differ in the last field alone, which must still reach the key.
    EXPECT_NE(Engine::journalKey(change::Pref{"d", "k", true, true}),
              Engine::journalKey(change::Pref{"d", "k", true, false}));
}

TEST(Plan, EmptinessCountsTheProfileRemoval) {
    Plan plan;
    EXPECT_TRUE(plan.empty());
    plan.profile = Profile::Contents{};
    EXPECT_FALSE(plan.empty()) << "contents with nothing in them remove the profile";
}
