#include "platform/Plist.hpp"

#include "Exact.hpp"
#include "Hostile.hpp"
#include "Lookup.hpp"
#include "platform/Files.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using hushmark::platform::Plist;
using testing_support::difference;

namespace {

Plist everyKind() {
    return Plist::Dictionary{
        {"yes", true},
        {"no", false},
        {"zero", 0},
        {"negative", std::int64_t{-5}},
        {"largest", std::numeric_limits<std::int64_t>::max()},
        {"smallest", std::numeric_limits<std::int64_t>::min()},
        {"whole real", 1.0},
        {"real", -2.5},
        {"text", "<tag> & \"quotes\" 'n' \xc3\xa9\xf0\x9f\x99\x82"},
        {"empty text", ""},
        {"date", Plist::Date{757382400}}, // XML keeps whole seconds only
        {"uid", Plist::Uid{7}},
        {"unsigned", Plist::Unsigned{std::numeric_limits<std::uint64_t>::max()}},
        {"data", Plist::Data{0, 1, 2, 255, 0}},
        {"empty data", Plist::Data{}},
        {"array", Plist::Array{1, "two", 3.0, Plist::Array{}, Plist::Dictionary{}}},
        {"nested", Plist::Dictionary{{"inner", Plist::Dictionary{{"key with spaces", true}}}}},
    };
}

} // namespace

TEST(Plist, EveryKindRoundTripsInBothFormats) {
    const Plist original = everyKind();
    for (auto format : {Plist::Format::xml, Plist::Format::binary}) {
        auto bytes = original.serialize(format);
        ASSERT_TRUE(bytes);
        auto back = Plist::parse(*bytes);
        ASSERT_TRUE(back) << static_cast<int>(format);
        for (const auto& [key, value] : *original.dictionary()) {
            const Plist* read = back->find(key);
            ASSERT_NE(read, nullptr) << key;
            EXPECT_TRUE(*read == value) << key << " in format " << static_cast<int>(format);
        }
        EXPECT_TRUE(*back == original);
    }
}

TEST(Plist, AnotherWritersFilesReadAndWriteBackBitForBit) {
    for (const auto& [name, format] : {std::pair{"exact-values.bplist", Plist::Format::binary},
                                       std::pair{"exact-values.xml", Plist::Format::xml}}) {
        std::string problem;
        const auto read = Plist::read(std::filesystem::path(HUSHMARK_FIXTURES) / "preferences" / name,
                                      hushmark::platform::FinalLink::follow, &problem);
        ASSERT_TRUE(read) << name << ": " << problem;
        EXPECT_EQ(difference(*read, testing_support::exactValues(format)), std::nullopt) << name;
        const auto back = Plist::parse(*read->serialize(Plist::Format::binary));
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(difference(*back, *read), std::nullopt) << name;
    }
}

TEST(Plist, KindsStayApart) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>b</key><true/><key>i</key><integer>1</integer><key>r</key><real>1</real><key>s</key><string>1</string>
</dict></plist>)";
    auto value = Plist::parse(xml);
    ASSERT_TRUE(value);
    EXPECT_EQ(testing_support::at(*value, "b").kind(), Plist::Kind::boolean);
    EXPECT_EQ(testing_support::at(*value, "i").kind(), Plist::Kind::integer);
    EXPECT_EQ(testing_support::at(*value, "r").kind(), Plist::Kind::real);
    EXPECT_EQ(testing_support::at(*value, "s").kind(), Plist::Kind::text);
    EXPECT_NE(Plist(true), Plist(1));
    EXPECT_NE(Plist(1), Plist(1.0));
    EXPECT_EQ(value->find("missing"), nullptr);
}

TEST(Plist, BrokenDocumentsReadAsNothing) {
    for (const char* bytes :
         {"", "garbage", "<plist><dict><key>a</key><true/>",
          "<plist><dict><key>a</key><intger>1</intger></dict></plist>", "bplist00\x01\x02"}) {
        EXPECT_FALSE(Plist::parse(bytes)) << bytes;
    }
}

