/*
 * Builds the configuration profile as property-list text and reads back the marker an installed
 * one carries. data() collects switched-off restrictions and forced preferences per domain, adds
 * the marker as one more domain, and wraps them in payloads. installed() reads that marker through
 * Prefs and contents() turns it back into what data() was given, so key names and comma-joined
 * lists must match on both sides.
 */
#include "core/Profile.hpp"

#include "core/Catalog.hpp"
#include "core/Failure.hpp"
#include "core/Prefs.hpp"
#include "core/Tweaks.hpp"
#include "platform/Crypto.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

namespace hushmark::Profile {

namespace {

using platform::Plist;

const std::string markerDomain = "example.hushmark";
const std::string blockedDownloads = "https://127.0.0.1:9/hushmark-blocked/";

// The UUID follows from the identifier, so building again gives the same payload the same UUID.
Plist::Dictionary payload(const std::string& type, const std::string& suffix, const std::string& name) {
    const std::string identifier = "example.hushmark." + suffix;
    return {{"PayloadType", type},
            {"PayloadVersion", 1},
            {"PayloadIdentifier", identifier},
            {"PayloadUUID", uuid(identifier)},
            {"PayloadDisplayName", name}};
}

Plist::Dictionary preferencesPayload(const std::string& domain, Plist::Dictionary settings) {
    auto result =
        payload("com.apple.ManagedClient.preferences", "preferences." + domain, "Forced settings: " + domain);
    Plist::Dictionary forced{{"mcx_preference_settings", std::move(settings)}};
    result["PayloadContent"] =
        Plist::Dictionary{{domain, Plist::Dictionary{{"Forced", Plist::Array{forced}}}}};
    return result;
}

// Reads back what joined() wrote. An absent or non-text value gives an empty set, and empty pieces
// are dropped, so "a,,b" gives a and b.
std::set<std::string> listReading(const std::optional<Plist>& value) {
    std::set<std::string> ids;
    if (!value || value->text() == nullptr) return ids;
    for (auto& piece : platform::split(*value->text(), ','))
        if (!piece.empty()) ids.insert(std::move(piece));
    return ids;
}

} // namespace

// An id must hold no comma, or listReading() would split it in two.
std::string joined(const std::set<std::string>& ids) {
    std::string text;
    for (const auto& id : ids) text += (text.empty() ? "" : ",") + id;
    return text;
}

// With a and b recorded, a newly available c makes the profile stale, but losing b does not.
// Without a recorded list there is nothing to compare, so it isn't stale.
bool Installed::stale() const {
    if (!on || !features) return false;
    const auto available = Catalog::availableFeatures();
    return std::any_of(available.begin(), available.end(),
                       [&](const Feature& feature) { return features->count(feature.id) == 0; });
}

// Without its ai part, a stale profile differs from any contents that turn Apple Intelligence off,
// so install() keeps waiting until the new profile replaces it.
std::optional<Contents> Installed::contents() const {
    if (!on) return std::nullopt;
    return Contents{ai && !stale() ? std::optional(kept) : std::nullopt, tweaks};
}

std::string uuid(const std::string& identifier) {
    auto digest = platform::sha1(identifier);
    if (!digest) throw Failure("SHA-1 is unavailable, so the profile's identifiers can't be made");
    auto& bytes = *digest;
    // The high four bits become version 5: 0xAB turns into 0x5B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x50);
    // The top two bits become the variant, binary 10: 0xFF turns into 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    // 32 hex digits, 4 hyphens and the closing null; the digest's last 4 bytes go unused.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

std::string data(const Contents& contents) {
    Plist::Dictionary restrictions = payload("com.apple.applicationaccess", "restrictions", "Restrictions");
    std::map<std::string, Plist::Dictionary> forced; // domain -> key -> value, domains in ascending order

    if (contents.ai) {
        const auto& kept = *contents.ai;
        for (const auto& feature : Catalog::availableFeatures()) {
            if (kept.count(feature.id) != 0) continue;
            for (const auto& key : feature.restrictions) restrictions[key] = false;
            for (const auto& preference : feature.preferences)
                forced[preference.domain][preference.key] = preference.off;
        }
        for (const auto& name : Catalog::setsToRemove(kept))
            if (auto set = Catalog::modelSet(name))
                forced["com.apple.MobileAsset"]["DownloadServerBaseURLOverride-" + set->assetType] =
                    blockedDownloads;
    }

    // What a tweak's change puts in the profile: local changes put nothing there.
    struct Add {
        Plist::Dictionary& restrictions;
        std::map<std::string, Plist::Dictionary>& forced;
        void operator()(const change::Restriction& c) const { restrictions[c.key] = false; }
        void operator()(const change::Forced& c) const { forced[c.domain][c.key] = c.value.plist(); }
        // std::visit needs an overload for every alternative, so a new kind of change won't
        // compile until it is handled here.
        void operator()(const change::Pref&) const {}
        void operator()(const change::Service&) const {}
        void operator()(const change::DockRemove&) const {}
        void operator()(const change::MusicLaunches&) const {}
        void operator()(const change::ShowLibrary&) const {}
    };
    // An id that matches no tweak adds no setting, though the marker still lists it. Running after
    // the features, a tweak overwrites their value for the same domain and key.
    for (const auto& tweak : Tweaks::all()) {
        if (contents.tweaks.count(tweak.id) == 0) continue;
        for (const auto& change : tweak.changes) std::visit(Add{restrictions, forced}, change);
    }

    std::set<std::string> available;
    for (const auto& feature : Catalog::availableFeatures()) available.insert(feature.id);
    // "kept" is the same empty list when Apple Intelligence is left alone and when no feature is
    // kept, so "ai" tells the two apart. "features" is what stale() compares later.
    forced[markerDomain] = Plist::Dictionary{{"installed", true},
                                             {"ai", contents.ai.has_value()},
                                             {"tweaks", joined(contents.tweaks)},
                                             {"kept", joined(contents.ai.value_or(std::set<std::string>{}))},
                                             {"features", joined(available)}};

    Plist::Array payloads;
    // The dictionary already holds its Payload keys, so being non-empty proves nothing; without an
    // "allow" key the payload is left out.
    if (std::any_of(restrictions.begin(), restrictions.end(),
                    [](const auto& entry) { return entry.first.starts_with("allow"); }))
        payloads.push_back(std::move(restrictions));
    for (auto& [domain, settings] : forced)
        payloads.emplace_back(preferencesPayload(domain, std::move(settings)));

    const Plist root = Plist::Dictionary{
        {"PayloadType", "Configuration"},
        {"PayloadVersion", 1},
        {"PayloadIdentifier", markerDomain},
        {"PayloadUUID", uuid(markerDomain)},
        {"PayloadDisplayName", "Hushmark"},
        {"PayloadDescription",
         "Turns off Apple Intelligence and the settings chosen in Hushmark, and stops removed "
         "models downloading again. Remove this profile to undo."},
        {"PayloadOrganization", "Hushmark"},
        {"PayloadScope", "System"},
        {"PayloadRemovalDisallowed", false},
        {"PayloadContent", std::move(payloads)},
    };
    auto bytes = root.serialize(Plist::Format::xml);
    if (!bytes) throw Failure("the profile couldn't be written as a property list");
    return *bytes;
}

Installed installed() {
    // A value merely set in the domain doesn't count as an installed profile: it has to be forced.
    if (!Prefs::isForced(markerDomain, "installed")) return {};
    Installed marker;
    marker.on = true;
    const auto ai = Prefs::read(markerDomain, "ai", false);
    // A marker without a Boolean here counts as turning Apple Intelligence off.
    marker.ai = ai && ai->boolean() != nullptr ? *ai->boolean() : true;
    // Stays absent when the marker has no list, which is never stale; an empty list is stale once
    // any feature is available.
    if (auto features = Prefs::read(markerDomain, "features", false)) marker.features = listReading(features);
    marker.kept = listReading(Prefs::read(markerDomain, "kept", false));
    marker.tweaks = listReading(Prefs::read(markerDomain, "tweaks", false));
    return marker;
}

std::filesystem::path file() {
    return platform::home() / "Downloads" / "Hushmark.mobileconfig";
}

} // namespace hushmark::Profile
