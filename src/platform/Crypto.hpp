// SHA-1 and Base64 from OpenSSL's libcrypto, opened the first time one is needed: linking it would
// make every command start slower (its relocations fault in over a hundred pages), and most
// commands never hash or encode anything.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hushmark::platform {

/// The SHA-1 digest of the bytes; nothing when libcrypto can't be opened.
std::optional<std::array<std::uint8_t, 20>> sha1(std::string_view bytes);

/// The bytes in the standard Base64 alphabet, "=" filling the last group, no line breaks; nothing
/// when libcrypto can't be opened.
std::optional<std::string> base64(const std::vector<std::uint8_t>& bytes);

/// The bytes of such a text; nothing for any other text (blanks, line breaks, missing padding).
std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text);

} // namespace hushmark::platform
