#include "platform/PlistBinary.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace hushmark::platform::bplist {

namespace {

constexpr std::string_view magic = "bplist00";
constexpr size_t trailerSize = 32;
constexpr unsigned char dateMarker = 0x33; // a real of 8 bytes, counted from 2001
constexpr size_t dateSize = 9;
constexpr unsigned char singleMarker = 0x22, doubleMarker = 0x23; // reals of 4 and 8 bytes
constexpr size_t singleSize = 5, doubleSize = 9;
constexpr unsigned char signedMarker = 0x13;      // an integer of 8 bytes
constexpr unsigned char wideIntegerMarker = 0x14; // an integer of 16 bytes
constexpr size_t wideIntegerSize = 17;
constexpr const char* nulText = "it holds a text with a NUL character, which Hushmark can't read";
constexpr const char* notAList = "it isn't a property list";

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

// libplist checks the trailer, not each offset, which it adds to its pointer to the list (one far past
// it wraps the pointer): every object must start between the header and the table, as every writer
// lays them out.
bool offsetsInside(std::string_view bytes, const Trailer& t) {
    for (std::uint64_t object = 0; object < t.count; ++object)
        if (const std::uint64_t at = offsetOf(bytes, t, object); at < magic.size() || at >= t.table)
            return false;
    return true;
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
    return text->fits ? textProblem(*text) : notAList;
}

// A number libplist reads from `width` bytes: big-endian, and of a wider one only the last 8 bytes.
std::uint64_t lowBits(std::string_view bytes, size_t at, size_t width) {
    return width > 8 ? bigEndian(bytes, at + width - 8, 8) : bigEndian(bytes, at, width);
}

// The references of an array, set or dictionary as libplist 2.2 reads them: their count is the
// marker's low four bits or, when all four are set, the integer object after it (of 2^n bytes, n up to
// 15); a dictionary's keys come first, then its values.
struct References {
    bool container = false;
    bool fits = true; // false when they run past the end of the list
    size_t at = 0;
    std::uint64_t count = 0;
};

References referencesAt(std::string_view bytes, std::uint64_t at, size_t width) {
    References found;
    if (at >= bytes.size()) return found;
    const auto marker = static_cast<unsigned char>(bytes[at]);
    const unsigned kind = marker >> 4;
    if (kind != 0xa && kind != 0xc && kind != 0xd) return found;
    found.container = true;
    found.at = static_cast<size_t>(at) + 1;
    std::uint64_t count = marker & 0x0f;
    if (count == 0x0f) {
        const auto integer = found.at < bytes.size() ? static_cast<unsigned char>(bytes[found.at]) : 0u;
        const size_t size = size_t{1} << (integer & 0x0f);
        found.fits = integer >> 4 == 1 && bytes.size() - found.at - 1 >= size;
        if (!found.fits) return found;
        count = lowBits(bytes, found.at + 1, size);
        found.at += 1 + size;
    }
    const std::uint64_t perEntry = kind == 0xd ? 2 : 1;
    found.fits = count <= (bytes.size() - found.at) / width / perEntry;
    found.count = found.fits ? count * perEntry : 0;
    return found;
}

// What libplist 2.2's reader would make of the objects the top one reaches, measured first without
// recursion, each object once: libplist recurses once per level (100,000 levels overflow the stack),
// and gives every reference a copy of its object (an array of two references to one array, 60 times
// over, would be 2^60 values). A cycle, a reference to no object and references past the end it
// refuses itself, once it has walked there.
// The reason, or nullptr when there is none.
const char* shapeProblem(std::string_view bytes, const Trailer& t) {
    constexpr const char* unfoldsTooFar = "it unfolds into more values than Hushmark reads";
    if (t.referenceSize == 0 || t.top >= t.count) return notAList;
    // A list holds at most one value per byte: each value but the top one is a reference of its own, at
    // least a byte wide, and writers share only leaves (equal texts and numbers), which unfold once per
    // reference. Four times that leaves room for a container stored under a few keys.
    const std::uint64_t mostValues = std::min<std::uint64_t>(std::uint64_t{4} * bytes.size(), UINT32_MAX - 1);
    // Per object: the height of a container measured (1 + its highest child's), and its values unfolded.
    constexpr std::uint16_t unseen = 0xffff, walking = 0xfffe;
    std::vector<std::uint16_t> height(static_cast<size_t>(t.count), unseen);
    std::vector<std::uint32_t> values(static_cast<size_t>(t.count), 0);
    struct Container {
        std::uint64_t object;
        size_t next;        // where its next reference is
        std::uint64_t left; // references not yet followed
        std::uint16_t highestChild = 0;
        std::uint64_t values = 1;
    };
    std::vector<Container> path;
    // Every reference read is a value the top one unfolds into, so this bounds the walk as well.
    std::uint64_t read = 0;

    // Adds a child's figures to the container it is in.
    const auto count = [&](std::uint16_t childHeight, std::uint64_t childValues) -> const char* {
        if (path.empty()) return nullptr;
        Container& in = path.back();
        in.highestChild = std::max(in.highestChild, childHeight);
        in.values += childValues;
        return in.values > mostValues ? unfoldsTooFar : nullptr;
    };
    // A leaf or a container measured before counts at once; any other container is walked next.
    const auto reach = [&](std::uint64_t object) -> const char* {
        if (object >= t.count) return notAList;
        const auto n = static_cast<size_t>(object);
        if (height[n] == walking) return notAList;
        if (height[n] != unseen) return count(height[n], values[n]);
        const auto references = referencesAt(bytes, offsetOf(bytes, t, object), t.referenceSize);
        if (!references.container) return count(0, 1);
        if (!references.fits) return notAList;
        if (path.size() == Plist::deepest) return Plist::tooDeep;
        height[n] = walking;
        path.push_back({object, references.at, references.count});
        return nullptr;
    };

    if (const char* problem = reach(t.top)) return problem;
    while (!path.empty()) {
        Container& container = path.back();
        const char* problem = nullptr;
        if (container.left > 0) {
            const std::uint64_t child = lowBits(bytes, container.next, t.referenceSize);
            container.next += t.referenceSize;
            --container.left;
            problem = ++read > mostValues ? unfoldsTooFar : reach(child);
        } else {
            const auto n = static_cast<size_t>(container.object);
            if (container.highestChild >= Plist::deepest) return Plist::tooDeep;
            height[n] = static_cast<std::uint16_t>(container.highestChild + 1);
            values[n] = static_cast<std::uint32_t>(container.values);
            path.pop_back();
            problem = count(height[n], values[n]);
        }
        if (problem != nullptr) return problem;
    }
    return nullptr;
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
    if (!t || !offsetsInside(bytes, *t)) {
        result.problem = notAList;
        return result;
    }
    if (const char* problem = shapeProblem(bytes, *t)) {
        result.problem = problem;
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

bool onlySigned(std::string_view bytes) {
    const auto t = trailer(bytes);
    return t && t->top < t->count && holds(bytes, offsetOf(bytes, *t, t->top), signedMarker, 9);
}

} // namespace hushmark::platform::bplist
