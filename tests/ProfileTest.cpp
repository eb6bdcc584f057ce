#include "core/Profile.hpp"

#include "Run.hpp"
#include "core/Catalog.hpp"
#include "core/Mobile.hpp"
#include "core/Prefs.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace hushmark;
using platform::Plist;
using Names = std::vector<std::string>;

namespace {

Plist parsed(const std::string& bytes) {
    auto value = Plist::parse(bytes);
    EXPECT_TRUE(value && value->dictionary());
    return value.value_or(Plist());
}

Names identifiers(const Plist& profile) {
    Names result;
    for (const auto& payload : *profile.find("PayloadContent")->array())
        result.push_back(*payload.find("PayloadIdentifier")->text());
    return result;
}

const Plist& settingsOf(const Plist& payload, const std::string& domain) {
    return *payload.find("PayloadContent")
                ->find(domain)
                ->find("Forced")
                ->array()
                ->front()
                .find("mcx_preference_settings");
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { platform::useMac(mac.root()); }
    void TearDown() override { platform::useMac(std::nullopt); }

    testing_support::Outcome macsim(const std::vector<std::string>& arguments) const {
        std::vector<std::string> all{arguments.front(), mac.root().string()};
        all.insert(all.end(), arguments.begin() + 1, arguments.end());
        return testing_support::run(testing_support::macsim(), all);
    }
    void install(const std::string& bytes, const std::string& name = "Hushmark.mobileconfig") {
        const fs::path file = folder.path() / name;
        ASSERT_EQ(platform::writeFileAtomically(file, bytes), "");
        ASSERT_EQ(macsim({"download", file.string()}).status, 0);
        auto approved = macsim({"approve"});
        ASSERT_EQ(approved.status, 0) << approved.err;
    }

    testing_support::SimulatedMac mac;
    testing_support::TempFolder folder{"profiles"};
};

// A profile of another maker that forces the given keys of one domain.
std::string foreignProfile(const std::string& identifier, const std::string& domain,
                           Plist::Dictionary settings) {
    Plist::Dictionary forced{{"mcx_preference_settings", std::move(settings)}};
    Plist::Dictionary payload{
        {"PayloadType", "com.apple.ManagedClient.preferences"},
        {"PayloadIdentifier", identifier + ".prefs"},
        {"PayloadUUID", Profile::uuid(identifier + ".prefs")},
        {"PayloadVersion", 1},
        {"PayloadContent", Plist::Dictionary{{domain, Plist::Dictionary{{"Forced", Plist::Array{forced}}}}}},
    };
    Plist::Array payloads;
    payloads.emplace_back(std::move(payload));
    return *Plist(Plist::Dictionary{{"PayloadType", "Configuration"},
                                    {"PayloadIdentifier", identifier},
                                    {"PayloadUUID", Profile::uuid(identifier)},
                                    {"PayloadVersion", 1},
                                    {"PayloadContent", std::move(payloads)}})
                .serialize(Plist::Format::xml);
}

} // namespace

TEST(ProfileUUID, IsStableVersionFive) {
    EXPECT_EQ(Profile::uuid("abc"), "A9993E36-4706-516A-BA3E-25717850C26C");
    for (const char* id : {"example.hushmark", "example.hushmark.restrictions", "", "a"}) {
        const std::string uuid = Profile::uuid(id);
        EXPECT_EQ(uuid, Profile::uuid(id));
        ASSERT_EQ(uuid.size(), 36u);
        EXPECT_EQ(uuid[14], '5');
        EXPECT_NE(std::string("89AB").find(uuid[19]), std::string::npos) << uuid;
    }
}

