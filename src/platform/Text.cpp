/*
 * Works on UTF-8 text one code point at a time, with a single decoder beneath the splitting,
 * trimming, validating and escaping. That decoder accepts overlong forms and surrogates, so
 * validUTF8 adds those checks itself. The escaping for display validates first and then decodes
 * again, which lets it rely on well-formed sequences. Lowercasing and splitting at a separator
 * work on plain bytes and need no decoding.
 */
#include "platform/Text.hpp"

#include <algorithm>
#include <cstdint>

namespace hushmark::platform {

namespace {

// Decodes the code point at `at`; a byte that starts no valid sequence counts as one character.
char32_t decode(std::string_view text, size_t at, size_t& length) {
    // The caller must pass a position inside the text. The lead byte's high bits give the sequence
    // length; a continuation byte or an impossible lead gives 0.
    const auto byte = static_cast<unsigned char>(text[at]);
    size_t need = byte < 0x80           ? 1
                  : (byte >> 5) == 0x6  ? 2
                  : (byte >> 4) == 0xE  ? 3
                  : (byte >> 3) == 0x1E ? 4
                                        : 0;
    if (need == 0 || at + need > text.size()) {
        length = 1;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits, and each further byte adds six: E2 82 AC gives
    // 0x2, then 0x82, then 0x20AC, the euro sign.
    char32_t point = need == 1 ? byte : byte & (0x7F >> need);
    for (size_t i = 1; i < need; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is used up, so the byte that broke the sequence is decoded afresh
            // as a possible start of its own.
            length = 1;
            return 0xFFFD;
        }
        point = (point << 6) | (next & 0x3F);
    }
    length = need;
    return point;
}

// Code points that attach to the character before them: combining marks, variation selectors,
// emoji skin tones, tag characters and the two zero-width joiners.
bool extends(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F) || c == 0x200D || c == 0x200C;
}

bool regionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

bool isSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isNewline(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template <typename Predicate>
std::string trim(std::string_view text, Predicate drop) {
    size_t begin = 0, end = text.size();
    while (begin < end) {
        size_t length = 0;
        if (!drop(decode(text, begin, length))) break;
        begin += length;
    }
    while (end > begin) {
        // Walks back over continuation bytes to the start of the last sequence, as UTF-8 can't be
        // decoded backwards.
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        size_t length = 0;
        // The length check stops at malformed endings: with a space followed by a stray 0x80, the
        // space decodes but doesn't reach the end, so both stay.
        if (!drop(decode(text, start, length)) || start + length != end) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

} // namespace

// The pieces are views into the given text, which must outlive them; put end to end they give back
// every byte.
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> result;
    size_t start = 0, at = 0;
    char32_t previous = 0;
    bool pairOpen = false; // an unpaired regional indicator waits for its partner
    while (at < text.size()) {
        size_t length = 0;
        const char32_t point = decode(text, at, length);
        // A mark at the very start has nothing to join and begins a character itself. After U+200D
        // whatever follows joins, which holds emoji sequences together, and CR LF counts as one.
        bool joins = at > 0 && (extends(point) || previous == 0x200D || (previous == '\r' && point == '\n') ||
                                (pairOpen && regionalIndicator(point)));
        // Indicators pair from the left: of four in a row, the second joins the first and closes
        // the pair, the third opens a new one and the fourth joins it, giving two flags.
        if (regionalIndicator(point))
            pairOpen = joins ? false : true;
        else
            pairOpen = false;
        if (!joins && at > 0) {
            result.push_back(text.substr(start, at - start));
            start = at;
        }
        previous = point;
        at += length;
    }
    if (at > start) result.push_back(text.substr(start, at - start));
    return result;
}

size_t characterCount(std::string_view text) {
    return characters(text).size();
}

std::string trimSpaces(std::string_view text) {
    return trim(text, isSpace);
}

std::string trimSpacesAndNewlines(std::string_view text) {
    return trim(text, [](char32_t c) { return isSpace(c) || isNewline(c); });
}

std::string lowercased(std::string_view text) {
    std::string result(text);
    // Safe byte by byte, since every byte of a multi-byte UTF-8 sequence is 0x80 or above.
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // Gives one piece more than there are separators: "a,,b," gives "a", "", "b" and "", and an
    // empty text gives one empty piece.
    for (;;) {
        size_t found = text.find(separator, start);
        pieces.emplace_back(
            text.substr(start, found == std::string_view::npos ? std::string_view::npos : found - start));
        if (found == std::string_view::npos) return pieces;
        start = found + 1;
    }
}

} // namespace hushmark::platform

namespace hushmark::platform {

std::string validUTF8(std::string_view bytes) {
    std::string result;
    result.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        size_t length = 0;
        const char32_t point = decode(bytes, at, length);
        // Code points written in more bytes than they need, such as C0 80 for 0, or beyond
        // Unicode's last one. The whole sequence becomes a single U+FFFD.
        const bool overlong = (length == 2 && point < 0x80) || (length == 3 && point < 0x800) ||
                              (length == 4 && (point < 0x10000 || point > 0x10FFFF));
        const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
        // Length 1 tells a decoding failure from a genuine U+FFFD in the input, which takes three
        // bytes and is copied as it is.
        if (point == 0xFFFD && length == 1 && static_cast<unsigned char>(bytes[at]) >= 0x80)
            result += "\xEF\xBF\xBD";
        else if (overlong || surrogate)
            result += "\xEF\xBF\xBD";
        else
            result.append(bytes.substr(at, length));
        at += length;
    }
    return result;
}

bool isValidUTF8(std::string_view bytes) {
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Replacement changes the bytes only where something was invalid, so an equal result proves
    // validity; plain ASCII skips the copy.
    return ascii || validUTF8(bytes) == bytes;
}

namespace {

// Characters that draw nothing of their own yet change what a line shows: line and paragraph
// separators, bidirectional controls, zero-width characters and the other format characters and fillers
// that show as nothing (the soft hyphen, invisible operators, Hangul fillers and the like). Variation
// selectors stay: emoji need them.
bool invisible(char32_t c) {
    constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},
        {0x17B4, 0x17B5}, {0x180E, 0x180E}, {0x200B, 0x200F},   {0x2028, 0x202E},
        {0x2060, 0x2064}, {0x2066, 0x206F}, {0x3164, 0x3164},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0}, {0xFFF9, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    };
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [c](const auto& range) { return c >= range.first && c <= range.second; });
}

} // namespace

