/*
 * Pins down how preference reads pick a value among forced, per-host, any-host and global files,
 * how writes reach the disk, and what a Pass hides from the thread that holds it. The tests lay
 * plist files directly into a simulated Mac with `put`, which stands in for another process, then
 * go through `Prefs::read` and `preferences::setValue` and compare. The path helpers resolve
 * against the simulated Mac, so they are valid between the fixture's set-up and tear-down. The
 * PlistValue tests need no Mac: they cover the strict JSON form, the text form and equality.
 */
#include "core/Prefs.hpp"

#include "Run.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Preferences.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace hushmark;
using platform::Plist;
namespace preferences = platform::preferences;

namespace {

class PrefsTest : public ::testing::Test {
protected:
    // The redirect isn't bound to the calling thread: the test with two threads relies on both
    // resolving the same files.
    void SetUp() override { platform::useMac(mac.root()); }
    // GoogleTest runs this before it destroys the fixture, so the redirect is gone before `mac`
    // is.
    void TearDown() override { platform::useMac(std::nullopt); }

    fs::path preferencesFolder() const { return platform::home() / "Library" / "Preferences"; }
    // Extraction with >> takes the first word and drops the line end, which would otherwise become
    // part of the per-host file name.
    std::string hostUUID() const {
        std::ifstream in(mac.root() / ".macsim" / "host-uuid");
        std::string uuid;
        in >> uuid;
        return uuid;
    }
    fs::path userFile(const std::string& domain) const { return preferencesFolder() / (domain + ".plist"); }
    fs::path byHostFile(const std::string& domain) const {
        return preferencesFolder() / "ByHost" / (domain + "." + hostUUID() + ".plist");
    }
    // Forced values for one user sit in a folder named after the login; those for the whole Mac
    // sit one level up.
    fs::path managedUserFile(const std::string& domain) const {
        return mac.root() / "Library" / "Managed Preferences" / platform::loginName() / (domain + ".plist");
    }
    fs::path managedSystemFile(const std::string& domain) const {
        return mac.root() / "Library" / "Managed Preferences" / (domain + ".plist");
    }
    // Replaces the whole file and goes around `setValue`, so keys left out of `values` are gone
    // afterwards. GoogleTest's ASSERT macros need a function returning void, and a failure here
    // leaves `put` but not the test that called it.
    static void put(const fs::path& file, Plist::Dictionary values,
                    Plist::Format format = Plist::Format::binary) {
        fs::create_directories(file.parent_path());
        ASSERT_EQ(platform::writeFileAtomically(file, *Plist(std::move(values)).serialize(format)), "");
    }

    testing_support::SimulatedMac mac;
};

} // namespace

