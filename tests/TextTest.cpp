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
        // Nothing drawn, yet a line can pass for another: it ends, it reads backwards, or it hides a break.
        {"com.example.sync\xE2\x80\xA8  com.example.other  on",
         "com.example.sync\\u2028  com.example.other  on"},
        {"para\xE2\x80\xA9graph", "para\\u2029graph"},
        {"com.example.\xE2\x80\xAE"
         "ffo\xE2\x80\xAC",
         "com.example.\\u202effo\\u202c"},
        {"\xE2\x81\xA6isolate\xE2\x81\xA9 \xD8\x9C \xE2\x80\x8E\xE2\x80\x8F",
         "\\u2066isolate\\u2069 \\u061c \\u200e\\u200f"},
        {"zero\xE2\x80\x8Bwidth\xE2\x80\x8C\xE2\x80\x8D\xE2\x81\xA0\xEF\xBB\xBF",
         "zero\\u200bwidth\\u200c\\u200d\\u2060\\ufeff"},
        // Format characters and fillers that show as nothing, in and beyond the first plane.
        {"soft\xC2\xADhyphen\xCD\x8F\xE1\xA0\x8E\xE2\x81\xA1\xE2\x81\xA4\xE3\x85\xA4\xF0\x9D\x85\xB3",
         "soft\\u00adhyphen\\u034f\\u180e\\u2061\\u2064\\u3164\\U0001d173"},
        // Variation selectors stay: an emoji needs its own.
        {"\xE2\x9D\xA4\xEF\xB8\x8F", "\xE2\x9D\xA4\xEF\xB8\x8F"},
        // Blanks of every width stay: they are seen as blanks.
        {"a\xE2\x80\x83"
         "b\xC2\xA0"
         "c",
         "a\xE2\x80\x83"
         "b\xC2\xA0"
         "c"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(visible(text), shown) << shown;
}

TEST(Text, VisibleLinesKeepsOnlyTheLineBreaks) {
    EXPECT_EQ(hushmark::platform::visibleLines("first\x1b[1m\nsecond\r\n\nlast\t\xE2\x80\xA8more"),
              "first\\x1b[1m\nsecond\\x0d\n\nlast\\x09\\u2028more");
}