TEST(Plist, ReadsFilesAndMissingFilesReadAsNothing) {
    auto dir = std::filesystem::temp_directory_path() / ("hushmark-plist-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "a file.plist";
    ASSERT_EQ(hushmark::platform::writeFileAtomically(
                  file, *Plist(Plist::Dictionary{{"k", 2}}).serialize(Plist::Format::binary)),
              "");
    auto read = Plist::read(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read->find("k"), Plist(2));
    EXPECT_FALSE(Plist::read(dir / "missing.plist"));
    std::filesystem::remove_all(dir);
}

TEST(Plist, TextsAndKeysWithANulAreUnreadableNotFatal) {
    using testing_support::nulMark;
    const std::string odd = "\xc3\xa9" + nulMark + "b";
    const struct {
        const char* where;
        Plist value;
    } cases[] = {
        {"text", Plist::Dictionary{{"Label", odd}}},
        {"key", Plist::Dictionary{{"L" + odd, "x"}}},
        {"array", Plist::Array{"fine", odd}},
        {"nested key", Plist::Dictionary{{"a", Plist::Dictionary{{odd, 1}}}}},
    };
    for (const auto& [where, value] : cases) {
        const std::string bytes = testing_support::withNul(value);
        ASSERT_EQ(bytes.find(nulMark), std::string::npos) << where;
        std::string problem;
        EXPECT_FALSE(Plist::parse(bytes, &problem)) << where;
        EXPECT_EQ(problem, "it holds a text with a NUL character, which Hushmark can't read") << where;
    }
    // The same lists without the NUL read, so the fault is only the NUL.
    for (const auto& [where, value] : cases)
        EXPECT_TRUE(Plist::parse(*value.serialize(Plist::Format::binary))) << where;
}

TEST(Plist, HalfAUTF16PairIsUnreadableNotDropped) {
    // U+1F642 is the pair D83D DE42 in a binary list; libplist would drop either half alone. The
    // longer text gives its length in an integer after the marker. The pair ends the text, so the
    // halves put in its place are: a high one followed by another unit, a low one without its high
    // one, and a high one as the text's last unit.
    const std::string pair = "\xd8\x3d\xde\x42";
    for (const std::string text : {"a\xf0\x9f\x99\x82", "longer than fifteen units \xf0\x9f\x99\x82"}) {
        const std::string bytes = *Plist(Plist::Dictionary{{"k", text}}).serialize(Plist::Format::binary);
        ASSERT_NE(bytes.find(pair), std::string::npos);
        for (const std::string& half :
             {std::string("\xd8\x3d\x00\x62", 4), std::string("\x00\x62\xde\x42", 4),
              std::string("\x00\x62\xd8\x3d", 4)}) {
            std::string broken = bytes;
            broken.replace(broken.find(pair), pair.size(), half);
            std::string problem;
            EXPECT_FALSE(Plist::parse(broken, &problem)) << text;
            EXPECT_EQ(problem, "it holds a text with half a UTF-16 pair, which Hushmark can't read") << text;
        }
        EXPECT_EQ(testing_support::at(*Plist::parse(bytes), "k"), Plist(text));
    }
}

TEST(Plist, TextsThatArentUTF8AreUnreadableNotWrittenBackAsOthers) {
    // libplist passes such bytes through: written back, they would become another text or a list that
    // no one can read.
    const auto binary = [](const Plist::Dictionary& values) {
        std::string bytes = *Plist(values).serialize(Plist::Format::binary);
        std::replace(bytes.begin(), bytes.end(), '~', '\xff');
        return bytes;
    };
    const auto xml = [](const std::string& inner) {
        return "<plist version=\"1.0\"><dict>" + inner + "</dict></plist>";
    };
    for (const std::string& bytes :
         {binary({{"k", "a~"}}), binary({{"key~", 1}}), xml("<key>k</key><string>a\xc3</string>"),
          xml("<key>k\xff</key><true/>")}) {
        std::string problem;
        EXPECT_FALSE(Plist::parse(bytes, &problem));
        EXPECT_EQ(problem, "it holds a text that isn't valid UTF-8, which Hushmark can't read");
    }
}

TEST(Plist, TextsWithANulAreNotWrittenCutShort) {
    const std::string nul("a\0b", 3);
    EXPECT_FALSE(Plist(Plist::Dictionary{{"k", nul}}).serialize(Plist::Format::binary));
    EXPECT_FALSE(Plist(Plist::Dictionary{{nul, 1}}).serialize(Plist::Format::xml));
    EXPECT_FALSE(Plist(Plist::Array{Plist::Array{nul}}).serialize(Plist::Format::xml));
}

TEST(Plist, BinaryKeepsEveryDateAsItsDoubleAndXMLRefusesWhatItCantHold) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const double seconds : {-63113904000.0, 63113904000.0, 613892160.229523, 613892160.22952312,
                                 -0.000001, -0.0, 1e300, -inf, std::nan("")}) {
        const Plist value(Plist::Array{Plist::Date{seconds}, Plist::Date{seconds + 1}, seconds});
        const auto bytes = value.serialize(Plist::Format::binary);
        ASSERT_TRUE(bytes) << seconds;
        const auto back = Plist::parse(*bytes);
        ASSERT_TRUE(back) << seconds;
        EXPECT_EQ(difference(*back, value), std::nullopt) << seconds;
    }
    // XML holds a date through 32-bit seconds: one outside them is not written as another date.
    for (const double seconds : {-2147483648.5, 2147483648.0, 3e9, -1e300, std::nan("")})
        EXPECT_FALSE(Plist(Plist::Array{Plist::Date{seconds}}).serialize(Plist::Format::xml)) << seconds;
    for (const double seconds : {-2147483648.0, 2147483647.0}) {
        const auto bytes = Plist(Plist::Date{seconds}).serialize(Plist::Format::xml);
        ASSERT_TRUE(bytes) << seconds;
        EXPECT_EQ(Plist::parse(*bytes), Plist(Plist::Date{seconds})) << seconds;
    }
}

