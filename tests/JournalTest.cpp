/*
 * Checks the undo journal: how its records turn into JSON and back, what a load does with a
 * missing, damaged, unreadable or linked file, when a save is refused, and how locking keeps
 * overlapping work from losing records. Engine's folder and its blocked message are shared by the
 * whole process, so the fixture points Engine at a temporary folder before a test and clears both
 * afterwards. Tests plant bytes directly or go through Engine::save, then compare what
 * Engine::loadJournal returns with the bytes left on disk. Work that loads, changes and saves
 * holds Engine::JournalLock across all three steps, while a load that only shows the journal needs
 * no lock.
 */
#include "Lookup.hpp"
#include "Run.hpp"
#include "core/Engine.hpp"
#include "core/RunLocks.hpp"
#include "platform/Crypto.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <regex>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace hushmark;
using Engine::Journal;
using platform::Plist;
using std::chrono::sys_days;
namespace previous = Engine::previous;
using namespace std::chrono_literals;

namespace {

// The same instant as the text "2025-03-01T09:30:00Z" in the files below. It has no fraction of a
// second, so it comes back from a save unchanged.
const auto march1 = sys_days(std::chrono::year(2025) / 3 / 1) + 9h + 30min;

// The date is the last parameter, though it is the second field of an Entry, so that calls which
// don't care about it can leave it out.
Journal::Entry entry(std::string tweak, Journal::Previous previous,
                     std::chrono::system_clock::time_point date = march1) {
    return {std::move(tweak), date, std::move(previous)};
}

// The names of the files moved aside, sorted because a directory is listed in no fixed order. The
// folder must exist, or the iterator throws.
std::vector<std::string> asideFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename().string().starts_with("journal-unreadable-"))
            names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::setFolder(folder()); }
    // Both settings outlive a test. A block left behind would make a later test's save refuse, and
    // a folder left behind would point it at this test's files.
    void TearDown() override {
        Engine::setFolder(std::nullopt);
        Engine::setJournalBlocked(std::nullopt);
    }

    // Two levels down, so saving has to make the folder's parents.
    fs::path folder() const { return temp.path() / "Application Support" / "Hushmark"; }
    // Puts bytes at the journal's name without going through Engine::save, so a test can plant
    // what a save would not write. A failed ASSERT here leaves only this helper, and the test goes
    // on.
    void write(std::string_view bytes) const {
        fs::create_directories(folder());
        ASSERT_EQ(platform::writeFileAtomically(Engine::journalURL(), bytes), "");
    }
    // Permission bits don't stop root, so the tests that rely on a refused read or write skip
    // themselves when this is true.
    static bool asRoot() { return ::geteuid() == 0; }

    // Being a member, it is destroyed only after TearDown has pointed Engine away from it.
    testing_support::TempFolder temp{"journal"};
};

} // namespace

