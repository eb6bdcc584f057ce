/*
 * Converts between bytes and Base64 text with OpenSSL's block functions, correcting around them
 * for the terminator and the padding they leave to the caller.
 */
#include "platform/Base64.hpp"

#include <openssl/evp.h>

namespace hushmark::platform {

std::string base64(const std::vector<std::uint8_t>& bytes) {
    // The extra character is for the NUL that `EVP_EncodeBlock` writes but doesn't count: 4 bytes
    // need 9, and the text is then cut to 8.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text) {
    // OpenSSL's decoder skips blanks and ignores padding, so the form is checked here first.
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    // A "=" before the padding fails here, as in "A===".
    for (size_t at = 0; at < text.size() - padding; ++at) {
        const char c = text[at];
        const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '+' || c == '/';
        if (!inAlphabet) return std::nullopt;
    }
    if (text.empty()) return std::vector<std::uint8_t>{};
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    // The decoder counts padding as zero bytes: "QQ==" yields 3, less 2 leaves 1.
    bytes.resize(static_cast<size_t>(length) - padding);
    return bytes;
}

} // namespace hushmark::platform