TEST_F(PrefsTest, ReadsAsMacOSResolvesThem) {
    put(userFile("com.example.app"),
        {{"int1", 1},
         {"boolTrue", true},
         {"real0", 0.0},
         {"int2", 2},
         {"text", "SCcf"},
         {"both", "any host"},
         {"managedToo", "user"}},
        Plist::Format::xml);
    // "both" is now in the any-host and the per-host file with different texts, so a read shows
    // which file won. "hostOnly" is in this one alone.
    put(byHostFile("com.example.app"), {{"both", "this host"}, {"hostOnly", true}});
    put(userFile(".GlobalPreferences"), {{"AppleShowAllExtensions", true}, {"globalOnly", 7}});
    put(managedUserFile("com.example.app"), {{"managedToo", "forced"}});
    put(managedSystemFile("com.example.system"), {{"locked", false}});

    // `expected` is the value a caller asks about and `matches` says whether the stored one should
    // count as equal to it.
    struct Case {
        const char* domain;
        const char* key;
        bool currentHost;
        PlistValue expected;
        bool matches;
    };
    // The first rows fix how loosely kinds compare: stored 1 matches true, stored true matches 5,
    // and stored 2 matches 2.0. A real and a boolean don't meet, so stored true fails against 1.0
    // and stored 0.0 fails against false. A missing key isn't false either, as the "never" row
    // shows.
    const Case table[] = {
        {"com.example.app", "int1", false, PlistValue(true), true},
        {"com.example.app", "int1", false, PlistValue(1), true},
        {"com.example.app", "boolTrue", false, PlistValue(true), true},
        {"com.example.app", "boolTrue", false, PlistValue(5), true},
        {"com.example.app", "boolTrue", false, PlistValue(1.0), false},
        {"com.example.app", "real0", false, PlistValue(0.0), true},
        {"com.example.app", "real0", false, PlistValue(0), true},
        {"com.example.app", "real0", false, PlistValue(false), false},
        {"com.example.app", "int2", false, PlistValue(2.0), true},
        {"com.example.app", "text", false, PlistValue("SCcf"), true},
        {"com.example.app", "text", false, PlistValue(0), false},
        {"com.example.app", "never", false, PlistValue(false), false},
        // This host's copy comes before the any-host copy; a per-host read ignores the any-host copy.
        {"com.example.app", "both", false, PlistValue("this host"), true},
        {"com.example.app", "both", true, PlistValue("this host"), true},
        {"com.example.app", "text", true, PlistValue("SCcf"), false},
        {"com.example.app", "hostOnly", true, PlistValue(true), true},
        // The global domain under both of its names, and behind every application.
        {"NSGlobalDomain", "AppleShowAllExtensions", false, PlistValue(true), true},
        {".GlobalPreferences", "AppleShowAllExtensions", false, PlistValue(true), true},
        {"com.example.app", "globalOnly", false, PlistValue(7), true},
        // A forced value wins over the user's.
        {"com.example.app", "managedToo", false, PlistValue("forced"), true},
        {"com.example.system", "locked", false, PlistValue(false), true},
    };
    // The result of the read goes into `matches` as it is, absent or not, so rows for missing keys
    // need no branch of their own.
    for (const auto& c : table)
        EXPECT_EQ(c.expected.matches(Prefs::read(c.domain, c.key, c.currentHost)), c.matches)
            << c.domain << " " << c.key << " currentHost " << c.currentHost << " "
            << c.expected.description();

    EXPECT_TRUE(Prefs::isForced("com.example.app", "managedToo"));
    EXPECT_TRUE(Prefs::isForced("com.example.system", "locked"));
    EXPECT_FALSE(Prefs::isForced("com.example.app", "text"));
    // This tests whether a value is present, not what it is: "locked" above reads as a present
    // false, which would pass EXPECT_TRUE here.
    EXPECT_FALSE(Prefs::read("com.example.app", "never", false));
}

TEST_F(PrefsTest, EveryKindSurvivesAWriteAndTheFileIsBinary) {
    // A dictionary inside a dictionary, used below both alone and twice in an array, so nesting
    // has to survive as well.
    const Plist::Dictionary tile{{"tile-data", Plist::Dictionary{{"bundle-identifier", "com.apple.news"}}}};
    const std::pair<const char*, Plist> values[] = {
        {"bool", true},
        {"int", 1},
        {"real", 1.0},
        {"text", "x"},
        {"data", Plist::Data{1, 2}},
        {"date", Plist::Date{1000}},
        {"array", Plist::Array{tile, tile}},
        {"dict", tile},
    };
    // Eight separate writes go to one file. Reading starts after the last of them, so a write that
    // dropped the keys already there would fail the second loop.
    for (const auto& [key, value] : values)
        ASSERT_EQ(preferences::setValue(key, value, "com.apple.dock", preferences::Host::any), "");
    for (const auto& [key, value] : values) {
        auto read = Prefs::read("com.apple.dock", key, false);
        ASSERT_TRUE(read) << key;
        EXPECT_TRUE(*read == value) << key;
    }
    auto bytes = platform::readFile(userFile("com.apple.dock"));
    ASSERT_TRUE(bytes);
    // With a start position of 0, `rfind` can match at the very beginning or not at all, which
    // makes this a prefix test for the binary plist header.
    EXPECT_EQ(bytes->rfind("bplist00", 0), 0u);

    // Writing no value removes the key.
    ASSERT_EQ(preferences::setValue("bool", std::nullopt, "com.apple.dock", preferences::Host::any), "");
    EXPECT_FALSE(Prefs::read("com.apple.dock", "bool", false));
    // The current-host write has to land in the ByHost folder under a name that carries the host's
    // UUID.
    ASSERT_EQ(preferences::setValue("perHost", true, ".GlobalPreferences", preferences::Host::current), "");
    EXPECT_TRUE(fs::exists(byHostFile(".GlobalPreferences")));
}

TEST_F(PrefsTest, DomainsThatWouldLeaveThePreferencesFolderAreRefused) {
    // The last domain doesn't climb out of the folder, but its slash would still name a file in a
    // subfolder, so it is refused too.
    for (const char* domain : {"", ".", "..", "../../../etc/x", "com.example/x"}) {
        EXPECT_NE(preferences::setValue("k", true, domain, preferences::Host::any), "") << domain;
        EXPECT_FALSE(Prefs::read(domain, "k", false)) << domain;
    }
    EXPECT_FALSE(fs::exists(mac.root() / "etc"));
}

