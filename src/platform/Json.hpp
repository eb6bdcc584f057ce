// JSON text in the layout the program's output and files use: two-space indentation, one member per
// line, "key" : value, members in ascending key order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace hushmark::platform {

std::string prettyJson(const nlohmann::json& value);

} // namespace hushmark::platform
