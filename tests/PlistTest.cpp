#include "platform/Plist.hpp"

#include "Hostile.hpp"
#include "Lookup.hpp"
#include "platform/Files.hpp"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using hushmark::platform::Plist;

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

TEST(Plist, TextsWithANulAreNotWrittenCutShort) {
    const std::string nul("a\0b", 3);
    EXPECT_FALSE(Plist(Plist::Dictionary{{"k", nul}}).serialize(Plist::Format::binary));
    EXPECT_FALSE(Plist(Plist::Dictionary{{nul, 1}}).serialize(Plist::Format::xml));
    EXPECT_FALSE(Plist(Plist::Array{Plist::Array{nul}}).serialize(Plist::Format::xml));
}

TEST(Plist, DatesTheFormatCantHoldAreNotWrittenAsOthers) {
    for (const double seconds : {-2147483648.5, 2147483648.0, 3e9, -1e300, std::nan("")})
        EXPECT_FALSE(Plist(Plist::Array{Plist::Date{seconds}}).serialize(Plist::Format::binary)) << seconds;
    for (const double seconds : {-2147483648.0, 2147483647.5, 0.25}) {
        const auto bytes = Plist(Plist::Date{seconds}).serialize(Plist::Format::binary);
        ASSERT_TRUE(bytes) << seconds;
        EXPECT_EQ(Plist::parse(*bytes), Plist(Plist::Date{seconds})) << seconds;
    }
}

TEST(Plist, NestingPastAnyRealListIsUnreadableNotFatal) {
    const auto nested = [](int depth) {
        std::string text = "<plist version=\"1.0\">";
        for (int i = 0; i < depth; ++i) text += i % 2 == 0 ? "<array>" : "<dict><key>k</key>";
        for (int i = depth - 1; i >= 0; --i) text += i % 2 == 0 ? "</array>" : "</dict>";
        return text + "</plist>";
    };
    EXPECT_TRUE(Plist::parse(nested(512)));
    for (const int depth : {513, 100000}) {
        std::string problem;
        EXPECT_FALSE(Plist::parse(nested(depth), &problem)) << depth;
        EXPECT_EQ(problem, "it is nested deeper than Hushmark reads") << depth;
    }
}

TEST(Plist, IntegersBeyondTheSignedRangeAreUnreadableNotWrapped) {
    const auto document = [](const std::string& number) {
        return "<plist version=\"1.0\"><dict><key>n</key><integer>" + number + "</integer></dict></plist>";
    };
    for (const auto& [number, value] : {std::pair<std::string, std::int64_t>{"-1", -1},
                                        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
                                        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()}}) {
        auto read = Plist::parse(document(number));
        ASSERT_TRUE(read) << number;
        EXPECT_EQ(testing_support::at(*read, "n"), Plist(value)) << number;
    }
    for (const std::string number : {"9223372036854775808", "18446744073709551615"}) {
        std::string problem;
        EXPECT_FALSE(Plist::parse(document(number), &problem)) << number;
        EXPECT_EQ(problem, "it holds an integer above the 64-bit signed range, which Hushmark can't read");
    }
}
