/*
 * Two constant tables, one of features and one of model sets, are joined by model-set names, and
 * the functions here filter them for a macOS version. Features are filtered first by the version
 * that brought them; a model set then counts as available only if one of those features needs it;
 * the removal list is what remains after the sets of kept features are taken out. The overloads
 * without a version ask the running system and pass the answer on. Results keep table order.
 */
#include "core/Catalog.hpp"

#include <algorithm>

namespace hushmark::Catalog {

namespace {

// Both tables take the names from these constants, so a feature's entry always equals the name of
// a model-set row. A mistyped name would make the set look unneeded.
const std::string foundation = "com.apple.modelcatalog";
const std::string visual = "com.apple.MobileAsset.UAF.FM.Visual";
const std::string spatial = "com.apple.MobileAsset.UAF.Photos.SpatialPhotosRelive";
const std::string cleanup = "com.apple.MobileAsset.UAF.Photos.MagicCleanup";
const std::string codeLM = "com.apple.MobileAsset.UAF.FM.CodeLM";

// Compares whole names. A feature with an empty list, such as "chatgpt", needs no set, so keeping
// it holds no models back.
bool needs(const Feature& feature, const std::string& set) {
    return std::find(feature.modelSets.begin(), feature.modelSets.end(), set) != feature.modelSets.end();
}

} // namespace

// The last value of each preference is the one that switches the feature off, so it is true for
// keys that disable something, such as "LocallyDisabled", and false for the others. The ids are
// what callers pass in `keeping`. A row with neither restrictions nor preferences, such as
// "photos-clean-up", is tied only to its model set.
const std::vector<Feature>& features() {
    // clang-format off
    static const std::vector<Feature> table{
        {"siri", "Siri and Siri AI", {"allowAssistant"},
         {{"com.apple.assistant.support", "Assistant Enabled", false},
          {"com.apple.Siri", "StatusMenuVisible", false},
          {"com.apple.Siri", "VoiceTriggerUserEnabled", false}},
         {foundation}, {15, 1}},
        {"chatgpt", "ChatGPT and other AI extensions",
         {"allowExternalIntelligenceIntegrations", "allowExternalIntelligenceIntegrationsSignIn"}, {}, {}, {15, 2}},
        {"writing-tools", "Writing Tools", {"allowWritingTools"}, {}, {foundation}, {15, 1}},
        {"genmoji", "Genmoji", {"allowGenmoji"}, {}, {foundation, visual}, {15, 1}},
        {"image-playground", "Image Playground", {"allowImagePlayground"}, {}, {foundation, visual}, {15, 1}},
        {"mail", "Mail summaries and smart replies", {"allowMailSummary", "allowMailSmartReplies"},
         {{"group.com.apple.mail", "DisableAutomaticMessageSummarization", true},
          {"group.com.apple.mail", "PersonalizedSmartReplies", false}},
         {foundation}, {15, 1}},
        {"notification-summaries", "Notification summaries", {},
         {{"group.com.apple.usernoted", "summarize_previews", false}}, {foundation}, {15, 1}},
        {"messages-summaries", "Messages summaries", {},
         {{"com.apple.MobileSMS", "messageSummarizationEnabled", false}}, {foundation}, {15, 1}},
        {"safari-summaries", "Safari summaries", {"allowSafariSummary"}, {}, {foundation}, {15, 4}},
        {"notes-summaries", "Notes transcription summaries", {"allowNotesTranscriptionSummary"}, {},
         {foundation}, {15, 3}},
        {"inline-predictions", "Inline text predictions", {},
         {{".GlobalPreferences", "NSAutomaticInlinePredictionEnabled", false}}, {}, {15, 1}},
        {"spatial-photos", "Spatial Photos", {},
         {{"com.apple.spatialphotosrelive", "LocallyDisabled", true}}, {spatial}, {26, 0}},
        {"photos-clean-up", "Photos Clean Up", {}, {}, {cleanup}, {15, 1}},
        {"xcode-completion", "Xcode predictive code completion", {}, {}, {codeLM}, {15, 1}},
    };
    // clang-format on
    return table;
}

const std::vector<ModelSet>& modelSets() {
    // Name and asset type differ only for the foundation models, so the two fields can't be
    // swapped for each other in general.
    static const std::vector<ModelSet> table{
        {foundation, "com.apple.MobileAsset.UAF.FM.GenerativeModels", "Apple Intelligence foundation models"},
        {visual, visual, "Image and Genmoji models"},
        {spatial, spatial, "Spatial Photos models"},
        {cleanup, cleanup, "Photos Clean Up models"},
        {codeLM, codeLM, "Xcode code completion models"},
    };
    return table;
}

std::vector<Feature> availableFeatures(const std::optional<platform::OSVersion>& version) {
    std::vector<Feature> result;
    // Without a version the list is empty, and so are the model sets and the removal list built
    // from it: an unknown system never leads to a removal.
    if (!version) return result;
    for (const auto& feature : features())
        if (platform::reaches(*version, feature.since)) result.push_back(feature);
    return result;
}

std::vector<Feature> availableFeatures() {
    return availableFeatures(platform::systemVersion());
}

std::vector<ModelSet> availableModelSets(const std::optional<platform::OSVersion>& version) {
    // On 15.1 the Spatial Photos set is left out, because the one feature that needs it starts at
    // 26.0.
    const auto available = availableFeatures(version);
    std::vector<ModelSet> result;
    for (const auto& set : modelSets())
        if (std::any_of(available.begin(), available.end(),
                        [&](const Feature& f) { return needs(f, set.name); }))
            result.push_back(set);
    return result;
}

std::vector<ModelSet> availableModelSets() {
    return availableModelSets(platform::systemVersion());
}

// Looks at the name, not the asset type: the foundation models are found as
// "com.apple.modelcatalog". An unknown name gives nothing.
std::optional<ModelSet> modelSet(const std::string& name) {
    for (const auto& set : modelSets())
        if (set.name == name) return set;
    return std::nullopt;
}

std::vector<std::string> setsToRemove(const std::set<std::string>& keeping,
                                      const std::optional<platform::OSVersion>& version) {
    const auto available = availableFeatures(version);
    std::vector<std::string> result;
    for (const auto& set : availableModelSets(version)) {
        // One kept feature is enough to hold a set that others share. On 15.1, keeping only
        // "genmoji" holds the foundation and visual sets, so the Photos Clean Up and Xcode sets
        // are returned. Ids that are unknown, or whose feature this version lacks, hold nothing;
        // an empty `keeping` returns every available set.
        const bool kept = std::any_of(available.begin(), available.end(), [&](const Feature& feature) {
            return needs(feature, set.name) && keeping.count(feature.id) != 0;
        });
        if (!kept) result.push_back(set.name);
    }
    return result;
}

std::vector<std::string> setsToRemove(const std::set<std::string>& keeping) {
    return setsToRemove(keeping, platform::systemVersion());
}

} // namespace hushmark::Catalog