TEST_F(PrefsTest, ABrokenFileReadsAsAbsentAndIsNeverOverwritten) {
    const fs::path file = userFile("com.example.broken");
    fs::create_directories(file.parent_path());
    { std::ofstream(file) << "<plist><dict><key>a</key><true/>"; }
    // Kept as raw bytes, because the content can't be parsed and compared as a plist.
    const auto before = platform::readFile(file);
    EXPECT_FALSE(Prefs::read("com.example.broken", "a", false));
    // Going ahead would mean starting from an empty dictionary and losing whatever the user's
    // damaged file still holds.
    EXPECT_NE(preferences::setValue("b", true, "com.example.broken", preferences::Host::any), "");
    EXPECT_EQ(platform::readFile(file), before);
}

TEST_F(PrefsTest, AWriteByAnotherProcessIsSeenAtTheNextRead) {
    put(userFile("com.example.other"), {{"k", 1}});
    EXPECT_TRUE(PlistValue(1).matches(Prefs::read("com.example.other", "k", false)));
    // Both integers take the same room in a binary plist, so a check that compared sizes alone
    // would keep serving 1.
    put(userFile("com.example.other"), {{"k", 2}}); // same size, new file
    EXPECT_TRUE(PlistValue(2).matches(Prefs::read("com.example.other", "k", false)));
    // Also right after a write of its own.
    ASSERT_EQ(preferences::setValue("k", Plist(3), "com.example.other", preferences::Host::any), "");
    EXPECT_TRUE(PlistValue(3).matches(Prefs::read("com.example.other", "k", false)));
    // The copy remembered from the write of 3 must not hide a later change on disk.
    put(userFile("com.example.other"), {{"k", 4}});
    EXPECT_TRUE(PlistValue(4).matches(Prefs::read("com.example.other", "k", false)));
    // Deleting the file counts as a change too: the value 4 must not linger.
    fs::remove(userFile("com.example.other"));
    EXPECT_FALSE(Prefs::read("com.example.other", "k", false));
}

TEST_F(PrefsTest, APassLooksAtEachFileOnceAndSeesItsOwnWrites) {
    put(userFile("com.example.other"), {{"k", 1}});
    {
        // The enclosing block sets the pass's lifetime; its end is what lets the last read of this
        // test see the disk again.
        const preferences::Pass pass;
        EXPECT_TRUE(PlistValue(1).matches(Prefs::read("com.example.other", "k", false)));
        // Another process's write in the middle of the pass: the pass keeps what it first saw.
        put(userFile("com.example.other"), {{"k", 2}});
        EXPECT_TRUE(PlistValue(1).matches(Prefs::read("com.example.other", "k", false)));
        {
            // A nested pass joins the outer one: it sees 1 although the disk says 2, and its end
            // must not drop what the outer pass saw, which the read after the block checks.
            const preferences::Pass inner;
            EXPECT_TRUE(PlistValue(1).matches(Prefs::read("com.example.other", "k", false)));
        }
        EXPECT_TRUE(PlistValue(1).matches(Prefs::read("com.example.other", "k", false)));
        // A write starts from the file as it is now, so it keeps the other process's value, and
        // shows at once; so does a file the pass hadn't looked at yet.
        put(userFile("com.example.other"), {{"k", 2}, {"theirs", true}});
        // The pass still shows k as 1 here and the disk holds 2 and "theirs". Building the write
        // on the pass's view would lose "theirs".
        ASSERT_EQ(preferences::setValue("k", Plist(3), "com.example.other", preferences::Host::any), "");
        EXPECT_TRUE(PlistValue(3).matches(Prefs::read("com.example.other", "k", false)));
        EXPECT_TRUE(PlistValue(true).matches(Prefs::read("com.example.other", "theirs", false)));
        // This domain is first looked at after the file was written, so there is no earlier view
        // to keep.
        put(userFile("com.example.later"), {{"k", 5}});
        EXPECT_TRUE(PlistValue(5).matches(Prefs::read("com.example.later", "k", false)));
    }
    // After the pass the disk is looked at again.
    put(userFile("com.example.other"), {{"k", 4}});
    EXPECT_TRUE(PlistValue(4).matches(Prefs::read("com.example.other", "k", false)));
}