TEST_F(ProfileTest, KeepNothingOnCurrentMacOS) {
    const Plist profile = parsed(Profile::data({std::set<std::string>{}, {}}));
    EXPECT_EQ(*profile.find("PayloadIdentifier"), Plist("example.hushmark"));
    EXPECT_EQ(*profile.find("PayloadUUID"), Plist(Profile::uuid("example.hushmark")));
    EXPECT_EQ(*profile.find("PayloadScope"), Plist("System"));
    EXPECT_EQ(*profile.find("PayloadRemovalDisallowed"), Plist(false));
    EXPECT_EQ(profile.dictionary()->size(), 10u);
    EXPECT_EQ(identifiers(profile),
              (Names{"example.hushmark.restrictions", "example.hushmark.preferences..GlobalPreferences",
                     "example.hushmark.preferences.com.apple.MobileAsset",
                     "example.hushmark.preferences.com.apple.MobileSMS",
                     "example.hushmark.preferences.com.apple.Siri",
                     "example.hushmark.preferences.com.apple.assistant.support",
                     "example.hushmark.preferences.com.apple.spatialphotosrelive",
                     "example.hushmark.preferences.example.hushmark",
                     "example.hushmark.preferences.group.com.apple.mail",
                     "example.hushmark.preferences.group.com.apple.usernoted"}));

    const auto& payloads = *profile.find("PayloadContent")->array();
    for (const auto& payload : payloads) {
        EXPECT_EQ(*payload.find("PayloadUUID"),
                  Plist(Profile::uuid(*payload.find("PayloadIdentifier")->text())));
        EXPECT_EQ(*payload.find("PayloadVersion"), Plist(1));
    }
    const Plist& restrictions = payloads[0];
    for (const auto& feature : Catalog::availableFeatures())
        for (const auto& key : feature.restrictions) EXPECT_EQ(*restrictions.find(key), Plist(false)) << key;
    EXPECT_EQ(*payloads[1].find("PayloadDisplayName"), Plist("Forced settings: .GlobalPreferences"));
    EXPECT_TRUE(payloads[1].find("PayloadContent")->dictionary());

    const Plist& overrides = settingsOf(payloads[2], "com.apple.MobileAsset");
    EXPECT_EQ(overrides.dictionary()->size(), 5u);
    for (const auto& set : Catalog::modelSets())
        EXPECT_EQ(*overrides.find("DownloadServerBaseURLOverride-" + set.assetType),
                  Plist("https://127.0.0.1:9/hushmark-blocked/"))
            << set.assetType;
    EXPECT_EQ(*settingsOf(payloads[6], "com.apple.spatialphotosrelive").find("LocallyDisabled"), Plist(true));

    const Plist& marker = settingsOf(payloads[7], "example.hushmark");
    std::set<std::string> ids;
    for (const auto& feature : Catalog::availableFeatures()) ids.insert(feature.id);
    EXPECT_EQ(marker, Plist(Plist::Dictionary{{"installed", true},
                                              {"ai", true},
                                              {"tweaks", ""},
                                              {"kept", ""},
                                              {"features", Profile::joined(ids)}}));
}

TEST_F(ProfileTest, KeptFeaturesTweaksAndCollisions) {
    std::set<std::string> everything;
    for (const auto& feature : Catalog::availableFeatures()) everything.insert(feature.id);
    const Plist allKept = parsed(Profile::data({everything, {}}));
    EXPECT_EQ(identifiers(allKept), (Names{"example.hushmark.preferences.example.hushmark"}));
    EXPECT_EQ(*settingsOf(allKept.find("PayloadContent")->array()->front(), "example.hushmark").find("ai"),
              Plist(true));

    const Plist nothing = parsed(Profile::data({std::nullopt, {}}));
    const Plist& marker = settingsOf(nothing.find("PayloadContent")->array()->front(), "example.hushmark");
    EXPECT_EQ(identifiers(nothing), (Names{"example.hushmark.preferences.example.hushmark"}));
    EXPECT_EQ(*marker.find("ai"), Plist(false));
    EXPECT_EQ(*marker.find("tweaks"), Plist(""));

    const Plist tweaks = parsed(Profile::data(
        {std::set<std::string>{"genmoji"}, {"lookup-suggestions", "analytics", "no-such-tweak"}}));
    EXPECT_EQ(*tweaks.find("PayloadContent")->array()->front().find("allowDiagnosticSubmission"),
              Plist(false));
    EXPECT_EQ(tweaks.find("PayloadContent")->array()->front().find("allowGenmoji"), nullptr);
    const auto& payloads = *tweaks.find("PayloadContent")->array();
    const Plist& overrides = settingsOf(payloads[2], "com.apple.MobileAsset");
    EXPECT_EQ(overrides.dictionary()->size(), 3u) << "genmoji keeps the foundation and image models";
    for (const auto& payload : payloads)
        if (*payload.find("PayloadIdentifier") == Plist("example.hushmark.preferences.example.hushmark")) {
            EXPECT_EQ(*settingsOf(payload, "example.hushmark").find("tweaks"),
                      Plist("analytics,lookup-suggestions,no-such-tweak"));
            EXPECT_EQ(*settingsOf(payload, "example.hushmark").find("kept"), Plist("genmoji"));
        }
}

