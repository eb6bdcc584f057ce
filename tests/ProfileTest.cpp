/*
 * Checks the configuration profiles the program builds, first as parsed plists and then by their
 * effect once the macsim tool has installed them in a simulated Mac. `Profile::data` turns the
 * kept features and chosen tweaks into bytes; `install` hands these to macsim, which downloads and
 * then approves them, in that order. The effect is read back through `Prefs::isForced` and through
 * the marker that `Profile::installed` finds among the forced settings. The tests for iPhone and
 * iPad profiles look at the built plist and the wording, with nothing installed.
 */
#include "core/Profile.hpp"

#include "Lookup.hpp"
#include "Run.hpp"
#include "core/Catalog.hpp"
#include "core/Mobile.hpp"
#include "core/Prefs.hpp"
#include "core/ProfileStep.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace hushmark;
using platform::Plist;
using Names = std::vector<std::string>;
using testing_support::arrayOf;
using testing_support::at;
using testing_support::textOf;

namespace {

// Bytes that don't parse are reported and become an empty Plist, so the test goes on to fail at
// its own lookups instead of dereferencing nothing.
Plist parsed(const std::string& bytes) {
    auto value = Plist::parse(bytes);
    EXPECT_TRUE(value && value->dictionary());
    return value.value_or(Plist());
}

// Keeps the order of the payloads, so comparing with a list of names checks their order as well.
Names identifiers(const Plist& profile) {
    Names result;
    for (const auto& payload : arrayOf(at(profile, "PayloadContent")))
        result.push_back(textOf(at(payload, "PayloadIdentifier")));
    return result;
}

// The reference points into `profile`, so callers keep the parsed profile in a variable for as
// long as they use the payload.
const Plist& payloadsAt(const Plist& profile, size_t index) {
    return at(at(profile, "PayloadContent"), index);
}

// Follows the nesting of a managed preferences payload: content, domain, "Forced", first entry,
// settings. Further entries under "Forced" aren't looked at.
const Plist& settingsOf(const Plist& payload, const std::string& domain) {
    return at(at(at(at(at(payload, "PayloadContent"), domain), "Forced"), 0), "mcx_preference_settings");
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { platform::useMac(mac.root()); }
    void TearDown() override { platform::useMac(std::nullopt); }

    // Puts the simulated Mac's root right after the command: {"download", file} runs as download,
    // root, file. The list must hold at least the command, since `front` needs an element.
    testing_support::Outcome macsim(const std::vector<std::string>& arguments) const {
        std::vector<std::string> all{arguments.front(), mac.root().string()};
        all.insert(all.end(), arguments.begin() + 1, arguments.end());
        return testing_support::run(testing_support::macsim(), all);
    }
    // Approval acts on what was downloaded before it, so the two commands can't change places. A
    // failed ASSERT leaves this function but not the calling test.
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
    // The same nesting that `settingsOf` takes apart, built from the inside out.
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
    // Both UUIDs are derived from the identifier, so two profiles built with the same identifier
    // differ in their settings alone.
    return *Plist(Plist::Dictionary{{"PayloadType", "Configuration"},
                                    {"PayloadIdentifier", identifier},
                                    {"PayloadUUID", Profile::uuid(identifier)},
                                    {"PayloadVersion", 1},
                                    {"PayloadContent", std::move(payloads)}})
                .serialize(Plist::Format::xml);
}

} // namespace

