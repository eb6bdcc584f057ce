#include "platform/PlistXml.hpp"

#include "platform/Plist.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <strings.h>
#include <vector>

namespace hushmark::platform::xplist {

namespace {

constexpr const char* malformedDate = "it holds a malformed date, which Hushmark can't read";
constexpr const char* malformedInteger = "it holds a malformed integer, which Hushmark can't read";
constexpr const char* wideInteger = "it holds an integer wider than 64 bits, which Hushmark can't read";
constexpr const char* malformedReal = "it holds a malformed real, which Hushmark can't read";

// The number the digits there make; -1 when they aren't all digits.
int number(std::string_view text, size_t at, size_t width) {
    int value = 0;
    for (const char c : text.substr(at, width)) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// YYYY-MM-DDTHH:MM:SSZ, a day of the calendar from year 1 on; libplist would carry another over.
std::string dateProblem(std::string_view text) {
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return malformedDate;
    const auto within = [&](size_t at, int highest) {
        const int value = number(text, at, 2);
        return value >= 0 && value <= highest;
    };
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int year = number(text, 0, 4), month = number(text, 5, 2), day = number(text, 8, 2);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int monthDays = month >= 1 && month <= 12 ? days[month - 1] + (month == 2 && leap) : 0;
    const bool time = within(11, 23) && within(14, 59) && within(17, 59);
    return year >= 1 && day >= 1 && day <= monthDays && time ? "" : malformedDate;
}

// An optional minus, then decimal digits or 0x and hex digits, within the signed range when negative
// and the unsigned one otherwise. A leading zero would make libplist read octal.
std::string integerProblem(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    int base = 10;
    if (text.starts_with("0x")) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        return malformedInteger;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || end != text.data() + text.size()) return malformedInteger;
    if (error == std::errc::result_out_of_range || (negative && value > std::uint64_t{1} << 63))
        return wideInteger;
    return "";
}

// What strtod reads whole, as libplist reads it; of its not-a-number forms only the format's "nan".
std::string realProblem(std::string_view text) {
    if (text.empty() || text[0] == ' ' || (text[0] >= '\t' && text[0] <= '\r')) return malformedReal;
    const std::string whole(text);
    char* end = nullptr;
    std::strtod(whole.c_str(), &end);
    if (end != whole.c_str() + whole.size()) return malformedReal;
    const char first = text[0] == '+' || text[0] == '-' ? text[1] : text[0];
    if ((first == 'n' || first == 'N') && ::strcasecmp(whole.c_str(), "nan") != 0) return malformedReal;
    return "";
}

struct Element {
    std::string_view name;
    std::string (*problem)(std::string_view text);
};
constexpr Element checked[] = {{"date", dateProblem}, {"integer", integerProblem}, {"real", realProblem}};

// Where libplist 2.2 ends each kind of markup, as found by experiment: a comment at "-->" and a CDATA
// section at "]]>", whatever they hold; a processing instruction at "?>", a document type at ">" (or,
// with an internal subset, at "]>") and a tag at ">", each outside double quotes. A markup never
// ended runs to the end.
size_t outsideQuotes(std::string_view bytes, std::string_view end, size_t from) {
    bool quoted = false;
    for (size_t at = from; at < bytes.size(); ++at) {
        if (bytes[at] == '"')
            quoted = !quoted;
        else if (!quoted && bytes.substr(at).starts_with(end))
            return at + end.size();
    }
    return bytes.size();
}

size_t markupEnd(std::string_view bytes, size_t start) {
    const std::string_view rest = bytes.substr(start);
    const auto after = [&](std::string_view end, size_t from) {
        const size_t found = bytes.find(end, from);
        return found == std::string_view::npos ? bytes.size() : found + end.size();
    };
    if (rest.starts_with("<!--")) return after("-->", start + 4);
    if (rest.starts_with("<![CDATA[")) return after("]]>", start + 9);
    if (rest.starts_with("<?")) return outsideQuotes(bytes, "?>", start + 2);
    if (rest.starts_with("<!")) {
        const size_t end = outsideQuotes(bytes, ">", start + 2);
        const size_t subset = outsideQuotes(bytes.substr(0, end), "[", start + 2);
        return subset < end ? outsideQuotes(bytes, "]>", subset) : end;
    }
    return outsideQuotes(bytes, ">", start + 1);
}

bool nameEndsAt(std::string_view bytes, size_t at) {
    if (at >= bytes.size()) return true;
    const char c = bytes[at];
    return !(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == ':' || c == '-');
}

constexpr std::string_view containers[] = {"array", "dict"};

// The arrays and dictionaries a piece of markup may open, wherever they stand in it (in a comment
// too): counting more than libplist opens only ever makes the depth seem larger.
int opened(std::string_view markup) {
    int count = 0;
    for (size_t at = markup.find('<'); at != std::string_view::npos; at = markup.find('<', at + 1))
        for (const std::string_view name : containers)
            if (markup.substr(at + 1).starts_with(name) && nameEndsAt(markup, at + 1 + name.size())) ++count;
    return count;
}

// Whether the markup closes an array or dictionary: "</array>", or "<array/>", which opened it too
// (libplist leaves one at the top open: what follows it goes inside).
bool closes(std::string_view markup, bool atTop) {
    for (const std::string_view name : containers) {
        if (markup.starts_with("</") && markup.substr(2).starts_with(name) &&
            nameEndsAt(markup, 2 + name.size()))
            return true;
        if (!atTop && markup.substr(1).starts_with(name) && markup.substr(1 + name.size()) == "/>")
            return true;
    }
    return false;
}

std::string_view nameAt(std::string_view markup, size_t from) {
    size_t end = from;
    while (!nameEndsAt(markup, end)) ++end;
    return markup.substr(from, end - from);
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

constexpr std::string_view leaves[] = {"key", "string", "integer", "real", "date", "data"};

// Where the element whose start tag ends at `from` ends: after its closing tag, libplist's way, with
// what stands between (comments, sections, other tags) passed over; the end of the bytes when it has none.
size_t leafEnd(std::string_view bytes, std::string_view name, size_t from) {
    for (size_t at = bytes.find('<', from); at != std::string_view::npos; at = bytes.find('<', at)) {
        const size_t end = markupEnd(bytes, at);
        const std::string_view markup = bytes.substr(at, end - at);
        if (markup.starts_with("</") && nameAt(markup, 2) == name) return end;
        at = end;
    }
    return bytes.size();
}

} // namespace

std::string nestingProblem(std::string_view bytes) {
    int depth = 0;
    for (size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at)) {
        const size_t end = markupEnd(bytes, at);
        const std::string_view markup = bytes.substr(at, end - at);
        const bool atTop = depth == 0;
        depth += opened(markup);
        if (depth > Plist::deepest) return Plist::tooDeep;
        if (closes(markup, atTop) && depth > 0) --depth;
        at = end;
    }
    return "";
}

std::string structureProblem(std::string_view bytes) {
    constexpr const char* afterEnd = "it holds more after its end";
    constexpr const char* keyWithoutValue = "it holds a key without a value";
    constexpr const char* keyOutside = "it holds a key outside a dictionary";
    enum class Kind { document, plist, dict, array };
    struct Level {
        Kind kind;
        bool awaitingValue = false; // a dictionary's key was read, its value not yet
        bool full = false;          // <plist> holds its one value already
    };
    std::vector<Level> levels{{Kind::document}};
    bool ended = false; // the document's value is read whole
    // A value read in the current level.
    const auto value = [&] {
        Level& in = levels.back();
        if (in.kind == Kind::dict) in.awaitingValue = false;
        if (in.kind == Kind::plist) in.full = true;
        if (in.kind == Kind::document) ended = true;
    };
    // After the one value, inside <plist> as after it, only blanks, comments and instructions may follow.
    const auto done = [&] { return ended || levels.back().full; };
    size_t at = 0;
    for (size_t open = bytes.find('<'); open != std::string_view::npos; open = bytes.find('<', at)) {
        if (done() && !blank(bytes.substr(at, open - at))) return afterEnd;
        const size_t end = markupEnd(bytes, open);
        const std::string_view markup = bytes.substr(open, end - open);
        at = end;
        if (markup.starts_with("<!--") || markup.starts_with("<?")) continue;
        if (markup.starts_with("<!")) {
            if (done()) return afterEnd;
            continue;
        }
        if (markup.starts_with("</")) {
            const std::string_view name = nameAt(markup, 2);
            const Level& in = levels.back();
            const bool closes = (in.kind == Kind::plist && name == "plist") ||
                                (in.kind == Kind::dict && name == "dict") ||
                                (in.kind == Kind::array && name == "array");
            if (!closes) continue; // libplist's to refuse
            if (in.awaitingValue) return keyWithoutValue;
            levels.pop_back();
            if (levels.back().kind == Kind::document) ended = true;
            if (levels.back().kind == Kind::dict) levels.back().awaitingValue = false;
            continue;
        }
        if (done()) return afterEnd;
        const std::string_view name = nameAt(markup, 1);
        const bool empty = markup.ends_with("/>");
        Level& in = levels.back();
        if (name == "key") {
            if (in.kind != Kind::dict) return keyOutside;
            if (in.awaitingValue) return keyWithoutValue;
            in.awaitingValue = true;
        } else if (!empty &&
                   (name == "dict" || name == "array" || (name == "plist" && in.kind == Kind::document))) {
            if (in.kind == Kind::plist) in.full = true; // the container is <plist>'s one value
            levels.push_back({name == "dict" ? Kind::dict : name == "array" ? Kind::array : Kind::plist});
            continue;
        } else {
            value();
        }
        if (!empty && std::find(std::begin(leaves), std::end(leaves), name) != std::end(leaves))
            at = leafEnd(bytes, name, end);
    }
    if (done() && !blank(bytes.substr(at))) return afterEnd;
    // A list whose <plist> is never closed is cut off, however whole its value looks.
    if (levels.size() > 1) return "it isn't a property list";
    return "";
}

std::string valuesProblem(std::string_view bytes) {
    constexpr auto none = std::string_view::npos;
    for (size_t at = bytes.find('<'); at != none; at = bytes.find('<', at)) {
        const std::string_view rest = bytes.substr(at);
        if (rest.starts_with("<!--") || rest.starts_with("<![CDATA[")) {
            const std::string_view close = rest[2] == '-' ? "-->" : "]]>";
            const size_t end = bytes.find(close, at + 4);
            if (end == none) return "it isn't a property list";
            at = end + close.size();
            continue;
        }
        const size_t nameEnd = bytes.find_first_of(" \t\r\n/>", ++at);
        const std::string_view name = bytes.substr(at, nameEnd - at);
        const auto* element = std::find_if(std::begin(checked), std::end(checked),
                                           [&](const Element& e) { return e.name == name; });
        if (element == std::end(checked)) continue;
        // Only <name>text</name>: no attributes, no empty element, nothing but text inside.
        const size_t start = nameEnd == none || bytes[nameEnd] != '>' ? none : nameEnd + 1;
        const size_t end = start == none ? none : bytes.find('<', start);
        const std::string closing = "</" + std::string(name) + ">";
        if (end == none || !bytes.substr(end).starts_with(closing)) return element->problem("");
        if (auto problem = element->problem(bytes.substr(start, end - start)); !problem.empty())
            return problem;
        at = end + closing.size();
    }
    return "";
}

} // namespace hushmark::platform::xplist
