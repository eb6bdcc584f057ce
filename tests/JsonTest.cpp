#include "platform/Json.hpp"

#include <gtest/gtest.h>

TEST(Json, PrettyLayoutWithSortedKeys) {
    nlohmann::json value = nlohmann::json::array();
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