TEST(ProfileUUID, IsStableVersionFive) {
    // These are the first 16 bytes of the SHA-1 of "abc" with no namespace put in front. The
    // digest has 816A in the third group, where the version replaces the 8 with a 5. BA in the
    // fourth group already starts with the variant bits 10 and stays.
    EXPECT_EQ(Profile::uuid("abc"), "A9993E36-4706-516A-BA3E-25717850C26C");
    for (const char* id : {"example.hushmark", "example.hushmark.restrictions", "", "a"}) {
        const std::string uuid = Profile::uuid(id);
        EXPECT_EQ(uuid, Profile::uuid(id));
        ASSERT_EQ(uuid.size(), 36u);
        // Index 14 is the first digit of the third group: 8 digits, a dash, 4 digits and a dash
        // come before it.
        EXPECT_EQ(uuid[14], '5');
        // Index 19 opens the fourth group. Its top two bits must be 10, which leaves the digits 8,
        // 9, A and B.
        EXPECT_NE(std::string("89AB").find(uuid[19]), std::string::npos) << uuid;
    }
}

TEST_F(ProfileTest, KeepNothingOnCurrentMacOS) {
    // The empty set has to be spelled out. A bare {} would make the optional empty, which means
    // leaving Apple Intelligence alone and not keeping none of its features.
    const Plist profile = parsed(Profile::data({std::set<std::string>{}, {}}));
    EXPECT_EQ(at(profile, "PayloadIdentifier"), Plist("example.hushmark"));
    EXPECT_EQ(at(profile, "PayloadUUID"), Plist(Profile::uuid("example.hushmark")));
    EXPECT_EQ(at(profile, "PayloadScope"), Plist("System"));
    EXPECT_EQ(at(profile, "PayloadRemovalDisallowed"), Plist(false));
    ASSERT_TRUE(profile.dictionary());
    // The count catches a top-level key that is added without a check of its own here.
    EXPECT_EQ(profile.dictionary()->size(), 10u);
    // Restrictions come first, then one payload for each domain in byte order, where capitals sort
    // before small letters: Siri comes before assistant. The numeric indexes further down rely on
    // this order. The double dot is the separator followed by the domain's own leading dot.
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

    for (const auto& payload : arrayOf(at(profile, "PayloadContent"))) {
        // Deriving the UUID from the identifier keeps it the same from one build of the profile to
        // the next.
        EXPECT_EQ(at(payload, "PayloadUUID"), Plist(Profile::uuid(textOf(at(payload, "PayloadIdentifier")))));
        EXPECT_EQ(at(payload, "PayloadVersion"), Plist(1));
    }
    const Plist& restrictions = payloadsAt(profile, 0);
    // A feature is turned off by an explicit false; a missing key would leave it allowed.
    for (const auto& feature : Catalog::availableFeatures())
        for (const auto& key : feature.restrictions) EXPECT_EQ(at(restrictions, key), Plist(false)) << key;
    EXPECT_EQ(at(payloadsAt(profile, 1), "PayloadDisplayName"), Plist("Forced settings: .GlobalPreferences"));
    EXPECT_TRUE(at(payloadsAt(profile, 1), "PayloadContent").dictionary());

    const Plist& overrides = settingsOf(payloadsAt(profile, 2), "com.apple.MobileAsset");
    ASSERT_TRUE(overrides.dictionary());
    // Together with the loop below, the count shows that nothing but the download overrides is
    // forced in this domain.
    EXPECT_EQ(overrides.dictionary()->size(), 5u);
    // The override points at the Mac's own loopback address, so a request for these models doesn't
    // go out to a download server.
    for (const auto& set : Catalog::modelSets())
        EXPECT_EQ(at(overrides, "DownloadServerBaseURLOverride-" + set.assetType),
                  Plist("https://127.0.0.1:9/hushmark-blocked/"))
            << set.assetType;
    EXPECT_EQ(at(settingsOf(payloadsAt(profile, 6), "com.apple.spatialphotosrelive"), "LocallyDisabled"),
              Plist(true));

    // The marker is an ordinary forced domain of the program's own, and it is how an installed
    // profile can later tell what it was built from.
    const Plist& marker = settingsOf(payloadsAt(profile, 7), "example.hushmark");
    // Sorted and joined with "," here, not with the function under test.
    std::set<std::string> ids;
    for (const auto& feature : Catalog::availableFeatures()) ids.insert(feature.id);
    std::string features;
    for (const auto& id : ids) features += (features.empty() ? "" : ",") + id;
    // Commas on both sides show that siri stands in the middle of the list, so the comparison
    // below is made against a real joined list and not an empty or single entry.
    EXPECT_NE(features.find(",siri,"), std::string::npos);
    // Compares the whole dictionary: "tweaks" and "kept" must be there even when they are empty.
    EXPECT_EQ(marker,
              Plist(Plist::Dictionary{
                  {"installed", true}, {"ai", true}, {"tweaks", ""}, {"kept", ""}, {"features", features}}));
}