TEST_F(JournalTest, EveryKindOfRecordSurvivesASaveAndALoad) {
    // Makes the binary property list of one Dock tile, which the journal keeps as plain bytes.
    const auto tile = [](const char* bundle) {
        return *Plist(Plist::Dictionary{{"tile-data", Plist::Dictionary{{"bundle-identifier", bundle}}},
                                        {"tile-type", "file-tile"}})
                    .serialize(Plist::Format::binary);
    };
    const std::string news = tile("com.apple.news"), maps = tile("com.apple.Maps");
    // The indexes 4 and 9 differ from the tiles' places 0 and 1 in the record, so an index
    // replaced by the place in the list would show.
    const Engine::DockTile newsTile{4, Plist::Data(news.begin(), news.end())};
    const Engine::DockTile mapsTile{9, Plist::Data(maps.begin(), maps.end())};
    // Taken from the real tweak because the key of a Dock change is made of the bundle identifiers
    // it lists, which the expected keys below spell out.
    const auto& dockChange = Tweaks::tweak("dock-apple-apps")->changes.front();

    Journal journal;
    // Keys come from Engine::journalKey. The emplace keeps the first of two equal keys, so a clash
    // between two changes would show as a key missing from the list below.
    auto add = [&](const Change& change, Journal::Entry record) {
        journal.entries.emplace(Engine::journalKey(change), std::move(record));
    };
    // An empty previous::Pref records that the preference wasn't set at all, which is different
    // from a recorded false as in the next entry.
    add(change::Pref{"com.apple.finder", "ShowPathbar", true}, entry("path-bar", previous::Pref{}));
    add(change::Pref{"NSGlobalDomain", "AppleShowAllExtensions", true},
        entry("file-extensions", previous::Pref{PlistValue(false)}));
    // The change sets 1 and the record holds -3: only the old value is kept, and the new one
    // appears neither in the record nor in the key.
    add(change::Pref{"com.apple.dock", "tilesize", 1}, entry("t-int", previous::Pref{PlistValue(-3)}));
    add(change::Pref{"com.apple.dock", "autohide-delay", 0.0},
        entry("t-real", previous::Pref{PlistValue(0.5)}));
    // The last argument, true, adds ":currentHost" to the key. The quotes and the non-ASCII letter
    // must survive JSON's escaping.
    add(change::Pref{"com.apple.finder", "FXDefaultSearchScope", "SCcf", true},
        entry("t-text", previous::Pref{PlistValue("SCev \"quoted\" ü")}));
    add(change::Service{"com.apple.rcd"}, entry("media-keys", previous::Service{true}));
    add(change::Service{"application.com.apple.Music.12.34"},
        entry("music-launches", previous::Service{false}));
    add(dockChange, entry("dock-apple-apps", previous::Dock{{newsTile, mapsTile}}));
    add(change::ShowLibrary{}, entry("show-library", previous::Hidden{true}));
    // Background items are entered under a key written out here, and their tweak field repeats
    // that key.
    journal.entries.emplace("background:gui/com.example.agent",
                            entry("background:gui/com.example.agent", previous::Background{false}));
    // A date with a fraction of a second is kept to the second.
    journal.entries.emplace(
        "background:system/com.example.daemon",
        entry("background:system/com.example.daemon", previous::Background{true}, march1 + 1500ms));

    ASSERT_TRUE(Engine::save(journal));
    const Journal loaded = Engine::loadJournal();
    EXPECT_FALSE(Engine::journalBlocked());

    std::vector<std::string> keys;
    for (const auto& [key, record] : loaded.entries) keys.push_back(key);
    // The keys are part of the file format: a journal already on disk is found again only under
    // the same text. The list is in ascending order, as the entries are walked.
    EXPECT_EQ(keys,
              (std::vector<std::string>{
                  "background:gui/com.example.agent",
                  "background:system/com.example.daemon",
                  "dock:com.apple.news,com.apple.TV,com.apple.Music,com.apple.podcasts,com.apple.iBooksX,"
                  "com.apple.freeform,com.apple.Maps,com.apple.stocks",
                  "library",
                  "pref:NSGlobalDomain:AppleShowAllExtensions",
                  "pref:com.apple.dock:autohide-delay",
                  "pref:com.apple.dock:tilesize",
                  "pref:com.apple.finder:FXDefaultSearchScope:currentHost",
                  "pref:com.apple.finder:ShowPathbar",
                  "service:application.com.apple.Music.12.34",
                  "service:com.apple.rcd",
              }));
    for (const auto& [key, original] : journal.entries) {
        const auto& record = loaded.entries.at(key);
        EXPECT_EQ(record.tweak, original.tweak) << key;
        // The daemon's date is 09:30:00 plus 1500 ms, so 09:30:01.5, and it comes back as
        // 09:30:01: cut down, not rounded up to 09:30:02.
        EXPECT_EQ(record.date, std::chrono::floor<std::chrono::seconds>(original.date)) << key;
        EXPECT_EQ(record.previous, original.previous) << key;
    }
    const auto& tiles =
        std::get<previous::Dock>(loaded.entries.at(Engine::journalKey(dockChange)).previous).tiles;
    // An ASSERT, because the next line reads the first tile.
    ASSERT_EQ(tiles.size(), 2u);
    const auto bytes = std::string(tiles[0].plist.begin(), tiles[0].plist.end());
    // Equal bytes were checked above; this shows they still parse as a property list with the
    // tile's own bundle identifier inside.
    EXPECT_EQ(
        testing_support::textOf(testing_support::at(
            testing_support::at(Plist::parse(bytes).value_or(Plist()), "tile-data"), "bundle-identifier")),
        "com.apple.news");

    const std::string text = platform::readFile(Engine::journalURL()).value();
    // These look at the raw text, with a space on both sides of the colon, because parsing it
    // would hide the layout and the order of members.
    EXPECT_NE(text.find("\"date\" : \"2025-03-01T09:30:00Z\""), std::string::npos);
    EXPECT_NE(text.find("\"date\" : \"2025-03-01T09:30:01Z\""), std::string::npos);
    EXPECT_NE(text.find("\"plist\" : \"" + *platform::base64(newsTile.plist) + "\""), std::string::npos);
    // Members in ascending key order: "date", "previous", "tweak".
    EXPECT_LT(text.find("\"date\""), text.find("\"previous\""));
    EXPECT_LT(text.find("\"previous\""), text.find("\"tweak\""));
    const auto file = nlohmann::json::parse(text);
    // Pins the nesting of a previous value: its kind, then "_0", then the value's type, then "_0"
    // again. So -3 becomes pref, _0, int, _0, -3, and a preference that wasn't set leaves out the
    // outer "_0" altogether.
    EXPECT_EQ(file["entries"]["pref:com.apple.finder:ShowPathbar"]["previous"],
              nlohmann::json::parse(R"({"pref":{}})"));
    EXPECT_EQ(file["entries"]["pref:com.apple.dock:tilesize"]["previous"],
              nlohmann::json::parse(R"({"pref":{"_0":{"int":{"_0":-3}}}})"));
    EXPECT_EQ(file["entries"]["library"]["previous"], nlohmann::json::parse(R"({"hidden":{"_0":true}})"));

    // A save replaces the whole file and doesn't merge with it: an empty journal removes the
    // eleven records, and the file stays, with empty entries.
    ASSERT_TRUE(Engine::save(Journal{}));
    EXPECT_EQ(nlohmann::json::parse(platform::readFile(Engine::journalURL()).value()),
              nlohmann::json::parse(R"({"entries":{}})"));
}