TEST_F(PrefsTest, APassKeepsWhatItSawWhateverOtherThreadsDo) {
    const std::string domain = "com.example.shared";
    const auto read = [&](const char* key) { return Prefs::read(domain, key, false); };
    // The join makes the steps strictly sequential, so the test is about what each thread may see
    // and not about timing.
    const auto onOtherThread = [](const auto& job) { std::thread(job).join(); };
    put(userFile(domain), {{"k", 1}});
    {
        const preferences::Pass pass;
        // This first look is what fixes the pass's view of the domain at k = 1.
        EXPECT_TRUE(PlistValue(1).matches(read("k")));
        put(userFile(domain), {{"k", 2}});
        // Another thread without a pass sees the new file and refreshes the store's copy of it, and
        // in a pass of its own it writes into it: neither changes what this pass sees.
        onOtherThread([&] {
            EXPECT_TRUE(PlistValue(2).matches(read("k")));
            // A pass belongs to the thread that made it: this one starts from the disk, with k =
            // 2, and doesn't join the pass open on the main thread.
            const preferences::Pass theirs;
            ASSERT_EQ(preferences::setValue("b", true, domain, preferences::Host::any), "");
            EXPECT_TRUE(PlistValue(true).matches(read("b")));
        });
        EXPECT_TRUE(PlistValue(1).matches(read("k")));
        // On disk the file now holds k = 2 and b = true, yet the outer pass shows neither.
        EXPECT_FALSE(read("b"));
        // The lower-level read has to honour the pass in the same way as `Prefs::read`.
        EXPECT_FALSE(preferences::copyAppValue("b", domain));
    }
    EXPECT_TRUE(PlistValue(2).matches(read("k")));
    EXPECT_TRUE(PlistValue(true).matches(read("b")));

    {
        // This thread's own write shows to its pass at once, made over the file as it is on disk;
        // what others write after it doesn't show until the pass ends.
        const preferences::Pass pass;
        EXPECT_TRUE(PlistValue(2).matches(read("k")));
        put(userFile(domain), {{"k", 3}});
        // The write merges into the disk's {k: 3} and not the {k: 2} seen before, so the pass
        // moves on to {k: 3, a: true}.
        ASSERT_EQ(preferences::setValue("a", true, domain, preferences::Host::any), "");
        EXPECT_TRUE(PlistValue(true).matches(read("a")));
        EXPECT_TRUE(PlistValue(3).matches(read("k")));
        // This replaces the whole file, so "a" is gone from disk while the pass goes on showing
        // it. The last check of the test finds it absent.
        put(userFile(domain), {{"k", 4}});
        onOtherThread([&] { EXPECT_TRUE(PlistValue(4).matches(read("k"))); });
        EXPECT_TRUE(PlistValue(3).matches(read("k")));
        EXPECT_TRUE(PlistValue(true).matches(read("a")));
    }
    EXPECT_TRUE(PlistValue(4).matches(read("k")));
    EXPECT_FALSE(read("a"));
}