TEST_F(ProfileTest, KeptFeaturesTweaksAndCollisions) {
    std::set<std::string> everything;
    for (const auto& feature : Catalog::availableFeatures()) everything.insert(feature.id);
    // With every feature kept there is nothing left to force, yet the marker is still written and
    // says ai is true.
    const Plist allKept = parsed(Profile::data({everything, {}}));
    EXPECT_EQ(identifiers(allKept), (Names{"example.hushmark.preferences.example.hushmark"}));
    EXPECT_EQ(at(settingsOf(payloadsAt(allKept, 0), "example.hushmark"), "ai"), Plist(true));

    // Without a set of kept features the payload list is the same as above. The marker's "ai" is
    // what tells the two choices apart.
    const Plist nothing = parsed(Profile::data({std::nullopt, {}}));
    const Plist& marker = settingsOf(payloadsAt(nothing, 0), "example.hushmark");
    EXPECT_EQ(identifiers(nothing), (Names{"example.hushmark.preferences.example.hushmark"}));
    EXPECT_EQ(at(marker, "ai"), Plist(false));
    EXPECT_EQ(at(marker, "tweaks"), Plist(""));

    // The tweaks are given out of order and one of them is unknown. The marker has to list them
    // sorted and keep the unknown one.
    const Plist tweaks = parsed(Profile::data(
        {std::set<std::string>{"genmoji"}, {"lookup-suggestions", "analytics", "no-such-tweak"}}));
    // A tweak's restriction shares the payload with those of the features, so there is still a
    // single restrictions payload at index 0.
    EXPECT_EQ(at(payloadsAt(tweaks, 0), "allowDiagnosticSubmission"), Plist(false));
    // A kept feature's key is left out, not set to true, so the profile says nothing about it.
    EXPECT_EQ(payloadsAt(tweaks, 0).find("allowGenmoji"), nullptr);
    // Five overrides are forced when nothing is kept. Keeping genmoji frees the two model sets it
    // needs, which leaves three.
    const Plist& overrides = settingsOf(payloadsAt(tweaks, 2), "com.apple.MobileAsset");
    ASSERT_TRUE(overrides.dictionary());
    EXPECT_EQ(overrides.dictionary()->size(), 3u) << "genmoji keeps the foundation and image models";
    // Counting by identifier shows that the marker isn't written twice, wherever it stands in the
    // list.
    size_t markers = 0;
    for (const auto& payload : arrayOf(at(tweaks, "PayloadContent")))
        if (at(payload, "PayloadIdentifier") == Plist("example.hushmark.preferences.example.hushmark")) {
            ++markers;
            EXPECT_EQ(at(settingsOf(payload, "example.hushmark"), "tweaks"),
                      Plist("analytics,lookup-suggestions,no-such-tweak"));
            EXPECT_EQ(at(settingsOf(payload, "example.hushmark"), "kept"), Plist("genmoji"));
        }
    EXPECT_EQ(markers, 1u);
}

