// JSON text in the layout the program's output and files use: two-space indentation, one member per
// line, "key" : value, members in ascending key order.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace hushmark::platform {

std::string prettyJson(const nlohmann::json& value);

/// The one rule for an integer in JSON: a number with a whole value in the signed 64-bit range, also
/// when written with a fraction or an exponent (2.0, 1e3). Anything else is nothing; an unsigned number
/// above the range is refused, never wrapped to a negative one.
std::optional<std::int64_t> integral(const nlohmann::json& value);

} // namespace hushmark::platform
