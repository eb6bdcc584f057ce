// hushmark export from end to end: the Mac, iPhone and iPad profiles written and read back, the
// summaries, and every refusal, after which nothing is written.
#include "Lookup.hpp"
#include "Run.hpp"
#include "core/Mobile.hpp"
#include "core/Profile.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace hushmark;
using platform::Plist;
using testing_support::arrayOf;
using testing_support::at;
using testing_support::Outcome;
using testing_support::RunOptions;
using testing_support::SimulatedMac;
using testing_support::TempFolder;

namespace {

// This ends the output of a Mac export. The trailing newline is part of the text, so the colour
// test has to cut it off before adding the closing colour code.
const std::string perUserNote =
    "  Per-user tweaks (Finder, Dock, typing) aren't in profiles; run hushmark on each Mac for those.\n";
// The iPhone and iPad tests expect this line whether or not features are kept. It is separate from
// mailNote because the two don't appear together in each case.
const std::string mobileNotes =
    "  Siri and Siri AI apply without supervision, but Shared iPad ignores Siri AI.\n";
// Expected for the iPhone profile, which turns mail off, and missing from the iPad output where
// mail is kept.
const std::string mailNote =
    "  Mail summaries turn off the ones you start yourself. Mail can still write them on its own.\n";

// Names come back sorted because directory_iterator promises no order. Nothing is filtered out, so
// a leftover temporary file would show up in the comparison.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Googletest builds a new fixture for each test, so no test sees the simulated Mac or the output
// folder of another.
class Export : public ::testing::Test {
protected:
    // Relative paths count from the output folder.
    Outcome exportWith(const std::vector<std::string>& arguments, RunOptions options = {}) const {
        // The subcommand has to come first. The test's own arguments follow in the order given,
        // which matters where the first problem is the one reported.
        std::vector<std::string> all{"export"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // This replaces any cwd the caller set in its copy of the options; the environment
        // settings pass through unchanged.
        options.cwd = out.path();
        return mac.hushmark(all, options);
    }

    // Reads a profile back from the output folder and parses it. The checks are EXPECT because
    // ASSERT can't be used in a function that returns a value. After a failure the caller gets a
    // default Plist and the test carries on.
    Plist written(const std::string& name) const {
        auto bytes = platform::readFile(out.path() / name);
        EXPECT_TRUE(bytes) << name;
        auto value = bytes ? Plist::parse(*bytes) : std::nullopt;
        EXPECT_TRUE(value && value->dictionary()) << name;
        return value.value_or(Plist());
    }

    // The document this process builds for the simulated Mac, to compare with what the command wrote.
    std::string expectedMac(const Profile::Contents& contents) const {
        // The chosen root stays in force after the call, so it is set just before the document is
        // built and cleared again before returning.
        platform::useMac(mac.root());
        std::string bytes = Profile::data(contents);
        platform::useMac(std::nullopt);
        return bytes;
    }

    SimulatedMac mac;
    TempFolder out{"export-out"};
};

// Finds the marker payload by its identifier, not its position, since restrictions may come before
// it. The result is a reference into the profile, so the caller must keep the profile in a
// variable for as long as it uses the marker.
const Plist& markerOf(const Plist& profile) {
    for (const auto& payload : arrayOf(at(profile, "PayloadContent")))
        if (at(payload, "PayloadIdentifier") == Plist("example.hushmark.preferences.example.hushmark"))
            return at(at(at(at(at(payload, "PayloadContent"), "example.hushmark"), "Forced"), 0),
                      "mcx_preference_settings");
    // A returned reference can't say "not found", so a missing marker is thrown, which googletest
    // reports as a failure of the running test.
    throw std::runtime_error("no marker");
}

} // namespace

// The kept value has a leading space, a newline after the comma and a trailing space. It must
// still come out as two clean names, and a Mac export accepts the unknown name bogus where a phone
// or iPad export would refuse it.
TEST_F(Export, MacProfileWithATweakAndKeptNamesThatMatchNothing) {
    Outcome outcome = exportWith({"Hushmark.mobileconfig", "analytics", "--keep", " writing-tools,\nbogus "});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    // The three escaped bytes are a check mark in UTF-8. Kept names are printed sorted, so bogus
    // comes before writing-tools although it was typed second.
    EXPECT_EQ(outcome.out, "\xe2\x9c\x93 Wrote Hushmark.mobileconfig\n"
                           "  Apple Intelligence: off except bogus, writing-tools\n"
                           "  Tweaks: analytics\n" +
                               perUserNote);
    const Profile::Contents contents{std::set<std::string>{"bogus", "writing-tools"}, {"analytics"}};
    // Comparing whole files needs a document that comes out the same each time it is built from
    // the same contents. A file that can't be read gives an empty optional, which equals no
    // string.
    EXPECT_EQ(platform::readFile(out.path() / "Hushmark.mobileconfig"), expectedMac(contents));

    const Plist profile = written("Hushmark.mobileconfig");
    const Plist& restrictions = at(at(profile, "PayloadContent"), 0);
    EXPECT_EQ(at(restrictions, "PayloadIdentifier"), Plist("example.hushmark.restrictions"));
    EXPECT_EQ(at(restrictions, "allowDiagnosticSubmission"), Plist(false));
    EXPECT_EQ(at(restrictions, "allowGenmoji"), Plist(false));
    // A kept feature has its key left out, not set to true, so the lookup must find nothing.
    EXPECT_EQ(restrictions.find("allowWritingTools"), nullptr) << "writing-tools is kept";
    const Plist& marker = markerOf(profile);
    EXPECT_EQ(at(marker, "ai"), Plist(true));
    // The marker joins the names with a bare comma, unlike the printed list, which puts a space
    // after it.
    EXPECT_EQ(at(marker, "kept"), Plist("bogus,writing-tools"));
    EXPECT_EQ(at(marker, "tweaks"), Plist("analytics"));
}

// Two things are tested together: --no-ai writes a profile without a restrictions payload, and an
// existing file is replaced without leaving anything beside it.
TEST_F(Export, NoAIHoldsOnlyTheMarkerAndReplacesAFileThatIsThere) {
    // writeFileAtomically returns the error text, so an empty string means the old file is in
    // place.
    ASSERT_EQ(platform::writeFileAtomically(out.path() / "p.mobileconfig", "old"), "");
    RunOptions noColor;
    // NO_COLOR counts even when empty, and it wins over CLICOLOR_FORCE: the output expected below
    // has no colour codes.
    noColor.env["NO_COLOR"] = "";
    noColor.env["CLICOLOR_FORCE"] = "1";
    Outcome outcome = exportWith({"p.mobileconfig", "--no-ai"}, noColor);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "\xe2\x9c\x93 Wrote p.mobileconfig\n"
                           "  Apple Intelligence: left alone\n"
                           "  Tweaks: none\n" +
                               perUserNote);
    const Plist profile = written("p.mobileconfig");
    // With one payload in the array, and markerOf finding the marker below, there is no room for
    // restrictions.
    ASSERT_EQ(arrayOf(at(profile, "PayloadContent")).size(), 1u);
    EXPECT_EQ(at(markerOf(profile), "ai"), Plist(false));
    EXPECT_EQ(at(markerOf(profile), "kept"), Plist(""));
    EXPECT_EQ(entries(out.path()), std::vector<std::string>{"p.mobileconfig"});
}