TEST_F(ProfileTest, InstalledWithMacsimForcesEverythingUntilRemoved) {
    EXPECT_FALSE(Profile::installed().on);
    install(Profile::data({std::set<std::string>{}, {}}));

    for (const auto& feature : Catalog::availableFeatures()) {
        for (const auto& key : feature.restrictions)
            EXPECT_TRUE(Prefs::isForced("com.apple.applicationaccess", key)) << key;
        // A preference counts as turned off when its forced value matches `off`, which need not be
        // false: the spatial photos setting checked earlier is forced to true.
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
    // Reading the marker back gives the very choices that went into `Profile::data`, so a profile
    // can be rebuilt from what is installed.
    EXPECT_EQ(marker.contents(), (Profile::Contents{std::set<std::string>{}, {}}));

    // Another maker's profile forces one of the same keys and outlives ours.
    install(foreignProfile("com.example.mdm", "com.apple.Siri", {{"StatusMenuVisible", false}}),
            "other.mobileconfig");
    // Removal concerns the program's own profile; the other maker's stays installed.
    ASSERT_EQ(macsim({"remove-profile"}).status, 0);
    EXPECT_FALSE(Profile::installed().on);
    // With no profile installed there are no choices to report, as opposed to empty ones.
    EXPECT_FALSE(Profile::installed().contents());
    for (const auto& feature : Catalog::availableFeatures())
        for (const auto& key : feature.restrictions)
            EXPECT_FALSE(Prefs::isForced("com.apple.applicationaccess", key)) << key;
    // Both profiles forced keys in this domain. Their key stays and the one only ours had goes, so
    // removal can't simply delete the domain's file.
    EXPECT_TRUE(Prefs::isForced("com.apple.Siri", "StatusMenuVisible"));
    EXPECT_FALSE(Prefs::isForced("com.apple.Siri", "VoiceTriggerUserEnabled"));
    EXPECT_NE(macsim({"remove-profile"}).status, 0) << "nothing of ours is left to remove";
}

TEST_F(ProfileTest, AReinstalledProfileReplacesTheInstalledOne) {
    install(Profile::data({std::set<std::string>{}, {}}));
    // Both builds carry the same identifier, so the second takes the first one's place. Nothing is
    // merged: the Writing Tools restriction is gone because the new profile doesn't ask for it.
    install(Profile::data({std::nullopt, {"analytics"}}));
    auto marker = Profile::installed();
    EXPECT_FALSE(marker.ai);
    EXPECT_EQ(marker.tweaks, (std::set<std::string>{"analytics"}));
    EXPECT_FALSE(Prefs::isForced("com.apple.applicationaccess", "allowWritingTools"));
    EXPECT_TRUE(Prefs::isForced("com.apple.applicationaccess", "allowDiagnosticSubmission"));
}

// A profile of ours that only locks tweaks leaves Apple Intelligence on, and is still there to remove:
// the wait for its removal goes on until it is gone.
TEST_F(ProfileTest, TheRemovalWaitEndsOnlyOnceNoProfileOfOursIsInstalled) {
    install(Profile::data({std::nullopt, {"analytics"}}));
    ASSERT_TRUE(Profile::installed().on);
    // On but without ai is the state that matters here: a wait that watched `ai` would end before
    // anything was removed.
    ASSERT_FALSE(Profile::installed().ai);
    unsigned passes = 0;
    Profile::Approval approval;
    approval.pause = 0.01;
    // Stands in for the user. Rounds one and two change nothing, the third removes the profile,
    // and the wait must then end with the count at 3.
    approval.pass = [&](unsigned) {
        if (++passes == 3) {
            ASSERT_EQ(macsim({"remove-profile"}).status, 0);
        }
    };
    // A bound for the test: if the wait doesn't notice the removal, it is cancelled after ten
    // rounds instead of running on.
    approval.cancelled = [&] { return passes >= 10; };
    // Removal asks for proof that the lock is held, so the lock is taken first and lives until the
    // wait is over.
    const Profile::Lock lock;
    const auto outcome = Profile::remove(*lock.held(), approval);
    EXPECT_TRUE(outcome.done);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(passes, 3u) << "the readings before the removal didn't count it as gone";
}

TEST_F(ProfileTest, MarkerDefaults) {
    struct Case {
        Plist::Dictionary marker;
        bool ai;
        // No value means the marker had no feature list; an empty set means it had one that
        // couldn't be used.
        std::optional<std::set<std::string>> features;
        bool stale;
    };
    std::set<std::string> all;
    for (const auto& feature : Catalog::availableFeatures()) all.insert(feature.id);
    // Row one: a missing "ai" counts as true, and without a feature list nothing is called stale.
    // Row two: values of the wrong type give the default true and an empty list, which differs
    // from the catalog and is stale. Row three: an explicit false is honoured, and a list equal to
    // the catalog's isn't stale.
    const Case table[] = {
        {{{"installed", true}}, true, std::nullopt, false},
        {{{"installed", true}, {"ai", "yes"}, {"features", 3}}, true, std::set<std::string>{}, true},
        {{{"installed", true}, {"ai", false}, {"features", Profile::joined(all)}, {"kept", "siri,,x y"}},
         false,
         all,
         false},
    };
    for (const auto& c : table) {
        // The identifier is another maker's, yet `installed` reports it as on: it goes by the
        // marker's domain, not by who made the profile. Each round replaces the profile of the
        // round before.
        install(foreignProfile("com.example.marker", "example.hushmark", c.marker), "marker.mobileconfig");
        auto marker = Profile::installed();
        EXPECT_TRUE(marker.on);
        EXPECT_EQ(marker.ai, c.ai);
        EXPECT_EQ(marker.features, c.features);
        EXPECT_EQ(marker.stale(), c.stale);
    }
    // The last row is still installed. Its "siri,,x y" is split at commas alone: the empty piece
    // is dropped and the space stays inside "x y".
    EXPECT_EQ(Profile::installed().kept, (std::set<std::string>{"siri", "x y"}));
}

TEST_F(ProfileTest, MacsimRefusesWhatIsNoProfile) {
    const fs::path bad = folder.path() / "bad.mobileconfig";
    // Three stages of wrong: no plist at all, a plist that isn't a dictionary, and a dictionary
    // that has the type but lacks the rest of a profile.
    for (const std::string& bytes :
         {std::string("not a plist"), *Plist(Plist::Array{1}).serialize(Plist::Format::xml),
          *Plist(Plist::Dictionary{{"PayloadType", "Configuration"}}).serialize(Plist::Format::xml)}) {
        ASSERT_EQ(platform::writeFileAtomically(bad, bytes), "");
        auto outcome = macsim({"download", bad.string()});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find("is not a"), std::string::npos) << outcome.err;
    }
    // None of the refused downloads may be left waiting for approval.
    EXPECT_EQ(macsim({"approve"}).status, 1);
    // `is_empty` throws if the folder is missing, so this also needs the simulated Mac to have
    // created it.
    EXPECT_TRUE(fs::is_empty(mac.root() / "Library" / "Managed Preferences"));
}

