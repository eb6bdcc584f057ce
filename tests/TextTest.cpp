#include "platform/Text.hpp"

#include <gtest/gtest.h>

using hushmark::platform::visible;

TEST(Text, VisibleShowsControlCharactersAsEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"com.example.sync", "com.example.sync"},
        {"evil\x1b[2Jlabel\a", "evil\\x1b[2Jlabel\\x07"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"tab\tline\nend\x7f", "tab\\x09line\\x0aend\\x7f"},
        {"c1 \xC2\x9B"
         "31m",
         "c1 \\x9b31m"},
        {"caf\xC3\xA9 \xE2\x9C\x93", "caf\xC3\xA9 \xE2\x9C\x93"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(visible(text), shown) << shown;
}

TEST(Text, VisibleLinesKeepsOnlyTheLineBreaks) {
    EXPECT_EQ(hushmark::platform::visibleLines("first\x1b[1m\nsecond\r\n\nlast\t"),
              "first\\x1b[1m\nsecond\\x0d\n\nlast\\x09");
}
