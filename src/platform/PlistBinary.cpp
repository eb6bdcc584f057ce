#include "platform/PlistBinary.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

namespace hushmark::platform::bplist {

namespace {

constexpr std::string_view magic = "bplist00";
constexpr size_t trailerSize = 32;
constexpr unsigned char dateMarker = 0x33; // a real of 8 bytes, counted from 2001
constexpr size_t dateSize = 9;
constexpr unsigned char singleMarker = 0x22, doubleMarker = 0x23; // reals of 4 and 8 bytes
constexpr size_t singleSize = 5, doubleSize = 9;
constexpr unsigned char wideIntegerMarker = 0x14; // an integer of 16 bytes
constexpr size_t wideIntegerSize = 17;
constexpr const char* nulText = "it holds a text with a NUL character, which Hushmark can't read";

std::uint64_t bigEndian(std::string_view bytes, size_t at, size_t width) {
    std::uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void putBigEndian(std::string& bytes, size_t at, std::uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * (width - 1 - i)) & 0xff);
}

void appendBigEndian(std::string& bytes, std::uint64_t value, size_t width) {
    bytes.append(width, '\0');
    putBigEndian(bytes, bytes.size() - width, value, width);
}

size_t widthOf(std::uint64_t value) {
    size_t width = 1;
    while (width < 8 && value >> (8 * width) != 0) ++width;
    return width;
}

// The trailer's figures, once they are known to describe an offset table inside the list.
struct Trailer {
    unsigned char sortVersion = 0;
    size_t offsetSize = 0;
    unsigned char referenceSize = 0;
    std::uint64_t count = 0;
    std::uint64_t top = 0;
    size_t table = 0;
};

std::optional<Trailer> trailer(std::string_view bytes) {
    if (bytes.size() < magic.size() + trailerSize || !bytes.starts_with(magic)) return std::nullopt;
    const size_t at = bytes.size() - trailerSize;
    Trailer t;
    t.sortVersion = static_cast<unsigned char>(bytes[at + 5]);
    t.offsetSize = static_cast<unsigned char>(bytes[at + 6]);
    t.referenceSize = static_cast<unsigned char>(bytes[at + 7]);
    t.count = bigEndian(bytes, at + 8, 8);
    t.top = bigEndian(bytes, at + 16, 8);
    const std::uint64_t table = bigEndian(bytes, at + 24, 8);
    if (t.offsetSize < 1 || t.offsetSize > 8 || table < magic.size() || table > at) return std::nullopt;
    // Every object takes a byte at least, before the table, as every writer lays them out.
    if (t.count > (at - table) / t.offsetSize || t.count > table - magic.size()) return std::nullopt;
    t.table = static_cast<size_t>(table);
    return t;
}

std::uint64_t offsetOf(std::string_view bytes, const Trailer& t, std::uint64_t object) {
    return bigEndian(bytes, t.table + static_cast<size_t>(object) * t.offsetSize, t.offsetSize);
}

// Whether an object of `size` bytes with that marker starts there. Every object libplist could read
// as one is counted, wherever it lies.
bool holds(std::string_view bytes, std::uint64_t at, unsigned char marker, size_t size) {
    return at <= bytes.size() && bytes.size() - at >= size && static_cast<unsigned char>(bytes[at]) == marker;
}

double doubleAt(std::string_view bytes, std::uint64_t at) {
    return std::bit_cast<double>(bigEndian(bytes, static_cast<size_t>(at) + 1, 8));
}

float singleAt(std::string_view bytes, std::uint64_t at) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(bigEndian(bytes, static_cast<size_t>(at) + 1, 4)));
}

std::optional<Plist::Real> realAt(std::string_view bytes, std::uint64_t at) {
    if (holds(bytes, at, singleMarker, singleSize)) return Plist::Real{singleAt(bytes, at), true};
    if (holds(bytes, at, doubleMarker, doubleSize)) return Plist::Real{doubleAt(bytes, at), false};
    return std::nullopt;
}