TEST(MobileProfile, IPhoneKeepingNothingAndIPadKeepingOne) {
    const Plist iphone = parsed(Mobile::data({}, Mobile::Device::iPhone));
    // Unlike the Mac profile, which says "System", this one carries no scope.
    EXPECT_EQ(iphone.find("PayloadScope"), nullptr);
    EXPECT_EQ(at(iphone, "PayloadRemovalDisallowed"), Plist(false));
    EXPECT_EQ(at(iphone, "PayloadIdentifier"), Plist("example.hushmark.iphone"));
    ASSERT_EQ(arrayOf(at(iphone, "PayloadContent")).size(), 1u);
    const Plist& restrictions = payloadsAt(iphone, 0);
    size_t keys = 0;
    for (const auto& feature : Mobile::features())
        for (const auto& key : feature.restrictions) {
            EXPECT_EQ(at(restrictions, key), Plist(false)) << key;
            ++keys;
        }
    ASSERT_TRUE(restrictions.dictionary());
    // Five entries describe the payload itself and one more comes from each restriction. The sum
    // holds as long as no two features share a key, because `keys` would count such a key twice.
    EXPECT_EQ(restrictions.dictionary()->size(), 5 + keys);
    const std::string description = textOf(at(iphone, "PayloadDescription"));
    EXPECT_EQ(
        description,
        "Turns off Apple Intelligence on this iPhone. Remove the profile and the switches come back. iOS "
        "does not let a profile delete the model files. Siri and Siri AI apply without supervision, but "
        "Shared iPad ignores Siri AI. ChatGPT and other AI extensions, Writing Tools, Genmoji, Image "
        "Playground, Image Wand, Mail summaries and smart replies, Safari summaries, Notes transcription "
        "summaries, Visual Intelligence summaries apply on a supervised device. Shared iPad ignores "
        "those too. Mail summaries turn off the ones you start yourself. Mail can still write them on "
        "its own.");

    const std::string keepingMail =
        textOf(at(parsed(Mobile::data({"mail"}, Mobile::Device::iPhone)), "PayloadDescription"));
    // Keeping mail drops the two closing sentences about it and nothing else. The list of features
    // in the text is the same whatever is kept.
    EXPECT_EQ(
        keepingMail +
            " Mail summaries turn off the ones you start yourself. Mail can still write them on its own.",
        description);

    const Plist ipad = parsed(Mobile::data({"visual-intelligence"}, Mobile::Device::iPad));
    const Plist& payload = payloadsAt(ipad, 0);
    EXPECT_EQ(payload.find("allowVisualIntelligenceSummary"), nullptr);
    EXPECT_EQ(at(payload, "allowWritingTools"), Plist(false));
    EXPECT_EQ(at(ipad, "PayloadIdentifier"), Plist("example.hushmark.ipad"));
    EXPECT_EQ(at(payload, "PayloadIdentifier"), Plist("example.hushmark.ipad.restrictions"));
    // The same choices must give the same bytes, so nothing random or dependent on the time may
    // enter the profile.
    EXPECT_EQ(Mobile::data({}, Mobile::Device::iPad), Mobile::data({}, Mobile::Device::iPad));

    std::set<std::string> all;
    for (const auto& feature : Mobile::features()) all.insert(feature.id);
    // Here the restrictions payload stays even when every feature is kept, with just its five
    // describing entries; on the Mac it is left out.
    const Plist allKept = parsed(Mobile::data(all, Mobile::Device::iPhone));
    const Plist& none = payloadsAt(allKept, 0);
    ASSERT_TRUE(none.dictionary());
    EXPECT_EQ(none.dictionary()->size(), 5u);
}

