// Property-list values compared bit for bit: reals and dates by the doubles they store (reals by their
// width too), so a value that moved by a microsecond, lost the sign of its zero or is not a number is
// told apart (== is not).
#pragma once

#include "platform/Plist.hpp"

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace testing_support {

/// Where the two first differ ("nested/list/2/when", "" for the values themselves); nothing when
/// they are identical.
inline std::optional<std::string> difference(const hushmark::platform::Plist& a,
                                             const hushmark::platform::Plist& b) {
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    const auto inside = [](const std::string& at, const std::optional<std::string>& below) {
        return below ? std::optional(below->empty() ? at : at + "/" + *below) : std::nullopt;
    };
    if (a.kind() != b.kind()) return "";
    if (const auto* real = std::get_if<hushmark::platform::Plist::Real>(&a.storage())) {
        const auto& other = std::get<hushmark::platform::Plist::Real>(b.storage());
        const bool same = bits(real->value) == bits(other.value) && real->single == other.single;
        return same ? std::nullopt : std::optional("");
    }
    if (const auto* date = a.date())
        return bits(date->seconds) == bits(b.date()->seconds) ? std::nullopt : std::optional("");
    if (const auto* items = a.array()) {
        if (items->size() != b.array()->size()) return "";
        for (size_t i = 0; i < items->size(); ++i)
            if (auto found = inside(std::to_string(i), difference((*items)[i], (*b.array())[i])))
                return found;
        return std::nullopt;
    }
    if (const auto* entries = a.dictionary()) {
        if (entries->size() != b.dictionary()->size()) return "";
        for (auto x = entries->begin(), y = b.dictionary()->begin(); x != entries->end(); ++x, ++y) {
            if (x->first != y->first) return x->first;
            if (auto found = inside(x->first, difference(x->second, y->second))) return found;
        }
        return std::nullopt;
    }
    return a == b ? std::nullopt : std::optional("");
}

inline bool identical(const hushmark::platform::Plist& a, const hushmark::platform::Plist& b) {
    return !difference(a, b);
}

/// What tests/fixtures/preferences/exact-values.bplist (written by another program's writer) and
/// exact-values.xml (as macOS writes XML) hold. XML keeps whole seconds only.
inline hushmark::platform::Plist exactValues(hushmark::platform::Plist::Format format) {
    using hushmark::platform::Plist;
    const bool binary = format == Plist::Format::binary;
    return Plist::Dictionary{
        {"ShowPathbar", false},
        {"distant past", Plist::Date{-63113904000.0}}, // 0001-01-01
        {"1900", Plist::Date{-3187296000.0}},
        {"2070", Plist::Date{2190499200.0}},
        {"distant future", Plist::Date{63113904000.0}}, // 4001-01-01
        {"fraction", Plist::Date{binary ? 592197929.451723 : 592197929.0}},
        {"uid", Plist::Uid{7}},
        {"widest uid", Plist::Uid{4294967295}},
        {"largest", Plist::Unsigned{18446744073709551615u}},
        {"above signed", Plist::Unsigned{9223372036854775808u}},
        {"negative", -5},
        {"smallest", std::numeric_limits<std::int64_t>::min()},
        {"data", Plist::Data{0, 1, 2, 0xfe, 0xff}},
        {"real", 0.1},
        {"negative zero", -0.0},
        {"not a number", std::numeric_limits<double>::quiet_NaN()},
        {"nested",
         Plist::Dictionary{
             {"list",
              Plist::Array{1, "two",
                           Plist::Dictionary{{"when", Plist::Date{binary ? 613892160.229523 : 613892160.0}},
                                             {"ref", Plist::Uid{1}}}}},
             {"empty", Plist::Dictionary{}}}},
    };
}

} // namespace testing_support