TEST_F(JournalTest, ReadsTheFileFormat) {
    // Unknown members are passed over at each depth tried here: "extra" beside the entries, "note"
    // in a record and "other" beside the kind of the previous value.
    const auto decoded = Journal::decode(R"({"extra": 1, "entries": {
        "pref:com.apple.finder:ShowPathbar": {"date": "2025-03-01T09:30:00Z", "previous": {"pref": {}},
                                              "tweak": "path-bar", "note": "ignored"},
        "pref:a:null": {"date": "2025-03-01T10:30:00+01:00", "previous": {"pref": {"_0": null}}, "tweak": "t"},
        "pref:a:int": {"date": "2025-03-01T04:00:00-05:30", "previous": {"pref": {"_0": {"int": {"_0": 2}}}},
                       "tweak": "t"},
        "service:x": {"date": "2025-03-01T09:30:00Z", "previous": {"service": {"disabled": false}, "other": 1},
                      "tweak": "t"},
        "dock:a": {"date": "2025-03-01T09:30:00Z", "previous": {"dock": {"_0": [{"index": 4, "plist": "YnBsaXN0"},
                                                                               {"index": 0, "plist": ""}]}},
                   "tweak": "t"},
        "library": {"date": "2025-03-01T09:30:00Z", "previous": {"hidden": {"_0": true}}, "tweak": "t"},
        "background:gui/x": {"date": "2025-03-01T09:30:00Z", "previous": {"background": {"disabled": true}},
                             "tweak": "background:gui/x"}}})");
    ASSERT_TRUE(decoded);
    const auto& entries = decoded->entries;
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries.at("pref:com.apple.finder:ShowPathbar").tweak, "path-bar");
    // The three ways of writing the date name one instant: 10:30 at +01:00 and 04:00 at -05:30 are
    // both 09:30 UTC.
    for (const auto& [key, record] : entries) EXPECT_EQ(record.date, march1) << key;
    EXPECT_EQ(entries.at("pref:com.apple.finder:ShowPathbar").previous, Journal::Previous(previous::Pref{}));
    // A null "_0" means the same as a missing one: the preference wasn't set.
    EXPECT_EQ(entries.at("pref:a:null").previous, Journal::Previous(previous::Pref{}));
    EXPECT_EQ(entries.at("pref:a:int").previous, Journal::Previous(previous::Pref{PlistValue(2)}));
    EXPECT_EQ(entries.at("service:x").previous, Journal::Previous(previous::Service{false}));
    // The first tile's base64 text gives the six bytes of "bplist". The second's empty text is
    // accepted and gives no bytes, since the decode doesn't ask whether the bytes are a property
    // list.
    EXPECT_EQ(entries.at("dock:a").previous,
              Journal::Previous(previous::Dock{{{4, {'b', 'p', 'l', 'i', 's', 't'}}, {0, {}}}}));
    EXPECT_EQ(entries.at("library").previous, Journal::Previous(previous::Hidden{true}));
    EXPECT_EQ(entries.at("background:gui/x").previous, Journal::Previous(previous::Background{true}));
    EXPECT_EQ(Journal::decode(R"({"entries": {}})")->entries.size(), 0u);

    // An absent value read as null is written back without "_0".
    ASSERT_TRUE(Engine::save(*decoded));
    const auto file = nlohmann::json::parse(platform::readFile(Engine::journalURL()).value());
    EXPECT_EQ(file["entries"]["pref:a:null"]["previous"], nlohmann::json::parse(R"({"pref":{}})"));
}