// What the table says needs supervision is what Apple's schema says: only Siri applies without it.
TEST(MobileProfile, OnlySiriAppliesWithoutSupervision) {
    // Collected as a list and not just counted, so a failure names the feature that was marked
    // wrongly.
    std::vector<std::string> unsupervised;
    for (const auto& feature : Mobile::features())
        if (!feature.supervised) unsupervised.push_back(feature.id);
    EXPECT_EQ(unsupervised, std::vector<std::string>{"siri"});
    EXPECT_EQ(Mobile::withoutSupervision(),
              "Siri and Siri AI apply without supervision, but Shared iPad ignores Siri AI.");
}

TEST(MobileProfile, DeviceWords) {
    // Either the device or its system names the target, and upper or lower case makes no
    // difference.
    for (const char* word : {"iphone", "IOS", "iPhone", "iOs"})
        EXPECT_EQ(Mobile::device(word), Mobile::Device::iPhone);
    for (const char* word : {"ipad", "IPADOS", "iPadOS"})
        EXPECT_EQ(Mobile::device(word), Mobile::Device::iPad);
    // The whole word has to fit: "phone" is too short, and "ipados " fails because of its trailing
    // space, which isn't trimmed.
    for (const char* word : {"", "phone", "ipados ", "android"}) EXPECT_FALSE(Mobile::device(word)) << word;
}
