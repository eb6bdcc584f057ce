// The Mac profile, the iPhone and iPad profiles, and the profile built for tweaks alone.
#include "core/Catalog.hpp"
#include "core/Failure.hpp"
#include "core/Mobile.hpp"
#include "core/Profile.hpp"
#include "platform/Plist.hpp"
#include "selftest/Families.hpp"

#include <algorithm>

namespace hushmark::selftest {

namespace {

using platform::Plist;

// The profile read back; a failure to read it counts as an error of the family.
Plist readBack(const std::string& bytes) {
    // Bytes that don't parse and a top level that isn't a dictionary both throw, so callers can
    // look up keys without checking again.
    auto value = Plist::parse(bytes);
    if (!value || value->dictionary() == nullptr) throw Failure("the profile can't be read back");
    return *value;
}

// Null when the key is missing or isn't an array. The pointer leads into `profile`, which has to
// outlive it; the same goes for the payload lookups below.
const Plist::Array* payloadsOf(const Plist& profile) {
    const Plist* content = profile.find("PayloadContent");
    return content != nullptr ? content->array() : nullptr;
}

// Passes null through, so it can be wrapped straight around a find() that may come back empty.
const std::string* text(const Plist* value) {
    return value != nullptr ? value->text() : nullptr;
}

// True only for a key that is present and a boolean false. A missing key isn't enough, because
// leaving a setting alone and turning it off are different outcomes here.
bool isFalse(const Plist& dictionary, const std::string& key) {
    const Plist* value = dictionary.find(key);
    return value != nullptr && value->boolean() != nullptr && !*value->boolean();
}

// The first payload whose text under `key` satisfies the test.
template <typename Test>
const Plist* firstPayload(const Plist& profile, const std::string& key, Test test) {
    // Payloads without text under the key are skipped, and the first match in profile order wins.
    const auto* payloads = payloadsOf(profile);
    if (payloads == nullptr) return nullptr;
    for (const auto& payload : *payloads)
        if (const std::string* value = text(payload.find(key)); value != nullptr && test(*value))
            return &payload;
    return nullptr;
}

const Plist* payloadOfType(const Plist& profile, const std::string& type) {
    return firstPayload(profile, "PayloadType", [&](const std::string& t) { return t == type; });
}

// Matching the end leaves the front of the identifier open. Suffixes passed in start with a dot,
// so they match from the start of a whole name part.
const Plist* payloadEndingIn(const Plist& profile, const std::string& suffix) {
    return firstPayload(profile, "PayloadIdentifier",
                        [&](const std::string& id) { return id.ends_with(suffix); });
}

// PayloadContent → domain → Forced[0] → mcx_preference_settings.
const Plist::Dictionary* forcedSettings(const Plist* payload, const std::string& domain) {
    // Each level is tested before the next is opened, so a gap anywhere gives null. That includes
    // an empty Forced array, on which front() would be undefined.
    if (payload == nullptr) return nullptr;
    const Plist* content = payload->find("PayloadContent");
    const Plist* entry = content != nullptr ? content->find(domain) : nullptr;
    const Plist* forced = entry != nullptr ? entry->find("Forced") : nullptr;
    if (forced == nullptr || forced->array() == nullptr || forced->array()->empty()) return nullptr;
    const Plist* settings = forced->array()->front().find("mcx_preference_settings");
    return settings != nullptr ? settings->dictionary() : nullptr;
}

std::set<std::string> availableIds() {
    std::set<std::string> ids;
    for (const auto& feature : Catalog::availableFeatures()) ids.insert(feature.id);
    return ids;
}

} // namespace

void macProfileChecks(Runner& runner) {
    runner.guarded("the profile builds: ", [&] {
        // The empty set means that no feature is kept, so everything is turned off. That is not
        // the same as std::nullopt, which tweakProfileChecks uses to leave Apple Intelligence out
        // of the profile.
        const Plist a = readBack(Profile::data({std::set<std::string>{}, {}}));

        const Plist* restrictions = payloadOfType(a, "com.apple.applicationaccess");
        runner.check(restrictions != nullptr && isFalse(*restrictions, "allowWritingTools") &&
                         isFalse(*restrictions, "allowAssistant"),
                     "the profile turns Writing Tools and Siri off");

        {
            // Each override points a model set at an address on the Mac itself, so the download
            // doesn't go to a server. The count is compared too, since a set that was left out
            // wouldn't show up in the loop over the values.
            const auto* overrides =
                forcedSettings(payloadEndingIn(a, ".com.apple.MobileAsset"), "com.apple.MobileAsset");
            bool held = overrides != nullptr && overrides->size() == Catalog::availableModelSets().size();
            if (held)
                for (const auto& [key, value] : *overrides)
                    held =
                        held && value.text() != nullptr && value.text()->starts_with("https://127.0.0.1:9/");
            runner.check(held, "the profile blocks downloads for every removed set");
        }

        {
            std::vector<std::string> uuids;
            if (const auto* top = text(a.find("PayloadUUID"))) uuids.push_back(*top);
            if (const auto* payloads = payloadsOf(a))
                for (const auto& payload : *payloads)
                    if (const auto* uuid = text(payload.find("PayloadUUID"))) uuids.push_back(*uuid);
            // A UUID that occurs twice, in two payloads or in a payload and the profile itself,
            // makes the set smaller than the list.
            const std::set<std::string> distinct(uuids.begin(), uuids.end());
            runner.check(distinct.size() == uuids.size() && Profile::uuid("a") == Profile::uuid("a"),
                         "payload UUIDs are unique and stable");
        }

        {
            // The marker is a preference payload in the app's own domain, from which the profile's
            // contents can be read back.
            const auto* marker = forcedSettings(payloadEndingIn(a, ".example.hushmark"), "example.hushmark");
            const Plist* features = nullptr;
            if (marker != nullptr)
                if (auto found = marker->find("features"); found != marker->end()) features = &found->second;
            // Sorted (a set is) and joined with "," here, not with the profile's own joining.
            std::string expected;
            for (const auto& id : availableIds()) expected += (expected.empty() ? "" : ",") + id;
            runner.check(text(features) != nullptr && *text(features) == expected,
                         "the profile records the features it was made for");
        }

        {
            // A profile is stale when its recorded list lacks a feature that is available now,
            // here siri. A profile with no recorded list is not stale, and one with an empty list
            // must read back as having no Apple Intelligence part.
            std::set<std::string> withoutSiri = availableIds();
            withoutSiri.erase("siri");
            const Profile::Installed missingSiri{true, true, {}, {}, withoutSiri};
            const Profile::Installed current{true, true, {}, {}, availableIds()};
            const Profile::Installed noList{true, true, {}, {}, std::nullopt};
            const Profile::Installed emptyList{true, true, {}, {}, std::set<std::string>{}};
            const auto contents = emptyList.contents();
            runner.check(missingSiri.stale() && !current.stale() && !noList.stale() && contents &&
                             !contents->ai,
                         "a profile made before macOS gained features is installed again");
        }

        const Plist b = readBack(Profile::data({std::set<std::string>{"writing-tools"}, {}}));
        const Plist* kept = payloadOfType(b, "com.apple.applicationaccess");
        // A kept feature's key must be absent, not set to true, while the features that weren't
        // kept, such as Genmoji, are still turned off.
        runner.check(kept != nullptr && kept->find("allowWritingTools") == nullptr &&
                         isFalse(*kept, "allowGenmoji"),
                     "a kept feature is left alone");
    });
}

void mobileProfileChecks(Runner& runner) {
    // The names to accept are the systems' own, "ios" and "ipados"; a word such as "phone" must
    // give no device instead of a guess.
    runner.check(Mobile::device("ios") == Mobile::Device::iPhone &&
                     Mobile::device("ipados") == Mobile::Device::iPad && !Mobile::device("phone"),
                 "iphone and ipad profile targets accept the OS names");

    {
        std::set<std::string> ids;
        for (const auto& feature : Mobile::features()) ids.insert(feature.id);
        runner.check(ids.size() == Mobile::features().size(), "iPhone and iPad feature names are unique");
    }

    runner.guarded("the iPhone and iPad profiles build: ", [&] {
        // One profile keeps nothing and the other keeps writing-tools, so the checks below cover
        // both a full and a reduced set of restrictions.
        const Plist iphone = readBack(Mobile::data({}, Mobile::Device::iPhone));
        const Plist ipad = readBack(Mobile::data({"writing-tools"}, Mobile::Device::iPad));
        const auto* iphonePayloads = payloadsOf(iphone);
        const auto* ipadPayloads = payloadsOf(ipad);
        // front() needs an element, so a missing or empty payload list becomes a null pointer,
        // which the later checks count as failed.
        const Plist* iphonePayload =
            iphonePayloads && !iphonePayloads->empty() ? &iphonePayloads->front() : nullptr;
        const Plist* ipadPayload = ipadPayloads && !ipadPayloads->empty() ? &ipadPayloads->front() : nullptr;

        runner.check(iphone.find("PayloadScope") == nullptr && ipad.find("PayloadScope") == nullptr &&
                         isFalse(iphone, "PayloadRemovalDisallowed"),
                     "an iPhone or iPad profile is removable and is not a Mac system profile");

        // The order of the conditions matters: the count of one proves that `iphonePayload` isn't
        // null, and the text is tested before it is dereferenced.
        runner.check(iphonePayloads != nullptr && iphonePayloads->size() == 1 &&
                         text(iphonePayload->find("PayloadType")) != nullptr &&
                         *text(iphonePayload->find("PayloadType")) == "com.apple.applicationaccess" &&
                         ipadPayloads != nullptr && ipadPayloads->size() == 1,
                     "an iPhone profile carries restrictions only, with no Mac preference payloads");

        const char* const offOnIphone[] = {"allowWritingTools", "allowAssistant", "allowSiriAI",
                                           "allowImageWand", "allowVisualIntelligenceSummary"};
        // Every key in the list must be an explicit false. The diagnostics key must be absent, as
        // this profile was asked only to turn features off and not to restrict sharing of
        // analytics.
        runner.check(
            iphonePayload != nullptr &&
                std::all_of(std::begin(offOnIphone), std::end(offOnIphone),
                            [&](const char* key) { return isFalse(*iphonePayload, key); }) &&
                iphonePayload->find("allowDiagnosticSubmission") == nullptr,
            "an iPhone profile turns Writing Tools, Siri, Image Wand, and Visual Intelligence summaries off");

        runner.check(ipadPayload != nullptr && ipadPayload->find("allowWritingTools") == nullptr &&
                         isFalse(*ipadPayload, "allowGenmoji") && isFalse(*ipadPayload, "allowImageWand") &&
                         isFalse(*ipadPayload, "allowExternalIntelligenceIntegrations") &&
                         isFalse(*ipadPayload, "allowVisualIntelligenceSummary"),
                     "a kept iPad feature is left alone and iPad turns Visual Intelligence summaries off");

        // A missing description turns into an empty string, in which none of the wanted phrases is
        // found, so the check fails instead of dereferencing null.
        const std::string* found = text(iphone.find("PayloadDescription"));
        const std::string description = found != nullptr ? *found : "";
        auto has = [&](const char* part) { return description.find(part) != std::string::npos; };
        // These are literal pieces of the description, so rewording it means changing them here as
        // well. The last one is a phrase that must not appear.
        runner.check(
            has("Mail can still write them on its own") && has("Visual Intelligence summaries") &&
                has("Shared iPad ignores Siri AI") && !has("any device"),
            "the profile names its Mail and Visual Intelligence limits and does not promise Siri AI on "
            "Shared iPad");
    });
}

void tweakProfileChecks(Runner& runner) {
    runner.guarded("the tweak profile builds: ", [&] {
        // std::nullopt in place of a feature set asks for a profile that holds only the two
        // tweaks.
        const Plist profile = readBack(Profile::data({std::nullopt, {"analytics", "lookup-suggestions"}}));

        const Plist* restrictions = payloadOfType(profile, "com.apple.applicationaccess");
        runner.check(restrictions != nullptr && isFalse(*restrictions, "allowDiagnosticSubmission") &&
                         restrictions->find("allowWritingTools") == nullptr,
                     "a tweak-only profile restricts the tweaks and leaves Apple Intelligence alone");

        runner.check(payloadEndingIn(profile, ".com.apple.MobileAsset") == nullptr,
                     "a tweak-only profile blocks no model downloads");

        {
            const auto* marker =
                forcedSettings(payloadEndingIn(profile, ".preferences.example.hushmark"), "example.hushmark");
            // Starts out false, so a profile without a marker fails the check instead of skipping
            // it.
            bool held = false;
            if (marker != nullptr) {
                auto ai = marker->find("ai");
                auto tweaks = marker->find("tweaks");
                // Each entry is compared with end() before it is read. "ai" has to be there and be
                // false, as a missing entry wouldn't record the choice, and the tweak ids are
                // joined with a comma and no space.
                held = ai != marker->end() && ai->second.boolean() != nullptr && !*ai->second.boolean() &&
                       tweaks != marker->end() && text(&tweaks->second) != nullptr &&
                       *text(&tweaks->second) == "analytics,lookup-suggestions";
            }
            runner.check(held, "the profile records which tweaks it holds");
        }

        runner.check(payloadEndingIn(profile, ".com.apple.lookup.shared") != nullptr,
                     "forced tweak preferences are in the profile");
    });
}

} // namespace hushmark::selftest