// A record that can't be understood fails the decode of the whole text. It isn't dropped on its
// own, since the next save would then lose it without a word.
TEST_F(JournalTest, AnythingElseIsUndecodable) {
    // The two helpers fill in everything else correctly, so that a case fails only for the part it
    // spells out.
    const auto withEntry = [](const std::string& record) { return R"({"entries": {"k": )" + record + "}}"; };
    const auto withPrevious = [&](const std::string& previous,
                                  const std::string& date = "2025-03-01T09:30:00Z") {
        return withEntry(R"({"tweak": "t", "date": ")" + date + R"(", "previous": )" + previous + "}");
    };
    // Some refusals are easy to miss. Two known kinds in one previous value are refused, though an
    // unknown one beside a known one isn't. Dates need a real day, an hour below 24, whole seconds
    // and a zone with a colon, and 00:30 at +01:00 on the first day of year 0 falls before that
    // year in UTC. 18446744073709551615 is above the largest signed 64-bit integer,
    // 9223372036854775807. Base64 must be padded, without line breaks or foreign characters, and
    // "Y===" holds only six bits, less than one byte.
    const std::string cases[] = {
        "garbage",
        "",
        "{}",
        R"({"entries": []})",
        R"({"entries": {"k": 1}})",
        withEntry(R"({"date": "2025-03-01T09:30:00Z", "previous": {"hidden": {"_0": true}}})"),
        withEntry(R"({"tweak": 1, "date": "2025-03-01T09:30:00Z", "previous": {"hidden": {"_0": true}}})"),
        withEntry(R"({"tweak": "t", "previous": {"hidden": {"_0": true}}})"),
        withEntry(R"({"tweak": "t", "date": "2025-03-01T09:30:00Z"})"),
        withPrevious(R"({"hidden": {"_0": true}, "service": {"disabled": true}})"),
        withPrevious(R"({"other": {"_0": true}})"),
        withPrevious(R"({})"),
        withPrevious(R"({"hidden": {"_0": true}})", "2025-03-01T09:30:00.5Z"),
        withPrevious(R"({"hidden": {"_0": true}})", "2025-03-01T09:30:00"),
        withPrevious(R"({"hidden": {"_0": true}})", "2025-03-01 09:30:00Z"),
        withPrevious(R"({"hidden": {"_0": true}})", "2025-02-30T09:30:00Z"),
        withPrevious(R"({"hidden": {"_0": true}})", "2025-03-01T24:00:00Z"),
        withPrevious(R"({"hidden": {"_0": true}})", "2025-03-01T09:30:00+0100"),
        withPrevious(R"({"hidden": {"_0": true}})", "1740821400"),
        withPrevious(R"({"hidden": {"_0": true}})", "0000-01-01T00:30:00+01:00"),
        withPrevious(R"({"hidden": {"_0": true}})", "9999-12-31T23:59:59Z"),
        withPrevious(R"({"dock": {"_0": [{"index": 1e300, "plist": ""}]}})"),
        withPrevious(R"({"pref": {"_0": 2}})"),
        withPrevious(R"({"pref": {"_0": {"int": {"_0": "2"}}}})"),
        withPrevious(R"({"pref": []})"),
        withPrevious(R"({"service": {}})"),
        withPrevious(R"({"service": {"disabled": 0}})"),
        withPrevious(R"({"background": {"_0": true}})"),
        withPrevious(R"({"hidden": {"_0": "yes"}})"),
        withPrevious(R"({"dock": {}})"),
        withPrevious(R"({"dock": {"_0": {}}})"),
        withPrevious(R"({"dock": {"_0": [{"index": 1}]}})"),
        withPrevious(R"({"dock": {"_0": [{"index": "1", "plist": ""}]}})"),
        withPrevious(R"({"dock": {"_0": [{"index": 1.5, "plist": ""}]}})"),
        // Integers above the signed range are refused by the one rule, in the journal's own fields and
        // in the values it keeps.
        withPrevious(R"({"dock": {"_0": [{"index": 18446744073709551615, "plist": ""}]}})"),
        withPrevious(R"({"pref": {"_0": {"int": {"_0": 18446744073709551615}}}})"),
        withPrevious(R"({"dock": {"_0": [{"index": 1, "plist": "YnBsaXN0MA"}]}})"),
        withPrevious(R"({"dock": {"_0": [{"index": 1, "plist": "YnBs\naXN0"}]}})"),
        withPrevious(R"({"dock": {"_0": [{"index": 1, "plist": "YnB*aXN0"}]}})"),
        withPrevious(R"({"dock": {"_0": [{"index": 1, "plist": "Y==="}]}})"),
    };
    for (const auto& text : cases) EXPECT_FALSE(Journal::decode(text)) << text;
}

