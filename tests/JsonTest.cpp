/*
 * Pins the exact text prettyJson writes and which JSON values integral accepts, because a parse
 * round trip alone would not notice changed spacing or key order.
 */
#include "platform/Json.hpp"

#include <gtest/gtest.h>

TEST(Json, PrettyLayoutWithSortedKeys) {
    nlohmann::json value = nlohmann::json::array();
    // The title goes in before the id, so the expected order below cannot come from insertion
    // order.
    value.push_back({{"title", "Siri and \"Siri\" AI"}, {"id", "siri"}});
    value.push_back(
        {{"nested", {{"b", nlohmann::json::array()}, {"a", nlohmann::json::object()}}}, {"n", 1.5}});
    EXPECT_EQ(hushmark::platform::prettyJson(value), R"([
  {
    "id" : "siri",
    "title" : "Siri and \"Siri\" AI"
  },
  {
    "n" : 1.5,
    "nested" : {
      "a" : {},
      "b" : []
    }
  }
])");
    EXPECT_EQ(hushmark::platform::prettyJson(nlohmann::json::array()), "[]");
    EXPECT_EQ(nlohmann::json::parse(hushmark::platform::prettyJson(value)), value);
}

TEST(Json, OneRuleForIntegers) {
    using hushmark::platform::integral;
    // The value decides, not the spelling: 2.0 gives 2, while 9.3e18 is whole but exceeds the
    // 64-bit maximum of about 9.22e18.
    const std::pair<const char*, std::optional<std::int64_t>> table[] = {
        {"0", 0},
        {"-7", -7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"2.0", 2},
        {"1e3", 1000},
        {"9223372036854775808", std::nullopt}, // unsigned above the range: refused, not wrapped
        {"18446744073709551615", std::nullopt},
        {"9.3e18", std::nullopt},
        {"0.5", std::nullopt},
        {"true", std::nullopt},
        {"\"1\"", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& [text, expected] : table)
        EXPECT_EQ(integral(nlohmann::json::parse(text)), expected) << text;
}
