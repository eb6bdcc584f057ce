/*
 * Lays JSON out as indented text by walking the value recursively, and takes exact 64-bit integers
 * out of JSON numbers. Only non-empty objects and arrays are laid out by hand; scalars, keys and
 * empty containers go through the library's compact dump.
 */
#include "platform/Json.hpp"

#include <cmath>

namespace hushmark::platform {

namespace {

// Appends no indent before its own first character, as the caller has already placed it. At depth
// 1, members get four spaces and the closing bracket two.
void write(const nlohmann::json& value, int depth, std::string& out) {
    const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
    const std::string closing(static_cast<size_t>(depth) * 2, ' ');
    if (value.is_object() && !value.empty()) {
        out += "{\n";
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first) out += ",\n";
            first = false;
            out += indent;
            // With the replace handler, invalid UTF-8 becomes U+FFFD; dump's default would throw.
            out += nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            out += " : ";
            write(member, depth + 1, out);
        }
        out += "\n" + closing + "}";
    } else if (value.is_array() && !value.empty()) {
        out += "[\n";
        bool first = true;
        for (const auto& item : value) {
            if (!first) out += ",\n";
            first = false;
            out += indent;
            write(item, depth + 1, out);
        }
        out += "\n" + closing + "]";
    } else {
        out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

} // namespace

std::string prettyJson(const nlohmann::json& value) {
    std::string out;
    write(value, 0, out);
    return out;
}

std::optional<std::int64_t> integral(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63 is a double but one past INT64_MAX, so the upper bound is strict; NaN fails the
        // comparisons and never reaches the cast.
        if (number >= -0x1p63 && number < 0x1p63 && std::floor(number) == number)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

} // namespace hushmark::platform