// The first look's hint: read as far as the first record, so a file spoilt after it still says yes.
TEST_F(JournalTest, ARecordIsSeenAtTheStartOfTheFile) {
    // Only an "entries" object at the top level with at least one key counts, not one nested in
    // "extra" or in a list. The record itself isn't checked: the value 1 and a text cut off after
    // "date" both say yes, though neither would decode.
    const std::pair<std::string, bool> cases[] = {
        {R"({"entries": {"k": {"tweak": "t"}}})", true},
        {R"({"extra": {"a": [1, {"b": 2}]}, "entries": {"k": 1}})", true},
        {R"({"entries": {"k": {"tweak": "t", "date": )", true},
        {R"({"entries": {}})", false},
        {R"({"entries": {}, "extra": {"k": 1}})", false},
        {R"({"entries": []})", false},
        {R"({"extra": {"entries": {"k": 1}}})", false},
        {R"([{"entries": {"k": 1}}])", false},
        {R"({"entries": "k"})", false},
        {"garbage", false},
        {"", false},
    };
    for (const auto& [text, recorded] : cases) EXPECT_EQ(Journal::beginsWithRecord(text), recorded) << text;
}

// What reads the Mac after the journal may do so once the file is read, before its decode.
TEST_F(JournalTest, ALoadTellsTheBytesItReadOnceBeforeTheDecode) {
    // Each call adds one item, so the comparisons below check how often the callback ran as well
    // as what it was given.
    std::vector<std::string> told;
    const auto tell = [&](std::string_view bytes) { told.emplace_back(bytes); };
    EXPECT_TRUE(Engine::loadJournal(nullptr, tell).entries.empty());
    // The callback runs even when there is no file, with empty text, so a caller can rely on it to
    // start the work that waits for the read.
    EXPECT_EQ(told, std::vector<std::string>{""}) << "no file";

    Journal journal;
    journal.entries.emplace("library", entry("show-library", previous::Hidden{false}));
    ASSERT_TRUE(Engine::save(journal));
    told.clear();
    EXPECT_EQ(Engine::loadJournal(nullptr, tell).entries.size(), 1u);
    // The file holds exactly what encode returns, with nothing added by the save.
    EXPECT_EQ(told, std::vector<std::string>{journal.encode()});

    // A bad file is read again under the lock before it goes aside: told once all the same.
    write("garbage");
    told.clear();
    // Set when the file could not be used, so the caller can tell this empty journal from one that
    // had no records.
    std::optional<std::string> unusable;
    EXPECT_TRUE(Engine::loadJournal(&unusable, tell).entries.empty());
    EXPECT_TRUE(unusable);
    EXPECT_EQ(told, std::vector<std::string>{"garbage"});
}

TEST_F(JournalTest, NoFileIsAnEmptyJournalAndTheDefaultFolderIsInTheHome) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Engine::loadJournal().entries.empty());
    // A missing file is the normal first start, so it gives no warning and blocks nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(Engine::journalBlocked());
    EXPECT_EQ(Engine::journalURL(), folder() / "journal.json");

    testing_support::SimulatedMac mac;
    platform::useMac(mac.root());
    // Without a folder of its own Engine falls back to the home folder, which by now is the
    // simulated Mac's.
    Engine::setFolder(std::nullopt);
    EXPECT_EQ(Engine::folder(), platform::home() / "Library/Application Support/Hushmark");
    platform::useMac(std::nullopt);
}

TEST_F(JournalTest, EachUnusableFileIsKeptAsideUnderItsOwnName) {
    const fs::path file = Engine::journalURL();
    // Two rounds, because the second bad file must not take the place of the first: both are still
    // there with their bytes afterwards.
    for (int round = 1; round <= 2; ++round) {
        write("garbage");
        testing::internal::CaptureStderr();
        EXPECT_TRUE(Engine::loadJournal().entries.empty());
        const std::string warning = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(Engine::journalBlocked());
        // The file was moved, not copied, so its name is free for a new journal.
        EXPECT_FALSE(fs::exists(file));

        const auto names = asideFiles(folder());
        ASSERT_EQ(names.size(), static_cast<size_t>(round));
        for (const auto& name : names) {
            // The time in the name has hyphens where a clock has colons. The eight hexadecimal
            // digits keep apart files moved aside within the same second.
            EXPECT_TRUE(std::regex_match(
                name, std::regex(R"(journal-unreadable-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\dZ-[0-9A-F]{8}\.json)")))
                << name;
            EXPECT_EQ(platform::readFile(folder() / name), "garbage");
        }
        // The newest is the one the warning names.
        const auto named = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
            // The whole list is searched because two names from the same second sort by their
            // digits, so the newest need not be the last.
            return warning == "warning: " + file.string() + " could not be read, so it was kept as " +
                                  (folder() / name).string() + ". Undo can't restore what it recorded.\n";
        });
        EXPECT_NE(named, names.end()) << warning;
    }

    Journal journal;
    journal.entries.emplace("library", entry("show-library", previous::Hidden{false}));
    // Once the bad file is out of the way, saving works again and leaves the files kept aside
    // alone.
    ASSERT_TRUE(Engine::save(journal));
    EXPECT_EQ(Engine::loadJournal().entries.size(), 1u);
    EXPECT_EQ(asideFiles(folder()).size(), 2u);
}