// libplist reads both formats, and frees what it read, recursing once per level: a list deep enough to
// overflow the stack is refused before libplist sees it.
TEST(Plist, NestingPastAnyRealListIsUnreadableNotFatal) {
    using testing_support::nestedList;
    for (const bool binary : {false, true})
        for (const bool dictionaries : {false, true}) {
            SCOPED_TRACE(std::string(binary ? "binary " : "XML ") +
                         (dictionaries ? "dictionaries" : "arrays"));
            EXPECT_TRUE(Plist::parse(nestedList(Plist::deepest, dictionaries, binary)));
            for (const int depth : {Plist::deepest + 1, binary ? 100000 : 1000000}) {
                std::string problem;
                EXPECT_FALSE(Plist::parse(nestedList(depth, dictionaries, binary), &problem)) << depth;
                EXPECT_EQ(problem, Plist::tooDeep) << depth;
            }
        }
}

// Sets nest as arrays do, and libplist reads them alike; a level reached through a container shared
// with a shallower place counts at its deepest. Chain n of arrays ends in chain n - 1's head, and the
// top holds every head in order, so the walk meets each chain first where it is shallow.
TEST(Plist, BinaryNestingCountsSetsAndSharedContainers) {
    using testing_support::binaryList;
    using testing_support::RawObject;
    std::vector<RawObject> sets;
    constexpr std::uint32_t depth = 100000;
    for (std::uint32_t n = 0; n < depth; ++n)
        sets.push_back(n + 1 < depth ? RawObject{"\xc1", {n + 1}} : RawObject{"\xc0", {}});
    std::string problem;
    EXPECT_FALSE(Plist::parse(binaryList(sets), &problem));
    EXPECT_EQ(problem, Plist::tooDeep);

    constexpr std::uint32_t chains = 196, length = 510;
    std::vector<RawObject> shared{{std::string("\xaf\x11\x00\xc4", 4), {}}}; // an array of 196
    for (std::uint32_t chain = 0; chain < chains; ++chain) {
        const std::uint32_t head = 1 + chain * length;
        shared[0].references.push_back(head);
        for (std::uint32_t level = 0; level < length; ++level) {
            if (level + 1 < length)
                shared.push_back({"\xa1", {head + level + 1}});
            else if (chain == 0)
                shared.push_back({"\xa0", {}});
            else
                shared.push_back({"\xa1", {head - length}});
        }
    }
    problem.clear();
    EXPECT_FALSE(Plist::parse(binaryList(shared), &problem));
    EXPECT_EQ(problem, Plist::tooDeep);
}