TEST_F(Export, APresetAddsOnlyItsProfileTweaksInColour) {
    RunOptions colour;
    colour.env["CLICOLOR_FORCE"] = "1";
    // The variable is given no value here instead of an empty one, because an empty NO_COLOR would
    // turn colour off, as the test above shows.
    colour.env["NO_COLOR"] = std::nullopt;
    // An absolute path doesn't count from the output folder, and the message repeats it in full as
    // it was typed.
    const fs::path absolute = out.path() / "privacy.mobileconfig";
    Outcome outcome = exportWith({absolute.string(), "--preset", "privacy", "iphone-mirroring"}, colour);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Tweaks from the preset and the one named by hand end up in a single sorted list, so
    // iphone-mirroring stands between improve-siri and lookup-suggestions.
    const std::string tweaks = "analytics, game-center, improve-search, improve-siri, iphone-mirroring, "
                               "lookup-suggestions, personalized-ads, safari-suggestions, spotlight-web";
    // Only the check mark is green. Each following line has its own dim code and reset, with the
    // reset before the newline, which is why the note loses its last character here and gets the
    // newline back afterwards.
    EXPECT_EQ(outcome.out, "\x1b[32m\xe2\x9c\x93\x1b[0m Wrote " + absolute.string() +
                               "\n"
                               "\x1b[2m  Apple Intelligence: off\x1b[0m\n"
                               "\x1b[2m  Tweaks: " +
                               tweaks + "\x1b[0m\n\x1b[2m" + perUserNote.substr(0, perUserNote.size() - 1) +
                               "\x1b[0m\n");
    // The empty set means that nothing is kept, which the output shows as "off" with no "except".
    EXPECT_EQ(
        platform::readFile(absolute),
        expectedMac({std::set<std::string>{},
                     {"analytics", "game-center", "improve-search", "improve-siri", "iphone-mirroring",
                      "lookup-suggestions", "personalized-ads", "safari-suggestions", "spotlight-web"}}));
}