TEST_F(JournalTest, ALinkAtTheJournalsNameIsKeptAsideAndWhatItPointsAtIsLeftAlone) {
    // The journal is written back, so a link planted at its name must not be read (or later written) as
    // the journal.
    const fs::path elsewhere = temp.path() / "elsewhere.json";
    // The target is a valid journal, so only the link itself can be the reason for refusing it.
    ASSERT_EQ(platform::writeFileAtomically(elsewhere, "{\"entries\": {}}"), "");
    fs::create_directories(folder());
    fs::create_symlink(elsewhere, Engine::journalURL());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Engine::loadJournal().entries.empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" could not be read, so it was kept as "),
              std::string::npos);
    EXPECT_FALSE(Engine::journalBlocked());
    // The link was renamed, not followed, which is why the file it points at is unchanged below.
    EXPECT_FALSE(fs::is_symlink(Engine::journalURL()));
    EXPECT_EQ(platform::readFile(elsewhere), std::optional<std::string>("{\"entries\": {}}"));
}

// A link planted at the lock's name is not followed, and a lock that can't be taken is no lock: while
// it is held the journal is blocked, nothing is saved and nothing is made where the link points.
// Shown without the lock, the journal reads as it is.
TEST_F(JournalTest, ALinkAtTheLocksNameBlocksTheRunAndMakesNothingWhereItPoints) {
    // Nothing exists here: opening the lock's name for creation and following the link would make
    // this file.
    const fs::path target = temp.path() / "made through the link";
    write("{\"entries\": {}}");
    fs::create_symlink(target, folder() / "journal.lock");
    const std::string refused = (folder() / "journal.lock").string() +
                                " can't be locked (it is a link), so Hushmark changes nothing until it is "
                                "moved or fixed.";
    {
        // Taking the lock doesn't throw when it fails. The failure shows in journalBlocked and in
        // each save for as long as this object lives.
        const Engine::JournalLock lock;
        auto journal = Engine::loadJournal();
        EXPECT_EQ(Engine::journalBlocked(), refused);
        journal.entries.emplace("library", entry("show-library", previous::Hidden{true}));
        std::string problem;
        // Given a place for the problem, the save puts the reason there, and it is the same text
        // as the block's.
        EXPECT_FALSE(Engine::save(journal, &problem));
        EXPECT_EQ(problem, refused);
    }
    EXPECT_FALSE(Engine::journalBlocked());
    // Asks about the name itself without following links, so even a dangling link left there would
    // be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    EXPECT_TRUE(fs::is_symlink(folder() / "journal.lock"));
    EXPECT_EQ(platform::readFile(Engine::journalURL()), "{\"entries\": {}}");

    // A journal that needs moving aside waits for a lock too.
    write("garbage");
    {
        const Engine::JournalLock lock;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(Engine::loadJournal().entries.empty());
        // The whole output is compared: the load warns once, about the lock, and says nothing of a
        // file kept aside, because none was.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: " + refused + "\n");
    }
    EXPECT_TRUE(asideFiles(folder()).empty());
    EXPECT_EQ(platform::readFile(Engine::journalURL()), "garbage");
}

TEST_F(JournalTest, AFileThatCantBeReadIsKeptAsideNotOverwritten) {
    if (asRoot()) GTEST_SKIP() << "root reads every file";
    write("{\"entries\": {}}");
    // Without permission bits the file can't be read, yet it can be renamed, since a rename needs
    // write access to the folder and not to the file.
    fs::permissions(Engine::journalURL(), fs::perms::none);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Engine::loadJournal().entries.empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" could not be read, so it was kept as "),
              std::string::npos);
    EXPECT_FALSE(Engine::journalBlocked());
    EXPECT_EQ(asideFiles(folder()).size(), 1u);
}