// XML levels whose closing tags stand where libplist doesn't read them (in a comment, a processing
// instruction, a document type or an attribute) still count, as it nests them all.
TEST(Plist, XMLNestingCountsOnlyTheClosingTagsLibplistReads) {
    constexpr int depth = 300000; // deeper than libplist's free survives on the stack
    for (const std::string level : {"<array><!-- </array> -->", "<array><?pi \"?>\" </array> ?>",
                                    "<array><!DOCTYPE x [ \"]>\" </array> ]>", "<array a=\"</array>\">"}) {
        std::string text = "<plist version=\"1.0\">";
        for (int i = 0; i < depth; ++i) text += level;
        for (int i = 0; i < depth; ++i) text += "</array>";
        std::string problem;
        EXPECT_FALSE(Plist::parse(text + "</plist>", &problem)) << level;
        EXPECT_EQ(problem, Plist::tooDeep) << level;
    }
}

// A binary list's objects refer to each other by number; libplist follows each reference anew.
TEST(Plist, BinaryReferencesThatLoopOrUnfoldPastTheBytesAreRefused) {
    using testing_support::binaryList;
    using testing_support::RawObject;
    const std::pair<std::string, std::string> refused[] = {
        {binaryList({{"\xa1", {0}}}), "it isn't a property list"},
        {binaryList({{"\xa2", {1, 2}}, {"\x09", {}}, {"\xa1", {0}}}), "it isn't a property list"},
        {binaryList({{"\xd1", {1, 0}}, {"\x51k", {}}}), "it isn't a property list"},
        {binaryList({{"\xa1", {7}}}), "it isn't a property list"},
        {binaryList({{"\xaf\x13\x7f\xff\xff\xff\xff\xff\xff\xff", {}}}), "it isn't a property list"},
    };
    for (const auto& [bytes, reason] : refused) {
        std::string problem;
        EXPECT_FALSE(Plist::parse(bytes, &problem));
        EXPECT_EQ(problem, reason);
    }
    // An offset past the list, or into its header: libplist would point past its bytes.
    for (const std::uint64_t offset : {~std::uint64_t{0}, std::uint64_t{1} << 40, std::uint64_t{3}}) {
        std::string bytes = std::string("bplist00") + "\xa1\x01" + "\x09";
        const size_t table = bytes.size();
        for (const std::uint64_t at : {std::uint64_t{8}, offset})
            for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(at >> shift);
        bytes += std::string(6, '\0') + "\x08\x01";
        for (const std::uint64_t figure : {std::uint64_t{2}, std::uint64_t{0}, std::uint64_t{table}})
            for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(figure >> shift);
        std::string problem;
        EXPECT_FALSE(Plist::parse(bytes, &problem)) << offset;
        EXPECT_EQ(problem, "it isn't a property list") << offset;
    }
    // Array n holds array n + 1 twice: 60 levels, 2^60 values for libplist to build.
    std::vector<RawObject> doubling;
    for (std::uint32_t n = 0; n < 60; ++n)
        doubling.push_back(n < 59 ? RawObject{"\xa2", {n + 1, n + 1}} : RawObject{"\xa0", {}});
    std::string problem;
    EXPECT_FALSE(Plist::parse(binaryList(doubling), &problem));
    EXPECT_EQ(problem, "it unfolds into more values than Hushmark reads");

    // What writers share, equal keys and values, reads as before (here nearly a value per byte); so does
    // an array stored under a few keys.
    Plist::Dictionary settings;
    for (const char key : std::string("abcdefghijklmn")) settings[std::string(1, key)] = "same";
    const Plist many(Plist::Array(200, settings));
    const auto written = many.serialize(Plist::Format::binary);
    ASSERT_TRUE(written);
    EXPECT_EQ(Plist::parse(*written), many);
    std::vector<RawObject> stored{
        {"\xa3", {1, 1, 1}}, {"\xaf\x10\xc8", std::vector<std::uint32_t>(200, 2)}, {"\x09", {}}};
    const auto shared = Plist::parse(binaryList(stored));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->array()->size(), 3u);
}