TEST_F(ProfileTest, InstalledWithMacsimForcesEverythingUntilRemoved) {
    EXPECT_FALSE(Profile::installed().on);
    install(Profile::data({std::set<std::string>{}, {}}));

    for (const auto& feature : Catalog::availableFeatures()) {
        for (const auto& key : feature.restrictions)
            EXPECT_TRUE(Prefs::isForced("com.apple.applicationaccess", key)) << key;
        for (const auto& preference : feature.preferences) {
            EXPECT_TRUE(Prefs::isForced(preference.domain, preference.key)) << preference.key;
            EXPECT_TRUE(
                PlistValue(preference.off).matches(Prefs::read(preference.domain, preference.key, false)));
        }
    }
    auto marker = Profile::installed();
    EXPECT_TRUE(marker.on);
    EXPECT_TRUE(marker.ai);
    EXPECT_TRUE(marker.kept.empty());
    EXPECT_EQ(marker.features->size(), Catalog::availableFeatures().size());
    EXPECT_FALSE(marker.stale());
    EXPECT_EQ(marker.contents(), (Profile::Contents{std::set<std::string>{}, {}}));

    // Another maker's profile forces one of the same keys and outlives ours.
    install(foreignProfile("com.example.mdm", "com.apple.Siri", {{"StatusMenuVisible", false}}),
            "other.mobileconfig");
    ASSERT_EQ(macsim({"remove-profile"}).status, 0);
    EXPECT_FALSE(Profile::installed().on);
    EXPECT_FALSE(Profile::installed().contents());
    for (const auto& feature : Catalog::availableFeatures())
        for (const auto& key : feature.restrictions)
            EXPECT_FALSE(Prefs::isForced("com.apple.applicationaccess", key)) << key;
    EXPECT_TRUE(Prefs::isForced("com.apple.Siri", "StatusMenuVisible"));
    EXPECT_FALSE(Prefs::isForced("com.apple.Siri", "VoiceTriggerUserEnabled"));
    EXPECT_NE(macsim({"remove-profile"}).status, 0) << "nothing of ours is left to remove";
}

TEST_F(ProfileTest, AReinstalledProfileReplacesTheInstalledOne) {
    install(Profile::data({std::set<std::string>{}, {}}));
    install(Profile::data({std::nullopt, {"analytics"}}));
    auto marker = Profile::installed();
    EXPECT_FALSE(marker.ai);
    EXPECT_EQ(marker.tweaks, (std::set<std::string>{"analytics"}));
    EXPECT_FALSE(Prefs::isForced("com.apple.applicationaccess", "allowWritingTools"));
    EXPECT_TRUE(Prefs::isForced("com.apple.applicationaccess", "allowDiagnosticSubmission"));
}

TEST_F(ProfileTest, MarkerDefaults) {
    struct Case {
        Plist::Dictionary marker;
        bool ai;
        std::optional<std::set<std::string>> features;
        bool stale;
    };
    std::set<std::string> all;
    for (const auto& feature : Catalog::availableFeatures()) all.insert(feature.id);
    const Case table[] = {
        {{{"installed", true}}, true, std::nullopt, false},
        {{{"installed", true}, {"ai", "yes"}, {"features", 3}}, true, std::set<std::string>{}, true},
        {{{"installed", true}, {"ai", false}, {"features", Profile::joined(all)}, {"kept", "siri,,x y"}},
         false,
         all,
         false},
    };
    for (const auto& c : table) {
        install(foreignProfile("com.example.marker", "example.hushmark", c.marker), "marker.mobileconfig");
        auto marker = Profile::installed();
        EXPECT_TRUE(marker.on);
        EXPECT_EQ(marker.ai, c.ai);
        EXPECT_EQ(marker.features, c.features);
        EXPECT_EQ(marker.stale(), c.stale);
    }
    EXPECT_EQ(Profile::installed().kept, (std::set<std::string>{"siri", "x y"}));
}