// A text object's characters: ASCII (marker 0x5n), UTF-16 big-endian (0x6n) or UTF-8 (0x7n), n
// counting them, or 15 when an integer object with the count follows.
struct Text {
    std::string_view characters;
    size_t unit = 1;
    bool fits = true; // false when the object runs past the end of the list
};

std::optional<Text> textAt(std::string_view bytes, std::uint64_t at) {
    if (at >= bytes.size()) return std::nullopt;
    const auto marker = static_cast<unsigned char>(bytes[at]);
    if (marker < 0x50 || marker >= 0x80) return std::nullopt;
    Text text;
    text.unit = (marker & 0xf0) == 0x60 ? 2 : 1;
    std::uint64_t count = marker & 0x0f;
    size_t start = static_cast<size_t>(at) + 1;
    if (count == 0x0f) {
        const unsigned power =
            start < bytes.size() ? static_cast<unsigned char>(bytes[start]) ^ 0x10u : 0xffu;
        if (power > 3 || bytes.size() - start - 1 < (size_t{1} << power)) return Text{{}, text.unit, false};
        count = bigEndian(bytes, start + 1, size_t{1} << power);
        start += 1 + (size_t{1} << power);
    }
    if (count > (bytes.size() - start) / text.unit) return Text{{}, text.unit, false};
    text.characters = bytes.substr(start, static_cast<size_t>(count) * text.unit);
    return text;
}

// Why a text can't be carried: libplist cuts a key short at a NUL (after asserting there is none)
// and drops half of a surrogate pair without a word, where macOS keeps it.
std::string textProblem(const Text& text) {
    constexpr const char* halfPair = "it holds a text with half a UTF-16 pair, which Hushmark can't read";
    if (text.unit == 1) return text.characters.find('\0') != std::string_view::npos ? nulText : "";
    bool awaitingLow = false;
    for (size_t i = 0; i < text.characters.size(); i += 2) {
        const auto code = static_cast<unsigned>(bigEndian(text.characters, i, 2));
        if (code == 0) return nulText;
        const bool high = code >= 0xd800 && code <= 0xdbff, low = code >= 0xdc00 && code <= 0xdfff;
        if (low != awaitingLow) return halfPair;
        awaitingLow = high;
    }
    return awaitingLow ? halfPair : "";
}

// What keeps one object from being read exactly; empty when nothing does.
std::string objectProblem(std::string_view bytes, std::uint64_t at) {
    // macOS writes 16 bytes only for integers above the signed range; libplist keeps the low 8.
    if (holds(bytes, at, wideIntegerMarker, wideIntegerSize) && bigEndian(bytes, at + 1, 8) != 0)
        return "it holds an integer wider than 64 bits, which Hushmark can't read";
    const auto text = textAt(bytes, at);
    if (!text) return "";
    return text->fits ? textProblem(*text) : "it isn't a property list";
}

// A date or real object's placeholder: its marker (a date's, or a real's of 8 bytes) and its number.
struct Placeholder {
    unsigned char marker;
    size_t n;
};

// The input, then one placeholder per date and real object, then an offset table pointing at them.
std::string redirected(std::string_view bytes, const Trailer& t,
                       const std::map<std::uint64_t, Placeholder>& placeholders) {
    std::string out;
    const size_t width = std::max(t.offsetSize, widthOf(bytes.size() + dateSize * placeholders.size()));
    out.reserve(bytes.size() + dateSize * placeholders.size() + width * t.count + trailerSize);
    out = bytes;
    std::map<std::uint64_t, std::uint64_t> placed; // the object's offset -> its placeholder's
    for (const auto& [at, placeholder] : placeholders) {
        placed[at] = out.size();
        out.push_back(static_cast<char>(placeholder.marker));
        appendBigEndian(out, std::bit_cast<std::uint64_t>(static_cast<double>(placeholder.n)), 8);
    }
    const size_t table = out.size();
    for (std::uint64_t i = 0; i < t.count; ++i) {
        const std::uint64_t at = offsetOf(bytes, t, i);
        const auto found = placed.find(at);
        appendBigEndian(out, found != placed.end() ? found->second : at, width);
    }
    out.append(5, '\0');
    out.push_back(static_cast<char>(t.sortVersion));
    out.push_back(static_cast<char>(width));
    out.push_back(static_cast<char>(t.referenceSize));
    appendBigEndian(out, t.count, 8);
    appendBigEndian(out, t.top, 8);
    appendBigEndian(out, table, 8);
    return out;
}

} // namespace