TEST(Plist, IntegersKeepTheirSignAndWidth) {
    constexpr auto largest = std::numeric_limits<std::uint64_t>::max();
    const auto document = [](const std::string& number) {
        return "<plist version=\"1.0\"><dict><key>n</key><integer>" + number + "</integer></dict></plist>";
    };
    const std::pair<std::string, Plist> table[] = {
        {"-1", std::int64_t{-1}},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", Plist::Unsigned{std::uint64_t{1} << 63}},
        {"18446744073709551615", Plist::Unsigned{largest}},
    };
    for (const auto& [number, value] : table) {
        const auto read = Plist::parse(document(number));
        ASSERT_TRUE(read) << number;
        EXPECT_EQ(testing_support::at(*read, "n"), value) << number;
        for (const auto format : {Plist::Format::xml, Plist::Format::binary})
            EXPECT_EQ(Plist::parse(*read->serialize(format)), read) << number;
    }
    // libplist's XML writer can't negate the smallest integer; it is written all the same, beside the
    // unsigned number its placeholder would be.
    const Plist extremes(Plist::Array{std::numeric_limits<std::int64_t>::min(),
                                      Plist::Unsigned{std::uint64_t{1} << 63}, Plist::Data{}});
    const auto xml = extremes.serialize(Plist::Format::xml);
    ASSERT_TRUE(xml);
    EXPECT_TRUE(xml->find("<integer>-9223372036854775808</integer>") != std::string::npos) << *xml;
    EXPECT_EQ(Plist::parse(*xml), extremes);
    // Each number has one form.
    EXPECT_EQ(Plist(Plist::Unsigned{5}), Plist(5));
    EXPECT_EQ(Plist(Plist::Unsigned{largest}).kind(), Plist::Kind::unsignedInteger);

    // macOS writes 16 bytes only for the unsigned ones; wider numbers can't be carried, so aren't read.
    std::string wide = *Plist(Plist::Array{Plist::Unsigned{largest}}).serialize(Plist::Format::binary);
    const auto at = wide.find(std::string("\x14") + std::string(8, '\0'));
    ASSERT_NE(at, std::string::npos);
    wide[at + 1] = 1;
    std::string problem;
    EXPECT_FALSE(Plist::parse(wide, &problem));
    EXPECT_EQ(problem, "it holds an integer wider than 64 bits, which Hushmark can't read");
}

TEST(Plist, XMLReadsADictionaryOfOnlyCFUIDAsAUID) {
    const auto read = [](const std::string& inner) {
        const auto value = Plist::parse("<plist version=\"1.0\"><dict>" + inner + "</dict></plist>");
        return value ? *value : Plist(false);
    };
    EXPECT_EQ(read("<key>CF$UID</key><integer>7</integer>"), Plist(Plist::Uid{7}));
    EXPECT_EQ(read("<key>CF$UID</key><integer>4294967295</integer>"), Plist(Plist::Uid{4294967295}));
    for (const std::string other :
         {"<key>CF$UID</key><integer>-1</integer>", "<key>CF$UID</key><integer>4294967296</integer>",
          "<key>CF$UID</key><string>7</string>",
          "<key>CF$UID</key><integer>7</integer><key>more</key><true/>"})
        EXPECT_EQ(read(other).kind(), Plist::Kind::dictionary) << other;
    // In a binary list a UID has its own kind, and such a dictionary stays one.
    const Plist dictionary(Plist::Dictionary{{"CF$UID", 7}});
    EXPECT_EQ(Plist::parse(*dictionary.serialize(Plist::Format::binary)), dictionary);
    EXPECT_FALSE(Plist(Plist::Uid{std::uint64_t{1} << 32}).serialize(Plist::Format::binary));
}