std::string visible(std::string_view text) {
    const std::string valid = validUTF8(text);
    std::string result;
    result.reserve(valid.size());
    static constexpr char hex[] = "0123456789abcdef";
    for (size_t at = 0, length = 0; at < valid.size(); at += length) {
        const char32_t point = decode(valid, at, length);
        // C0 and C1 controls and DEL as "\x" and two digits, the others as "\u" and four, or beyond
        // the first plane as "\U" and eight.
        const bool control = point < 0x20 || (point >= 0x7F && point <= 0x9F);
        // Tabs and line breaks are controls too and come out as "\x09" and "\x0a".
        if (!control && !invisible(point)) {
            result.append(valid, at, length);
            continue;
        }
        const bool wide = point > 0xFFFF;
        result += control ? "\\x" : wide ? "\\U" : "\\u";
        for (int shift = control ? 4 : wide ? 28 : 12; shift >= 0; shift -= 4)
            result += hex[point >> shift & 0xF];
    }
    return result;
}

std::string visibleLines(std::string_view text) {
    const auto pieces = split(text, '\n');
    std::string result;
    // Splitting takes the line feeds out before they could be escaped, and they are put back
    // between the pieces; a carriage return still shows as "\x0d".
    for (size_t at = 0; at < pieces.size(); ++at) result += (at == 0 ? "" : "\n") + visible(pieces[at]);
    return result;
}

} // namespace hushmark::platform
