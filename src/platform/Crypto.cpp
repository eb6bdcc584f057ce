/*
 * Offers SHA-1 and Base64 through a libcrypto opened at run time. Each function that needs it asks
 * `library` for the function pointers and returns nothing when they can't be had, so callers must
 * expect an empty result even for good input.
 */
#include "platform/Crypto.hpp"

#include <dlfcn.h>
#include <mutex>
#include <openssl/evp.h>

namespace hushmark::platform {

namespace {

// Typed from OpenSSL's own declarations, so a call with the wrong arguments doesn't compile.
struct Library {
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_sha1) sha1 = nullptr;
    decltype(&EVP_EncodeBlock) encode = nullptr;
    decltype(&EVP_DecodeBlock) decode = nullptr;
};

// Opened once and never closed.
const Library* library() {
    static Library loaded;
    static bool available = false;
    static std::once_flag once;
    // Runs once even when threads arrive together, and a failed attempt isn't repeated. One
    // missing symbol makes the whole library count as unavailable, so callers needn't test single
    // pointers.
    std::call_once(once, [] {
        void* handle = ::dlopen(HUSHMARK_LIBCRYPTO, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        loaded.digest = reinterpret_cast<decltype(&EVP_Digest)>(::dlsym(handle, "EVP_Digest"));
        loaded.sha1 = reinterpret_cast<decltype(&EVP_sha1)>(::dlsym(handle, "EVP_sha1"));
        loaded.encode = reinterpret_cast<decltype(&EVP_EncodeBlock)>(::dlsym(handle, "EVP_EncodeBlock"));
        loaded.decode = reinterpret_cast<decltype(&EVP_DecodeBlock)>(::dlsym(handle, "EVP_DecodeBlock"));
        available = loaded.digest && loaded.sha1 && loaded.encode && loaded.decode;
    });
    return available ? &loaded : nullptr;
}

} // namespace

std::optional<std::array<std::uint8_t, 20>> sha1(std::string_view bytes) {
    const Library* crypto = library();
    if (crypto == nullptr) return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // `EVP_Digest` returns 1 on success; the length is checked before 20 bytes are copied out.
    if (crypto->digest(bytes.data(), bytes.size(), digest, &length, crypto->sha1(), nullptr) != 1 ||
        length != 20)
        return std::nullopt;
    std::array<std::uint8_t, 20> result{};
    std::copy(digest, digest + 20, result.begin());
    return result;
}

std::optional<std::string> base64(const std::vector<std::uint8_t>& bytes) {
    const Library* crypto = library();
    if (crypto == nullptr) return std::nullopt;
    // Room for the NUL the encoder adds without counting it: 3 bytes take 5 characters, cut to 4.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = crypto->encode(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(length));
    return text;
}

std::optional<std::vector<std::uint8_t>> fromBase64(std::string_view text) {
    // OpenSSL's decoder skips blanks and ignores padding, so the form is checked here first.
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    for (size_t at = 0; at < text.size() - padding; ++at) {
        const char c = text[at];
        const bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '+' || c == '/';
        if (!inAlphabet) return std::nullopt;
    }
    // Answered before the library is asked for, so empty text decodes without it.
    if (text.empty()) return std::vector<std::uint8_t>{};
    const Library* crypto = library();
    if (crypto == nullptr) return std::nullopt;
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    const int length = crypto->decode(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    // Padding comes out as zero bytes: "QUI=" decodes to 3, and dropping 1 leaves 2.
    bytes.resize(static_cast<size_t>(length) - padding);
    return bytes;
}

} // namespace hushmark::platform