TEST(Plist, XMLValuesLibplistWouldReadAsOthersMakeTheListUnreadable) {
    const auto document = [](const std::string& inner) {
        return "<plist version=\"1.0\"><dict><key>a</key><array>" + inner + "</array></dict></plist>";
    };
    const std::string date = "it holds a malformed date, which Hushmark can't read";
    const std::string integer = "it holds a malformed integer, which Hushmark can't read";
    const std::string wide = "it holds an integer wider than 64 bits, which Hushmark can't read";
    const std::string real = "it holds a malformed real, which Hushmark can't read";
    // libplist reads each as another value: 1970, a date without its fraction or moved to another day,
    // an integer at its limit or in octal, 0.0.
    const std::pair<std::string, std::string> refused[] = {
        {"<date>garbage</date>", date},
        {"<date>2020-01-01</date>", date},
        {"<date>2020-01-01T00:00:00.5Z</date>", date},
        {"<date>2021-02-29T00:00:00Z</date>", date},
        {"<date>2020-13-01T00:00:00Z</date>", date},
        {"<date>0000-01-01T00:00:00Z</date>", date},
        {"<date/>", date},
        {"<integer>-9223372036854775809</integer>", wide},
        {"<integer>18446744073709551616</integer>", wide},
        {"<integer>0x10000000000000000</integer>", wide},
        {"<integer>010</integer>", integer},
        {"<integer>+5</integer>", integer},
        {"<integer> 5</integer>", integer},
        {"<integer>5 </integer>", integer},
        {"<integer>0x</integer>", integer},
        {"<integer></integer>", integer},
        {"<integer kind=\"x\">5</integer>", integer},
        {"<real>abc</real>", real},
        {"<real>1.5x</real>", real},
        {"<real> 1</real>", real},
        {"<real>nan(1)</real>", real},
        {"<real>-nan</real>", real},
        {"<real><![CDATA[1]]></real>", real},
        {"<real/>", real},
    };
    for (const auto& [inner, reason] : refused) {
        std::string problem;
        EXPECT_FALSE(Plist::parse(document(inner), &problem)) << inner;
        EXPECT_EQ(problem, reason) << inner;
    }
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::pair<std::string, Plist> read[] = {
        {"<date>2020-02-29T23:59:59Z</date>", Plist::Date{604713599}},
        {"<integer>0</integer>", 0},
        {"<integer>-0x10</integer>", -16},
        {"<integer>0xffffffffffffffff</integer>", Plist::Unsigned{std::numeric_limits<std::uint64_t>::max()}},
        {"<real>+infinity</real>", inf},
        {"<real>-infinity</real>", -inf},
        {"<real>.5e1</real>", 5.0},
        {"<real>-0</real>", -0.0},
        // Comments and CDATA sections hold no values.
        {"<!-- <date>x</date> --><string><![CDATA[<integer>x</integer>]]></string>", "<integer>x</integer>"},
    };
    for (const auto& [inner, value] : read) {
        std::string problem;
        const auto parsed = Plist::parse(document(inner), &problem);
        ASSERT_TRUE(parsed) << inner << ": " << problem;
        EXPECT_EQ(difference(testing_support::at(*parsed, "a"), Plist::Array{value}), std::nullopt) << inner;
    }
    const auto nan = Plist::parse(document("<real>nan</real>"));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*testing_support::at(*nan, "a").array()->at(0).real()));
}