TEST_F(JournalTest, AFileThatCantBeMovedAsideBlocksChangesAndKeepsItsBytes) {
    if (asRoot()) GTEST_SKIP() << "root can write into a read-only folder";
    write("garbage");
    // The folder can still be listed and the file read, but nothing in it can be renamed or
    // created, so moving the bad file aside fails.
    fs::permissions(folder(), fs::perms(0555));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Engine::loadJournal().entries.empty());
    const std::string warning = testing::internal::GetCapturedStderr();
    const std::string message =
        Engine::journalURL().string() +
        " can't be read or moved aside (Permission denied), so Hushmark changes nothing "
        "until it is moved or fixed.";
    EXPECT_EQ(Engine::journalBlocked(), message);
    EXPECT_EQ(warning, "warning: " + message + "\n");

    Journal journal;
    journal.entries.emplace("library", entry("show-library", previous::Hidden{false}));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Engine::save(journal));
    // The load has already given the warning, so a save refused by the block returns false without
    // printing it again.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(platform::readFile(Engine::journalURL()), "garbage");
    EXPECT_TRUE(asideFiles(folder()).empty());

    // Each load decides again.
    fs::permissions(folder(), fs::perms(0755));
    // Captured only to keep the expected warning about the file now moved aside out of the test's
    // output.
    testing::internal::CaptureStderr();
    Engine::loadJournal();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Engine::journalBlocked());
    EXPECT_EQ(asideFiles(folder()).size(), 1u);
}

TEST_F(JournalTest, ASaveThatFailsIsToldAndNotReportedAsSaved) {
    if (asRoot()) GTEST_SKIP() << "root can write into a read-only folder";
    Journal journal;
    journal.entries.emplace("library", entry("show-library", previous::Hidden{true}));
    // A folder that can't be written, and one that can't be made: each told by the folder's own error.
    const std::pair<fs::path, std::string> cases[] = {
        {folder(), "Permission denied"}, {temp.path() / "Application Support", "Permission denied"}};
    for (const auto& [locked, reason] : cases) {
        // In the first round this makes the journal's own folder. In the second it finds only the
        // parent, because the first round removed the folder, so the save fails at making it.
        fs::create_directories(locked);
        fs::permissions(locked, fs::perms(0555));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Engine::save(journal));
        // With no place given for the problem, the save prints the warning itself, naming the
        // journal's path even when it was a folder above it that refused.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "warning: the undo record could not be saved to " + Engine::journalURL().string() + " (" +
                      reason + "), so undo can't put back what was just changed.\n");
        // Write access comes back before the load and the removal, which needs it.
        fs::permissions(locked, fs::perms(0755));
        EXPECT_TRUE(Engine::loadJournal().entries.empty());
        fs::remove_all(folder());
    }
}

TEST_F(JournalTest, AValueJsonCantHoldSavesNothingAndKeepsTheOldFile) {
    Journal first;
    first.entries.emplace("library", entry("show-library", previous::Hidden{true}));
    ASSERT_TRUE(Engine::save(first));
    const auto before = platform::readFile(Engine::journalURL());
    // The second journal also holds the good first record, which shows that a save is all or
    // nothing: the good record isn't written without the bad one.
    Journal second = first;
    second.entries.emplace(
        "pref:com.apple.dock:autohide-delay",
        entry("dock-delay", previous::Pref{PlistValue(std::numeric_limits<double>::infinity())}));
    // JSON has no number for infinity, so the journal can't be encoded, and the file on disk must
    // keep its old bytes.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Engine::save(second));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("warning: the undo record could not be saved"),
              std::string::npos);
    EXPECT_EQ(platform::readFile(Engine::journalURL()), before);
    EXPECT_EQ(Engine::loadJournal().entries.size(), 1u);
}