Prepared prepare(std::string_view bytes) {
    Prepared result;
    const auto t = trailer(bytes);
    if (!t) {
        result.problem = "it isn't a property list";
        return result;
    }
    std::map<std::uint64_t, Placeholder> placeholders; // by the object's offset
    for (std::uint64_t i = 0; i < t->count; ++i) {
        const std::uint64_t at = offsetOf(bytes, *t, i);
        if (holds(bytes, at, dateMarker, dateSize)) {
            if (placeholders.try_emplace(at, Placeholder{dateMarker, result.dates.size()}).second)
                result.dates.push_back(doubleAt(bytes, at));
        } else if (const auto real = realAt(bytes, at)) {
            if (placeholders.try_emplace(at, Placeholder{doubleMarker, result.reals.size()}).second)
                result.reals.push_back(*real);
        }
        if (auto problem = objectProblem(bytes, at); !problem.empty()) {
            result.problem = std::move(problem);
            return result;
        }
    }
    if (!placeholders.empty()) result.bytes = redirected(bytes, *t, placeholders);
    return result;
}

std::optional<size_t> placeholder(double n, size_t count) {
    if (!(n >= 0) || n >= static_cast<double>(count) || n != std::floor(n)) return std::nullopt;
    return static_cast<size_t>(n);
}

double realPlaceholder(size_t n, bool single) {
    // The double whose bits are n + 1 is below every float but zero.
    return single ? static_cast<double>(n) : std::bit_cast<double>(std::uint64_t{n} + 1);
}

bool restore(std::string& bytes, const std::vector<double>& dates, const std::vector<Plist::Real>& reals) {
    const auto t = trailer(bytes);
    if (!t) return dates.empty() && reals.empty();
    if (reals.size() > size_t{1} << 24) return false; // beyond the whole numbers a float holds
    struct Patch {
        size_t at, width;
        std::uint64_t bits;
    };
    std::vector<Patch> patches;
    for (std::uint64_t i = 0; i < t->count; ++i) {
        const std::uint64_t at = offsetOf(bytes, *t, i);
        const auto real = realAt(bytes, at);
        if (holds(bytes, at, dateMarker, dateSize)) {
            const auto n = placeholder(doubleAt(bytes, at), dates.size());
            if (!n) return false;
            patches.push_back({static_cast<size_t>(at), 8, std::bit_cast<std::uint64_t>(dates[*n])});
        } else if (real && real->single) {
            const auto n = placeholder(real->value, reals.size());
            if (!n || !reals[*n].single) return false;
            const auto value = static_cast<float>(reals[*n].value);
            patches.push_back({static_cast<size_t>(at), 4, std::bit_cast<std::uint32_t>(value)});
        } else if (real) {
            const std::uint64_t n = std::bit_cast<std::uint64_t>(real->value) - 1;
            if (n >= reals.size() || reals[n].single) return false;
            patches.push_back({static_cast<size_t>(at), 8, std::bit_cast<std::uint64_t>(reals[n].value)});
        }
    }
    for (const auto& [at, width, bits] : patches) putBigEndian(bytes, at + 1, bits, width);
    return true;
}

std::optional<double> onlyDate(std::string_view bytes) {
    const auto t = trailer(bytes);
    if (!t || t->top >= t->count) return std::nullopt;
    const std::uint64_t at = offsetOf(bytes, *t, t->top);
    if (!holds(bytes, at, dateMarker, dateSize)) return std::nullopt;
    return doubleAt(bytes, at);
}

} // namespace hushmark::platform::bplist
