/*
 * Builds the configuration profile that turns Apple Intelligence features off on an iPhone or
 * iPad. One table drives it: a row pairs a feature with its restriction keys and says whether it
 * needs a supervised device. The profile writes false under the keys of each feature that isn't
 * kept, wraps that payload in a root dictionary, and builds its description from the same rows, so
 * a new row reaches both without further code.
 */
#include "core/Mobile.hpp"

#include "core/Failure.hpp"
#include "core/Profile.hpp"
#include "platform/Plist.hpp"
#include "platform/Text.hpp"

namespace hushmark::Mobile {

std::optional<Device> device(std::string_view argument) {
    const std::string word = platform::lowercased(argument);
    if (word == "iphone" || word == "ios") return Device::iPhone;
    if (word == "ipad" || word == "ipados") return Device::iPad;
    return std::nullopt;
}

std::string_view name(Device device) {
    return device == Device::iPhone ? "iPhone" : "iPad";
}

std::string_view systemName(Device device) {
    return device == Device::iPhone ? "iOS" : "iPadOS";
}

std::string profileIdentifier(Device device) {
    return "example.hushmark." + platform::lowercased(name(device));
}

const std::vector<Feature>& features() {
    // Row order is the order of the titles in the texts. Code below looks for "siri" and "mail" by
    // id, so renaming either would silently drop its wording from the description.
    static const std::vector<Feature> table{
        {"siri", "Siri and Siri AI", {"allowAssistant", "allowSiriAI"}, false},
        {"chatgpt",
         "ChatGPT and other AI extensions",
         {"allowExternalIntelligenceIntegrations", "allowExternalIntelligenceIntegrationsSignIn"},
         true},
        {"writing-tools", "Writing Tools", {"allowWritingTools"}, true},
        {"genmoji", "Genmoji", {"allowGenmoji"}, true},
        {"image-playground", "Image Playground", {"allowImagePlayground"}, true},
        {"image-wand", "Image Wand", {"allowImageWand"}, true},
        {"mail", "Mail summaries and smart replies", {"allowMailSummary", "allowMailSmartReplies"}, true},
        {"safari-summaries", "Safari summaries", {"allowSafariSummary"}, true},
        {"notes-summaries", "Notes transcription summaries", {"allowNotesTranscriptionSummary"}, true},
        {"visual-intelligence", "Visual Intelligence summaries", {"allowVisualIntelligenceSummary"}, true},
    };
    return table;
}

namespace {

using platform::Plist;

Plist::Dictionary payload(Device device) {
    // The inner payload gets an identifier of its own, apart from the root's: for the iPhone
    // "example.hushmark.iphone.restrictions".
    const std::string identifier = profileIdentifier(device) + ".restrictions";
    return {{"PayloadType", "com.apple.applicationaccess"},
            {"PayloadVersion", 1},
            {"PayloadIdentifier", identifier},
            {"PayloadUUID", Profile::uuid(identifier)},
            {"PayloadDisplayName", "Apple Intelligence"}};
}

} // namespace

std::string withoutSupervision() {
    std::string titles;
    bool siri = false;
    for (const auto& feature : features())
        if (!feature.supervised) {
            titles += (titles.empty() ? "" : ", ") + feature.title;
            siri = siri || feature.id == "siri";
        }
    if (titles.empty()) return "";
    // With the table above this reads "Siri and Siri AI apply without supervision, but Shared iPad
    // ignores Siri AI."
    return titles + " apply without supervision" + (siri ? ", but Shared iPad ignores Siri AI." : ".");
}

std::string data(const std::set<std::string>& keeping, Device device) {
    Plist::Dictionary restrictions = payload(device);
    std::string supervised;
    for (const auto& feature : features()) {
        // A kept feature's keys are left out rather than set to true, so the profile says nothing
        // about them. An id in `keeping` that no row has changes nothing.
        if (keeping.count(feature.id) == 0)
            for (const auto& key : feature.restrictions) restrictions[key] = false;
        // Gathers each supervised feature, kept or not: the sentence tells what supervision
        // covers, not what this profile turns off.
        if (feature.supervised) supervised += (supervised.empty() ? "" : ", ") + feature.title;
    }
    std::string description = "Turns off Apple Intelligence on this " + std::string(name(device)) +
                              ". Remove the profile and the switches come back. " +
                              std::string(systemName(device)) +
                              " does not let a profile delete the model files. ";
    if (const std::string unsupervised = withoutSupervision(); !unsupervised.empty())
        description += unsupervised + " ";
    description += supervised + " apply on a supervised device. Shared iPad ignores those too.";
    if (keeping.count("mail") == 0)
        description +=
            " Mail summaries turn off the ones you start yourself. Mail can still write them on its own.";

    Plist::Array payloads;
    payloads.emplace_back(std::move(restrictions));
    const std::string identifier = profileIdentifier(device);
    const Plist root = Plist::Dictionary{
        {"PayloadType", "Configuration"},        {"PayloadVersion", 1},
        {"PayloadIdentifier", identifier},       {"PayloadUUID", Profile::uuid(identifier)},
        {"PayloadDisplayName", "Hushmark"},      {"PayloadDescription", description},
        {"PayloadOrganization", "Hushmark"},     {"PayloadRemovalDisallowed", false},
        {"PayloadContent", std::move(payloads)},
    };
    auto bytes = root.serialize(Plist::Format::xml);
    if (!bytes) throw Failure("the profile couldn't be written as a property list");
    return *bytes;
}

} // namespace hushmark::Mobile