// libplist reads the first part of such a list as the whole of it, and a write would drop the rest.
TEST(Plist, XMLListsAreReadWholeOrNotAtAll) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    const std::string first = "<dict><key>ShowPathbar</key><true/></dict>";
    const std::string after = "it holds more after its end";
    const std::string keyAlone = "it holds a key without a value";
    const std::string keyOutside = "it holds a key outside a dictionary";
    const std::pair<std::string, std::string> refused[] = {
        {head + first + "</plist>\n" + head +
             "<dict><key>FXPreferredViewStyle</key><string>Nlsv</string>"
             "</dict></plist>\n",
         after},
        {head + first + "</plist>garbage", after},
        {head + first + "</plist>\n<key>more</key>", after},
        {head + first + "</plist><![CDATA[x]]>", after},
        {head + first + "</plist><!DOCTYPE plist>", after},
        // Inside <plist> as after it: libplist reads a second value there as if the first were all.
        {head + first + "\n<dict><key>FXPreferredViewStyle</key><string>Nlsv</string></dict>\n</plist>\n",
         after},
        {head + first + "<string>b</string></plist>", after},
        {head + first + "<array><string>b</string></array></plist>", after},
        {head + "<dict/><string>b</string></plist>", after},
        {head + first + "text</plist>", after},
        {head + first + "\n", "it isn't a property list"},
        {first + "<dict><key>b</key><true/></dict>", after},
        {"<string>a</string>b", after},
        {head + "<dict><key>a</key><true/><key>b</key></dict></plist>", keyAlone},
        {head + "<dict><key>a</key><dict><key>b</key></dict></dict></plist>", keyAlone},
        {head + "<dict><key>a</key><key>b</key><true/></dict></plist>", keyAlone},
        {head + "<array><key>a</key><true/></array></plist>", keyOutside},
        {head + "<key>a</key></plist>", keyOutside},
        {"<key/>", keyOutside},
    };
    for (const auto& [bytes, reason] : refused) {
        std::string problem;
        EXPECT_FALSE(Plist::parse(bytes, &problem)) << bytes;
        EXPECT_EQ(problem, reason) << bytes;
    }
    // What may follow the value, and the markup that stands for no value anywhere in it.
    const std::string read[] = {
        head + first + "</plist>\n<!-- written by hand -->\n<?editor saved?>\n \t\r\n",
        head + first + "\n<!-- written by hand --><?editor saved?>\n</plist>",
        head + "<dict><!-- <key>x</key> --><key>ShowPathbar</key><?pi <key>?><true/></dict></plist>",
        head + "<dict><key>ShowPathbar</key><true/><key>t</key><string><![CDATA[</dict><key>]]></string>"
               "<key>e</key><dict/></dict></plist>",
        first,
    };
    for (const auto& bytes : read) {
        std::string problem;
        EXPECT_TRUE(Plist::parse(bytes, &problem)) << bytes << ": " << problem;
    }
}

// Every fourth year is a leap year, except a century's, except every fourth century's.
TEST(Plist, XMLDatesKnowWhichYearsHaveAFebruary29) {
    const std::pair<std::string, std::optional<double>> table[] = {
        {"2000-02-29", -26524800},
        {"2024-02-29", 730857600},
        {"2023-02-29", std::nullopt},
        {"2100-02-29", std::nullopt},
    };
    for (const auto& [day, seconds] : table) {
        const std::string document =
            "<plist version=\"1.0\"><array><date>" + day + "T00:00:00Z</date></array></plist>";
        std::string problem;
        const auto parsed = Plist::parse(document, &problem);
        if (!seconds) {
            EXPECT_FALSE(parsed) << day;
            EXPECT_EQ(problem, "it holds a malformed date, which Hushmark can't read") << day;
            continue;
        }
        ASSERT_TRUE(parsed) << day << ": " << problem;
        EXPECT_EQ(difference(*parsed, Plist::Array{Plist::Date{*seconds}}), std::nullopt) << day;
    }
}

TEST(Plist, RealsKeepTheWidthTheyWereStoredIn) {
    // libplist writes 4 bytes for any value a float holds, and 8 for a float that is not a number.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const Plist::Real table[] = {{48.0, false}, {48.0, true}, {0.1, false}, {0.1f, true},   {-0.0, false},
                                 {-0.0, true},  {nan, false}, {nan, true},  {1e300, false}, {-1e30f, true}};
    Plist::Array values(std::begin(table), std::end(table));
    const std::string bytes = *Plist(values).serialize(Plist::Format::binary);
    EXPECT_NE(bytes.find(std::string("\x23\x40\x48\0\0\0\0\0\0", 9)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("\x22\x42\x40\0\0", 5)), std::string::npos);
    const auto back = Plist::parse(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(difference(*back, Plist(values)), std::nullopt);
    EXPECT_EQ(back->serialize(Plist::Format::binary), bytes);
    // XML has no width: every real reads as 8 bytes.
    const auto xml = Plist::parse(*Plist(values).serialize(Plist::Format::xml));
    ASSERT_TRUE(xml);
    EXPECT_EQ(difference(xml->array()->at(1), Plist(48.0)), std::nullopt);
    // A real of 4 bytes holds a float's value only.
    for (const double value : {0.1, 1e300})
        EXPECT_FALSE(Plist(Plist::Real{value, true}).serialize(Plist::Format::binary)) << value;
}