// Many jobs, each loading, changing and saving the journal under the lock, keep every record.
TEST_F(JournalTest, OverlappingThreadsLoseNoRecord) {
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
        threads.emplace_back([thread] {
            for (int record = 0; record < 200; ++record) {
                // Taken anew for each record, so the threads take turns often, and held until the
                // save is done. Without it two threads could load the same journal, and the later
                // save would drop the record of the earlier one.
                const Engine::JournalLock lock;
                Journal journal = Engine::loadJournal();
                // The thread and record numbers make each key unique, so a missing record can only
                // be a lost one: 8 threads times 200 records gives the 1600 below.
                journal.entries.emplace("service:thread" + std::to_string(thread) + "." +
                                            std::to_string(record),
                                        entry("t", previous::Service{false}));
                Engine::save(journal);
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(Engine::loadJournal().entries.size(), 1600u);
}

namespace {

// Names the folder to the second process, and by being set at all tells it that it is the second
// process.
constexpr const char* childFolderVariable = "HUSHMARK_TEST_JOURNAL_FOLDER";

// Run by both processes. The prefix goes into the keys, so the two never use the same one, and
// into the tweak, so their records can be counted apart.
void recordMany(const std::string& prefix) {
    for (int record = 0; record < 200; ++record) {
        const Engine::JournalLock lock;
        Journal journal = Engine::loadJournal();
        journal.entries.emplace("service:" + prefix + "." + std::to_string(record),
                                entry(prefix, previous::Service{true}));
        Engine::save(journal);
    }
}

} // namespace

// The second process of the test below; on its own it has nothing to do.
TEST(JournalSecondProcess, Records) {
    const char* folder = std::getenv(childFolderVariable);
    // A normal run of all the tests comes here too and must not write into any journal.
    if (folder == nullptr) GTEST_SKIP() << "runs only as the second process";
    // This test doesn't use the fixture, which would point Engine at a temporary folder of its own
    // instead of the one shared with the parent.
    Engine::setFolder(fs::path(folder));
    recordMany("child");
    Engine::setFolder(std::nullopt);
}

TEST_F(JournalTest, TwoProcessesLoseNoRecord) {
    testing_support::Outcome child;
    // The helper returns only once the child has ended, so it runs on a thread of its own while
    // this one records at the same time.
    std::thread second([&] {
        testing_support::RunOptions options;
        options.env[childFolderVariable] = folder().string();
        child = testing_support::run(platform::executablePath(),
                                     {"--gtest_filter=JournalSecondProcess.Records"}, options);
    });
    recordMany("parent");
    second.join();
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    // A skipped test also ends with status 0, so the status alone wouldn't show that the child
    // recorded anything.
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    const auto entries = Engine::loadJournal().entries;
    EXPECT_EQ(entries.size(), 400u);
    // The total of 400 is checked above; this shows that 200 of them are the child's, so the other
    // half is the parent's.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const auto& item) { return item.second.tweak == "child"; }),
              200);
}

// Showing the journal never waits for a job that holds it.
TEST_F(JournalTest, APlainLoadDoesNotWaitForAHeldLock) {
    Journal journal;
    journal.entries.emplace("library", entry("show-library", previous::Hidden{true}));
    ASSERT_TRUE(Engine::save(journal));
    const Engine::JournalLock held;
    // Loads on another thread, as one that doesn't hold the lock, and the time limit below turns a
    // wait into a failure.
    auto shown = std::async(std::launch::async, [] { return Engine::loadJournal().entries.size(); });
    ASSERT_EQ(shown.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(shown.get(), 1u);
}

// A run that plans a profile change lets the journal go while it waits for the profile's lock, and
// holds both from then on: the second plan and the changes after it are made under the journal's.
TEST_F(JournalTest, ARunThatPlansAProfileChangeHoldsTheJournalAgain) {
    // Whether another job of this process could take the lock now.
    const auto free = [](auto take) {
        return std::async(std::launch::async,
                          [&] {
                              // The lock asks this while it waits. The first three answers are
                              // false and the fourth is true, so a probe of a lock held elsewhere
                              // gives up with nothing held instead of waiting for good.
                              int tries = 0;
                              return take([&] { return ++tries > 3; });
                          })
            .get();
    };
    const auto journalFree = [&] {
        // The lock taken by the probe is a temporary, gone as soon as the answer is known, so
        // probing doesn't keep it from the run.
        return free(
            [](const SharedLock::Cancel& cancel) { return Engine::JournalLock(cancel).held() != nullptr; });
    };
    const auto profileFree = [&] {
        return free([](const SharedLock::Cancel& cancel) { return Profile::Lock(cancel).held() != nullptr; });
    };

    RunLocks locks;
    // One item for each time the plan is made, so the list shows how often that happened as well
    // as whether the journal was free.
    std::vector<bool> planned;
    const auto plan = locks.plan([&] {
        planned.push_back(journalFree());
        Plan made;
        // Contents for the profile, even empty ones, make this a plan that changes the profile and
        // so needs the profile's lock.
        made.profile = Profile::Contents{};
        return made;
    });
    ASSERT_TRUE(plan);
    // The plan was made twice, and the journal was held both times. The second one is needed
    // because another job may have changed the journal while it was let go.
    EXPECT_EQ(planned, (std::vector<bool>{false, false}));
    EXPECT_NE(locks.heldProfile(), nullptr);
    EXPECT_FALSE(journalFree());
    EXPECT_FALSE(profileFree());
    // Lets both locks go at once, while the object itself lives on.
    locks.release();
    EXPECT_TRUE(journalFree());
    EXPECT_TRUE(profileFree());
}
