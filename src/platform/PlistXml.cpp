#include "platform/PlistXml.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <strings.h>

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

} // namespace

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
