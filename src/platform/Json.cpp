#include "platform/Json.hpp"

namespace hushmark::platform {

namespace {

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

} // namespace hushmark::platform