// One key names the kind and "_0" holds the value, the shape Swift's synthesized coding gives an
// enum case with one unlabelled value.
TEST(PlistValue, JsonFormRoundTripsAndRefusesBadCases) {
    const std::pair<PlistValue, const char*> table[] = {
        {PlistValue(true), R"({"bool":{"_0":true}})"},
        {PlistValue(2), R"({"int":{"_0":2}})"},
        {PlistValue(-7), R"({"int":{"_0":-7}})"},
        {PlistValue(0.5), R"({"double":{"_0":0.5}})"},
        {PlistValue("SCcf"), R"({"string":{"_0":"SCcf"}})"},
    };
    for (const auto& [value, text] : table) {
        EXPECT_EQ(value.json().dump(), text);
        EXPECT_EQ(PlistValue::decode(nlohmann::json::parse(text)), value);
    }
    // Unknown keys don't count towards the one key expected.
    EXPECT_EQ(PlistValue::decode(nlohmann::json::parse(R"({"bool":{"_0":false},"extra":1})")),
              PlistValue(false));
    // No known key and two known keys are the same error.
    for (const char* bad : {R"({})", R"({"bool":{"_0":true},"int":{"_0":1}})"}) {
        // Written out because EXPECT_THROW can check the type of the exception but not its text.
        try {
            PlistValue::decode(nlohmann::json::parse(bad));
            ADD_FAILURE() << bad;
        } catch (const DecodingError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
    // A whole number written as 3.0 is accepted as an integer; 0.5 below is not.
    EXPECT_EQ(PlistValue::decode(nlohmann::json::parse(R"({"int":{"_0":3.0}})")), PlistValue(3));
    // No kind is converted to another: 1 is no boolean and 2 is no string. The long number is 2^64
    // - 1, beyond a signed 64-bit integer, and must be refused instead of wrapping round to -1.
    for (const char* bad : {R"({"bool":{"_0":1}})", R"({"int":{}})", R"({"string":{"_0":2}})", R"([])",
                            R"({"int":{"_0":18446744073709551615}})", R"({"int":{"_0":0.5}})"})
        EXPECT_THROW(PlistValue::decode(nlohmann::json::parse(bad)), DecodingError) << bad;
}

TEST(PlistValue, TextForm) {
    // A whole real keeps its ".0" so that it can't be taken for an integer, and 1e+300 needs none
    // because the exponent already tells. Strings are quoted for the same reason.
    const std::pair<PlistValue, const char*> table[] = {
        {PlistValue(true), "true"},    {PlistValue(-3), "-3"},   {PlistValue(0.0), "0.0"},
        {PlistValue(0.5), "0.5"},      {PlistValue(2.0), "2.0"}, {PlistValue("SCcf"), "\"SCcf\""},
        {PlistValue(1e300), "1e+300"},
    };
    for (const auto& [value, text] : table) EXPECT_EQ(value.description(), text);
    // Equality is strict about the kind, unlike `matches`, where a stored 1 meets true.
    EXPECT_NE(PlistValue(true), PlistValue(1));
}

TEST_F(PrefsTest, AUserFileThatIsALinkIsReadThroughAndAWriteReplacesTheLink) {
    // A dotfiles set-up: the preference file links into another folder, which a write leaves alone.
    const fs::path dotfile = mac.root() / "dotfiles" / "linked.plist";
    put(dotfile, {{"k", 1}, {"other", "kept"}});
    const auto before = platform::readFile(dotfile);
    fs::create_directories(preferencesFolder());
    fs::create_symlink(dotfile, userFile("com.example.linked"));
    EXPECT_TRUE(PlistValue(1).matches(Prefs::read("com.example.linked", "k", false)));
    EXPECT_EQ(preferences::readProblem("com.example.linked", preferences::Host::any), "");
    ASSERT_EQ(preferences::setValue("k", Plist(2), "com.example.linked", preferences::Host::any), "");
    EXPECT_FALSE(fs::is_symlink(userFile("com.example.linked")));
    // The new file holds the merged result: k was changed, and "other" was carried over from the
    // link's target.
    EXPECT_EQ(Plist::read(userFile("com.example.linked")),
              Plist(Plist::Dictionary{{"k", 2}, {"other", "kept"}}));
    EXPECT_EQ(platform::readFile(dotfile), before);

    // A link that leads nowhere is a domain without values yet.
    fs::create_symlink(mac.root() / "nowhere.plist", userFile("com.example.dangling"));
    EXPECT_EQ(preferences::readProblem("com.example.dangling", preferences::Host::any), "");
    ASSERT_EQ(preferences::setValue("k", true, "com.example.dangling", preferences::Host::any), "");
    // Refusing a final link makes this read succeed only if the write left a real file in the
    // link's place.
    EXPECT_EQ(Plist::read(userFile("com.example.dangling"), platform::FinalLink::refuse),
              Plist(Plist::Dictionary{{"k", true}}));
    EXPECT_FALSE(fs::exists(mac.root() / "nowhere.plist"));

    // What a link leads to is read as any file is: a FIFO there is no preference file, and stays.
    ASSERT_EQ(::mkfifo((mac.root() / "fifo").c_str(), 0600), 0);
    // Opening a FIFO that has no writer for reading normally blocks, so its kind has to be found
    // out without waiting on it.
    fs::create_symlink(mac.root() / "fifo", userFile("com.example.fifo"));
    // The check and the write must report the same text, so a caller can ask beforehand and get
    // the answer the write would give.
    const std::string problem = "the preferences of com.example.fifo can't be read (it isn't a regular "
                                "file), so they were left alone";
    EXPECT_EQ(preferences::readProblem("com.example.fifo", preferences::Host::any), problem);
    EXPECT_EQ(preferences::setValue("k", true, "com.example.fifo", preferences::Host::any), problem);
    EXPECT_TRUE(fs::is_symlink(userFile("com.example.fifo")));

    // A forced file is only read, and may be a link.
    fs::create_directories(managedSystemFile("com.example.forced").parent_path());
    // The dotfile still has "k", since the earlier write replaced the user's link and left the
    // target alone.
    fs::create_symlink(dotfile, managedSystemFile("com.example.forced"));
    EXPECT_TRUE(Prefs::isForced("com.example.forced", "k"));
}
