/*
 * Pins down the catalog's fixed tables of features and model sets, and the queries that filter
 * them by macOS version. One simulated Mac supplies a version read from disk; the other cases
 * build versions by hand. The expected lists are compared in order, so reordering a table row
 * breaks these tests as surely as dropping one. A model set is up for removal when it exists on
 * the given version and no kept feature needs it.
 */
#include "core/Catalog.hpp"

#include "Run.hpp"

#include <gtest/gtest.h>

using namespace hushmark;
using Names = std::vector<std::string>;
using platform::OSVersion;

namespace {

Names ids(const std::vector<Feature>& features) {
    Names result;
    for (const auto& feature : features) result.push_back(feature.id);
    return result;
}

const std::string foundation = "com.apple.modelcatalog";
const std::string visual = "com.apple.MobileAsset.UAF.FM.Visual";
const std::string spatial = "com.apple.MobileAsset.UAF.Photos.SpatialPhotosRelive";
const std::string cleanup = "com.apple.MobileAsset.UAF.Photos.MagicCleanup";
const std::string codeLM = "com.apple.MobileAsset.UAF.FM.CodeLM";

} // namespace

TEST(Catalog, TablesHoldEveryRow) {
    // Both size checks are fatal because the next line indexes the first row, and a wrong count
    // would make the later expectations misleading.
    ASSERT_EQ(Catalog::features().size(), 14u);
    ASSERT_EQ(Catalog::modelSets().size(), 5u);
    EXPECT_EQ(Catalog::modelSets()[0].assetType, "com.apple.MobileAsset.UAF.FM.GenerativeModels");
    // Starts at 1 because the first set is the exception: its asset type differs from its name,
    // while the others use one string for both.
    for (size_t i = 1; i < Catalog::modelSets().size(); ++i)
        EXPECT_EQ(Catalog::modelSets()[i].assetType, Catalog::modelSets()[i].name);
    int switchedOnByTrue = 0;
    for (const auto& feature : Catalog::features())
        for (const auto& preference : feature.preferences) switchedOnByTrue += preference.off ? 1 : 0;
    EXPECT_EQ(switchedOnByTrue, 2);
}

TEST(Catalog, FeaturesFollowTheMacOSVersion) {
    // The 15.1 Mac's version comes from its own SystemVersion.plist.
    testing_support::SimulatedMac mac({"--version", "15.1"});
    const auto version = platform::readSystemVersion(mac.root());
    ASSERT_EQ(version, (OSVersion{15, 1, 0}));
    // Ten features at 15.1, in table order. The counts below grow from here as later versions add
    // rows.
    EXPECT_EQ(ids(Catalog::availableFeatures(version)),
              (Names{"siri", "writing-tools", "genmoji", "image-playground", "mail", "notification-summaries",
                     "messages-summaries", "inline-predictions", "photos-clean-up", "xcode-completion"}));

    struct Case {
        OSVersion version;
        size_t count;
    };
    // 16.0.0 shows that the major number is compared first: it passes the 15.4 minimum although
    // its minor is 0, yet stays short of 26, so it gets 13 and not 14.
    for (const auto& c :
         {Case{{15, 0, 0}, 0}, Case{{15, 2, 0}, 11}, Case{{15, 3, 9}, 12}, Case{{15, 4, 0}, 13},
          Case{{26, 0, 0}, 14}, Case{{27, 0, 0}, 14}, Case{{16, 0, 0}, 13}})
        EXPECT_EQ(Catalog::availableFeatures(c.version).size(), c.count)
            << c.version.major << "." << c.version.minor;
    // A high patch number doesn't reach the next minor: 15.3.9 has the notes feature but not yet
    // the Safari one.
    const auto on1539 = ids(Catalog::availableFeatures(OSVersion{15, 3, 9}));
    EXPECT_NE(std::find(on1539.begin(), on1539.end(), "notes-summaries"), on1539.end());
    EXPECT_EQ(std::find(on1539.begin(), on1539.end(), "safari-summaries"), on1539.end());
    // An unknown version offers nothing, rather than everything.
    EXPECT_TRUE(Catalog::availableFeatures(std::nullopt).empty());
}

TEST(Catalog, SetsToRemove) {
    const OSVersion old{15, 4, 0}, current{26, 2, 0};
    struct Case {
        std::set<std::string> keeping;
        OSVersion version;
        Names removed;
    };
    // Keeping genmoji holds back two sets, foundation and visual, while writing-tools holds back
    // foundation alone. Features that need no set, and unknown ids, hold back nothing. On 15.4 the
    // spatial set isn't listed even when no feature is kept, because it starts at 26.
    const Case table[] = {
        {{}, current, {foundation, visual, spatial, cleanup, codeLM}},
        {{}, old, {foundation, visual, cleanup, codeLM}},
        {{"genmoji"}, current, {spatial, cleanup, codeLM}},
        {{"writing-tools"}, current, {visual, spatial, cleanup, codeLM}},
        {{"chatgpt"}, current, {foundation, visual, spatial, cleanup, codeLM}},
        {{"inline-predictions", "not-a-feature"}, current, {foundation, visual, spatial, cleanup, codeLM}},
        {{"spatial-photos"}, old, {foundation, visual, cleanup, codeLM}},
        {{"xcode-completion", "photos-clean-up"}, old, {foundation, visual}},
    };
    for (const auto& c : table) EXPECT_EQ(Catalog::setsToRemove(c.keeping, c.version), c.removed);

    std::set<std::string> everything;
    for (const auto& feature : Catalog::features()) everything.insert(feature.id);
    EXPECT_TRUE(Catalog::setsToRemove(everything, current).empty());
    EXPECT_TRUE(Catalog::setsToRemove(everything, old).empty());
}

TEST(Catalog, AvailableModelSetsAndLookup) {
    Names below26, from26;
    for (const auto& set : Catalog::availableModelSets(OSVersion{15, 1, 0})) below26.push_back(set.name);
    for (const auto& set : Catalog::availableModelSets(OSVersion{26, 0, 0})) from26.push_back(set.name);
    EXPECT_EQ(below26, (Names{foundation, visual, cleanup, codeLM}));
    EXPECT_EQ(from26, (Names{foundation, visual, spatial, cleanup, codeLM}));
    EXPECT_TRUE(Catalog::modelSet(visual));
    // Lookup goes by name, so the first set's asset type finds nothing.
    EXPECT_FALSE(Catalog::modelSet("com.apple.MobileAsset.UAF.FM.GenerativeModels"));
}
