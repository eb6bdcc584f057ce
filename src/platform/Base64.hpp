// Standard Base64, as property-list data travels in JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hushmark::platform {

/// The bytes in the standard alphabet, "=" filling the last group, no line breaks.
std::string base64(const std::vector<std::uint8_t>& bytes);

/// The bytes of such a text; nothing for any other text (blanks, line breaks, missing padding).
std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text);

} // namespace hushmark::platform