TEST_F(Export, IPhoneProfileKeepingNothing) {
    Outcome outcome = exportWith({"phone.mobileconfig", "--for", "iphone"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The Off line names ten features and the supervised line nine: Siri is the one left out,
    // because it applies without supervision.
    EXPECT_EQ(
        outcome.out,
        "\xe2\x9c\x93 Wrote phone.mobileconfig for iPhone (iOS)\n"
        "  Off: Siri and Siri AI, ChatGPT and other AI extensions, Writing Tools, Genmoji, Image "
        "Playground, Image Wand, Mail summaries and smart replies, Safari summaries, Notes transcription "
        "summaries, Visual Intelligence summaries\n"
        "  A supervised iPhone honors: ChatGPT and other AI extensions, Writing Tools, Genmoji, Image "
        "Playground, Image Wand, Mail summaries and smart replies, Safari summaries, Notes transcription "
        "summaries, Visual Intelligence summaries. An unsupervised one ignores those.\n" +
            mobileNotes + mailNote +
            "  iOS keeps the model files. Removing the profile turns the switches back on.\n"
            "  Shared iPad ignores the supervised switches.\n"
            "  Install it from Settings > General > VPN & Device Management.\n");
    // Unlike expectedMac, this builds the document without choosing a simulated Mac first.
    EXPECT_EQ(platform::readFile(out.path() / "phone.mobileconfig"),
              Mobile::data({}, Mobile::Device::iPhone));

    const Plist profile = written("phone.mobileconfig");
    EXPECT_EQ(at(profile, "PayloadIdentifier"), Plist("example.hushmark.iphone"));
    EXPECT_EQ(profile.find("PayloadScope"), nullptr);
    const auto& payloads = arrayOf(at(profile, "PayloadContent"));
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(at(payloads[0], "PayloadType"), Plist("com.apple.applicationaccess"));
    // Counts the keys while checking them, so that the size check below follows the feature table
    // when it grows.
    size_t restrictions = 0;
    for (const auto& feature : Mobile::features())
        for (const auto& key : feature.restrictions) {
            EXPECT_EQ(at(payloads[0], key), Plist(false)) << key;
            ++restrictions;
        }
    ASSERT_TRUE(payloads[0].dictionary());
    // The payload has five entries besides the restrictions, PayloadType among them. With 12
    // restriction keys the size would have to be 17, so an extra key fails here even though the
    // loop didn't look for it. A key listed under two features would be counted twice and fail as
    // well.
    EXPECT_EQ(payloads[0].dictionary()->size(), 5 + restrictions);
}

// Options may stand before the file name, and IPADOS is accepted for the iPad while the output
// keeps the usual spelling.
TEST_F(Export, IPadProfileKeepingMailWithTheDeviceNameInAnyCase) {
    Outcome outcome = exportWith({"--keep", "mail", "pad.mobileconfig", "--for", "IPADOS"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Keeping mail takes its title out of both feature lists and drops the mail note. The "Kept
    // on" line shows the name used with --keep, not the title.
    EXPECT_EQ(outcome.out,
              "\xe2\x9c\x93 Wrote pad.mobileconfig for iPad (iPadOS)\n"
              "  Off: Siri and Siri AI, ChatGPT and other AI extensions, Writing Tools, Genmoji, Image "
              "Playground, Image Wand, Safari summaries, Notes transcription summaries, Visual Intelligence "
              "summaries\n"
              "  Kept on: mail\n"
              "  A supervised iPad honors: ChatGPT and other AI extensions, Writing Tools, Genmoji, Image "
              "Playground, Image Wand, Safari summaries, Notes transcription summaries, Visual Intelligence "
              "summaries. An unsupervised one ignores those.\n" +
                  mobileNotes +
                  "  iPadOS keeps the model files. Removing the profile turns the switches back on.\n"
                  "  Shared iPad ignores the supervised switches.\n"
                  "  Install it from Settings > General > VPN & Device Management.\n");
    const Plist profile = written("pad.mobileconfig");
    // The identifiers differ from those of the iPhone profile, and the restrictions payload
    // extends the identifier of its own profile.
    EXPECT_EQ(at(profile, "PayloadIdentifier"), Plist("example.hushmark.ipad"));
    const Plist& restrictions = at(at(profile, "PayloadContent"), 0);
    EXPECT_EQ(at(restrictions, "PayloadIdentifier"), Plist("example.hushmark.ipad.restrictions"));
    EXPECT_EQ(restrictions.find("allowMailSummary"), nullptr);
    EXPECT_EQ(at(restrictions, "allowVisualIntelligenceSummary"), Plist(false));
}

// Nine of the ten features are kept, which leaves Siri alone. The supervised list would be empty,
// so its whole line must be gone, while the notes about Siri stay. The file name needs no
// extension.
TEST_F(Export, OnlyUnsupervisedFeaturesOffLeavesOutTheSupervisedLine) {
    Outcome outcome = exportWith({"pad", "--for", "ipad", "--keep",
                                  "chatgpt,writing-tools,genmoji,image-playground,image-wand,mail,"
                                  "safari-summaries,notes-summaries,visual-intelligence"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.find("supervised iPad honors"), std::string::npos);
    EXPECT_NE(outcome.out.find("  Off: Siri and Siri AI\n"), std::string::npos);
    EXPECT_NE(outcome.out.find(mobileNotes), std::string::npos);
}

TEST_F(Export, EveryRefusalWritesNothing) {
    // Used both as the end of two error messages and as a --keep value. In the second use the
    // spaces after the commas must be trimmed, or the names would be unknown instead of keeping
    // all ten features.
    const std::string allIds = "siri, chatgpt, writing-tools, genmoji, image-playground, image-wand, mail, "
                               "safari-summaries, notes-summaries, visual-intelligence";
    // The parent folder doesn't exist, and export must report that instead of creating it.
    const fs::path missing = out.path() / "no such folder" / "x.mobileconfig";
    // Serves as a target that can't be replaced by a file, and stays empty to show that nothing
    // was written inside it.
    fs::create_directory(out.path() / "folder");
    // Cases with two problems fix which is told first. For a phone or iPad, tweak names come
    // before --no-ai, and --no-ai before unknown kept names. Kept names are checked in sorted
    // order, not as typed: of zzz, aaa and Mail, the message names Mail, because capitals sort
    // before small letters.
    const struct {
        std::vector<std::string> arguments;
        // Holds the text without the "error: " in front and the newline behind, which the check
        // below adds.
        std::string message;
    } cases[] = {
        {{"x", "--bogus"}, "unknown option --bogus"},
        {{"x", "analytics", "--dry-run"}, "unknown option --dry-run"},
        {{"x", "no-such-tweak"}, "there is no tweak called \"no-such-tweak\""},
        {{"x", "Analytics"}, "there is no tweak called \"Analytics\""},
        {{"x", "siri"}, "there is no tweak called \"siri\""},
        {{"x", "file-extensions"}, "file-extensions is a per-user setting, so it can't go in a profile"},
        // Names are checked in the order given: the first problem is the one told.
        {{"x", "analytics", "dock-recents", "no-such-tweak"},
         "dock-recents is a per-user setting, so it can't go in a profile"},
        {{"x", "--preset", "recommended", "no-such-tweak"}, "there is no tweak called \"no-such-tweak\""},
        {{"x", "--for", "iphone", "analytics"},
         "an iPhone profile only turns Apple Intelligence off. Leave out tweak names and --preset"},
        {{"x", "--for", "ipad", "--preset", "recommended"},
         "an iPad profile only turns Apple Intelligence off. Leave out tweak names and --preset"},
        {{"x", "--for", "ipad", "--no-ai", "analytics"},
         "an iPad profile only turns Apple Intelligence off. Leave out tweak names and --preset"},
        {{"x", "--for", "ipad", "--no-ai"},
         "--no-ai leaves Apple Intelligence alone, so an iPad profile would be empty"},
        {{"x", "--for", "iphone", "--no-ai", "--keep", "zzz"},
         "--no-ai leaves Apple Intelligence alone, so an iPhone profile would be empty"},
        {{"x", "--for", "ipad", "--keep", "mail,zzz"},
         "there is no iPad feature called \"zzz\". Names: " + allIds},
        {{"x", "--for", "iphone", "--keep", "zzz,aaa,Mail"},
         "there is no iPhone feature called \"Mail\". Names: " + allIds},
        {{"x", "--for", "iphone", "--keep", allIds},
         "nothing would be turned off. Leave a feature out of --keep"},
        {{missing.string()}, "could not write " + missing.string() + ": No such file or directory"},
        {{missing.string(), "--for", "ipad"},
         "could not write " + missing.string() + ": No such file or directory"},
        {{"folder"}, "could not write folder: Is a directory"},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Brackets show where each argument ends, since some contain spaces and commas.
        for (const auto& a : c.arguments) shown += "[" + a + "] ";
        Outcome outcome = exportWith(c.arguments);
        EXPECT_EQ(outcome.status, 1) << shown;
        EXPECT_EQ(outcome.out, "") << shown;
        EXPECT_EQ(outcome.err, "error: " + c.message + "\n") << shown;
        // The cases share one output folder, so this must hold after each of them, before the next
        // one runs.
        EXPECT_EQ(entries(out.path()), std::vector<std::string>{"folder"}) << shown;
        EXPECT_TRUE(fs::is_empty(out.path() / "folder")) << shown;
    }
}

TEST_F(Export, NothingOnTheMacChanges) {
    std::map<std::string, std::string> before;
    // Maps each path, relative to the Mac's root, to the file's contents. Only regular files under
    // 100000 bytes are read; a file that can't be read is recorded as "?" so that its path still
    // counts.
    const auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(mac.root()))
            if (entry.is_regular_file() && entry.file_size() < 100000)
                files[fs::relative(entry.path(), mac.root())] =
                    platform::readFile(entry.path()).value_or("?");
        return files;
    };
    before = snapshot();
    EXPECT_EQ(exportWith({"a", "--preset", "privacy"}).status, 0);
    EXPECT_EQ(exportWith({"b", "--for", "ipad"}).status, 0);
    // Comparing the maps finds added and removed files as well as changed contents.
    EXPECT_EQ(snapshot(), before);
    // Shows that both exports really wrote their files, without which an unchanged Mac would prove
    // little.
    EXPECT_EQ(entries(out.path()), (std::vector<std::string>{"a", "b"}));
}