TEST_F(ProfileTest, MacsimRefusesWhatIsNoProfile) {
    const fs::path bad = folder.path() / "bad.mobileconfig";
    for (const std::string& bytes :
         {std::string("not a plist"), *Plist(Plist::Array{1}).serialize(Plist::Format::xml),
          *Plist(Plist::Dictionary{{"PayloadType", "Configuration"}}).serialize(Plist::Format::xml)}) {
        ASSERT_EQ(platform::writeFileAtomically(bad, bytes), "");
        auto outcome = macsim({"download", bad.string()});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("is not a"), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(macsim({"approve"}).status, 1);
    EXPECT_TRUE(fs::is_empty(mac.root() / "Library" / "Managed Preferences"));
}

TEST(MobileProfile, IPhoneKeepingNothingAndIPadKeepingOne) {
    const Plist iphone = parsed(Mobile::data({}, Mobile::Device::iPhone));
    EXPECT_EQ(iphone.find("PayloadScope"), nullptr);
    EXPECT_EQ(*iphone.find("PayloadRemovalDisallowed"), Plist(false));
    EXPECT_EQ(*iphone.find("PayloadIdentifier"), Plist("example.hushmark.iphone"));
    const auto& payloads = *iphone.find("PayloadContent")->array();
    ASSERT_EQ(payloads.size(), 1u);
    size_t restrictions = 0;
    for (const auto& feature : Mobile::features())
        for (const auto& key : feature.restrictions) {
            EXPECT_EQ(*payloads[0].find(key), Plist(false)) << key;
            ++restrictions;
        }
    EXPECT_EQ(payloads[0].dictionary()->size(), 5 + restrictions);
    const std::string description = *iphone.find("PayloadDescription")->text();
    EXPECT_EQ(
        description,
        "Turns off Apple Intelligence on this iPhone. Remove the profile and the switches come back. iOS "
        "does "
        "not let a profile delete the model files. Siri applies without supervision. Siri AI and ChatGPT "
        "extensions apply without supervision, and Shared iPad ignores them. Writing Tools, Genmoji, Image "
        "Playground, Image Wand, Mail summaries and smart replies, Safari summaries, Notes transcription "
        "summaries, Visual Intelligence summaries apply on a supervised device. Shared iPad ignores those "
        "too. "
        "Mail summaries turn off the ones you start yourself. Mail can still write them on its own.");

    const std::string keepingMail =
        *parsed(Mobile::data({"mail"}, Mobile::Device::iPhone)).find("PayloadDescription")->text();
    EXPECT_EQ(
        keepingMail +
            " Mail summaries turn off the ones you start yourself. Mail can still write them on its own.",
        description);

    const Plist ipad = parsed(Mobile::data({"visual-intelligence"}, Mobile::Device::iPad));
    const Plist& payload = ipad.find("PayloadContent")->array()->front();
    EXPECT_EQ(payload.find("allowVisualIntelligenceSummary"), nullptr);
    EXPECT_EQ(*payload.find("allowWritingTools"), Plist(false));
    EXPECT_EQ(*ipad.find("PayloadIdentifier"), Plist("example.hushmark.ipad"));
    EXPECT_EQ(*payload.find("PayloadIdentifier"), Plist("example.hushmark.ipad.restrictions"));
    EXPECT_EQ(Mobile::data({}, Mobile::Device::iPad), Mobile::data({}, Mobile::Device::iPad));

    std::set<std::string> all;
    for (const auto& feature : Mobile::features()) all.insert(feature.id);
    EXPECT_EQ(parsed(Mobile::data(all, Mobile::Device::iPhone))
                  .find("PayloadContent")
                  ->array()
                  ->front()
                  .dictionary()
                  ->size(),
              5u);
}

TEST(MobileProfile, DeviceWords) {
    for (const char* word : {"iphone", "IOS", "iPhone", "iOs"})
        EXPECT_EQ(Mobile::device(word), Mobile::Device::iPhone);
    for (const char* word : {"ipad", "IPADOS", "iPadOS"})
        EXPECT_EQ(Mobile::device(word), Mobile::Device::iPad);
    for (const char* word : {"", "phone", "ipados ", "android"}) EXPECT_FALSE(Mobile::device(word)) << word;
}
