#include "platform/Plist.hpp"

#include "platform/Files.hpp"
#include "platform/PlistBinary.hpp"
#include "platform/PlistXml.hpp"
#include "platform/Text.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <plist/plist.h>
#include <set>
#include <unordered_map>

namespace hushmark::platform {

namespace {

struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Turns libplist's nodes into values, or says why it can't. Texts and keys are taken with their length:
// libplist asserts that a text's length equals its C string's, which a binary list's UTF-16 text holding
// U+0000 breaks, so a NUL must be found before any call that copies a text out.
class Reader {
public:
    std::string problem;

    /// `exact` holds the values of a binary list's placeholder dates and reals (see PlistBinary.hpp).
    Reader(Plist::Format format, const bplist::Prepared& exact) : format_(format), exact_(exact) {}

    std::optional<Plist> value(plist_t node) {
        if (node == nullptr) return fail("it holds an empty value");
        switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return Plist(value != 0);
        }
        case PLIST_UINT: {
            // libplist has no signed kind: the bits of a negative integer come back unchanged.
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            if (value > INT64_MAX && !negative(node)) return Plist(Plist::Unsigned{value});
            return Plist(static_cast<std::int64_t>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            if (format_ == Plist::Format::xml) return Plist(value);
            // Each of a binary list's reals was pointed at a placeholder (PlistBinary.hpp).
            const auto n = bplist::placeholder(value, exact_.reals.size());
            if (!n) return fail("it holds a real Hushmark can't read exactly");
            return Plist(exact_.reals[*n]);
        }
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* value = plist_get_string_ptr(node, &length);
            if (value == nullptr) return Plist(std::string());
            if (std::memchr(value, '\0', length) != nullptr) return fail(nulText);
            // A text libplist passed through undecoded would be written back as another, or as none.
            if (!isValidUTF8({value, length})) return fail(notUTF8);
            return Plist(std::string(value, length));
        }
        case PLIST_DATE:
            return date(node);
        case PLIST_UID: {
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return Plist(Plist::Uid{value});
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(plist_get_data_ptr(node, &length));
            return Plist(bytes != nullptr ? Plist::Data(bytes, bytes + length) : Plist::Data());
        }
        case PLIST_ARRAY:
            return array(node);
        case PLIST_DICT:
            return dictionary(node);
        default:
            return fail("it holds a kind of value Hushmark doesn't read");
        }
    }

private:
    Plist::Format format_;
    const bplist::Prepared& exact_;
    static constexpr const char* nulText = "it holds a text with a NUL character, which Hushmark can't read";
    static constexpr const char* notUTF8 =
        "it holds a text that isn't valid UTF-8, which Hushmark can't read";
    int depth = 0;

    // Counts one level of nesting while it is read.
    class Level {
    public:
        explicit Level(int& counter) : depth_(++counter) {}
        ~Level() { --depth_; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
        bool tooDeep() const { return depth_ > Plist::deepest; }

    private:
        int& depth_;
    };

    std::optional<Plist> fail(std::string reason) {
        if (problem.empty()) problem = std::move(reason);
        return std::nullopt;
    }

    std::optional<Plist> date(plist_t node) {
        static constexpr const char* inexact = "it holds a date Hushmark can't read exactly";
        if (format_ == Plist::Format::binary) {
            int32_t seconds = 0, micro = 0;
            plist_get_date_val(node, &seconds, &micro);
            const auto n = bplist::placeholder(seconds, exact_.dates.size());
            if (micro != 0 || !n) return fail(inexact);
            return Plist(Plist::Date{exact_.dates[*n]});
        }
        // XML holds whole seconds of any year: libplist keeps them in full but hands them out in 32
        // bits, and writes them in full into a binary list.
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(node, &bytes, &length);
        const auto seconds = bytes != nullptr ? bplist::onlyDate({bytes, length}) : std::nullopt;
        std::free(bytes);
        if (!seconds) return fail(inexact);
        return Plist(Plist::Date{*seconds});
    }

    // macOS writes a UID into XML as a dictionary holding only "CF$UID", and reads it back as one.
    std::optional<Plist> xmlUid(const Plist::Dictionary& entries) const {
        if (format_ != Plist::Format::xml || entries.size() != 1) return std::nullopt;
        const auto& [key, value] = *entries.begin();
        const auto* number = value.integer();
        if (key != "CF$UID" || number == nullptr || *number < 0 || *number > UINT32_MAX) return std::nullopt;
        return Plist(Plist::Uid{static_cast<std::uint64_t>(*number)});
    }

    std::optional<Plist> array(plist_t node) {
        const Level level(depth);
        if (level.tooDeep()) return fail(Plist::tooDeep);
        Plist::Array items;
        const uint32_t count = plist_array_get_size(node);
        items.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto item = value(plist_array_get_item(node, i));
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        }
        return Plist(std::move(items));
    }

    // Whether an integer whose top bit is set was written as a negative number. libplist keeps both alike
    // and tells them apart only in its writers: its binary one gives the unsigned ones 16 bytes. (Its
    // XML one negates the number, which the smallest one overflows.)
    static bool negative(plist_t integer) {
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(integer, &bytes, &length);
        const bool minus = bytes != nullptr && bplist::onlySigned({bytes, length});
        std::free(bytes);
        return minus;
    }

    // libplist hands out keys only through calls that assert on their length; its XML writer shows the
    // whole key, NUL included, so the key is looked at there first.
    static bool keyHoldsNul(plist_t key) {
        char* xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(key, &xml, &length);
        const bool nul = xml == nullptr || std::memchr(xml, '\0', length) != nullptr;
        std::free(xml);
        return nul;
    }

    std::optional<std::string> key(plist_t value) {
        plist_t node = plist_dict_item_get_key(value);
        if (node == nullptr || plist_get_node_type(node) != PLIST_KEY) {
            fail("it holds a dictionary entry without a key");
            return std::nullopt;
        }
        // A binary list's texts were all looked at before libplist read them (PlistBinary.hpp).
        if (format_ == Plist::Format::xml && keyHoldsNul(node)) {
            fail(nulText);
            return std::nullopt;
        }
        char* text = nullptr;
        plist_get_key_val(node, &text);
        std::string name = text != nullptr ? text : "";
        std::free(text);
        if (!isValidUTF8(name)) {
            fail(notUTF8);
            return std::nullopt;
        }
        return name;
    }

    std::optional<Plist> dictionary(plist_t node) {
        const Level level(depth);
        if (level.tooDeep()) return fail(Plist::tooDeep);
        Plist::Dictionary entries;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        if (iterator == nullptr) return Plist(std::move(entries));
        std::optional<Plist> result;
        for (;;) {
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, nullptr, &item);
            if (item == nullptr) {
                result = xmlUid(entries);
                if (!result) result = Plist(std::move(entries));
                break;
            }
            auto name = key(item);
            if (!name) break;
            auto entry = value(item);
            if (!entry) break;
            entries.insert_or_assign(std::move(*name), std::move(*entry));
        }
        std::free(iterator);
        return result;
    }
};

// Builds libplist's nodes. In a binary list each date and real is written as a placeholder, date n
// standing for the n-th distinct double and real n for the n-th distinct real of its width, which are
// put back into the bytes once libplist has written them.
//
// libplist's XML writer negates a negative integer to write it, which the smallest one overflows: that
// one is written as an unsigned placeholder no other integer of the list is, and put in its place after.
class Writer {
public:
    Writer(Plist::Format format, std::optional<std::uint64_t> smallest)
        : format_(format), smallest_(smallest) {}
    std::vector<double> dates;
    std::vector<Plist::Real> reals;

    plist_t node(const Plist& value) { return std::visit(*this, value.storage()); }

    plist_t operator()(bool v) const { return plist_new_bool(v ? 1 : 0); }
    plist_t operator()(std::int64_t v) const {
        if (v == INT64_MIN && smallest_) return (*this)(Plist::Unsigned{*smallest_});
        return plist_new_uint(static_cast<uint64_t>(v));
    }
    plist_t operator()(const Plist::Real& v) {
        if (format_ == Plist::Format::xml) return plist_new_real(v.value);
        const auto [found, added] = realPlaceholders_.try_emplace(
            std::pair(std::bit_cast<std::uint64_t>(v.value), v.single), reals.size());
        if (added) reals.push_back(v);
        return plist_new_real(bplist::realPlaceholder(found->second, v.single));
    }
    plist_t operator()(const std::string& v) const { return plist_new_string(v.c_str()); }
    plist_t operator()(const Plist::Uid& v) const { return plist_new_uid(v.value); }
    plist_t operator()(const Plist::Unsigned& v) const {
        // libplist writes an integer as unsigned only when its own XML reader made the node.
        const std::string xml = "<plist><integer>" + std::to_string(v.value) + "</integer></plist>";
        plist_t node = nullptr;
        plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &node);
        return node;
    }
    plist_t operator()(const Plist::Date& v) {
        if (format_ == Plist::Format::xml) {
            const double whole = std::floor(v.seconds);
            return plist_new_date(static_cast<int32_t>(whole),
                                  static_cast<int32_t>((v.seconds - whole) * 1e6));
        }
        const auto [found, added] = placeholders_.try_emplace(std::bit_cast<std::uint64_t>(v.seconds),
                                                              static_cast<int32_t>(dates.size()));
        if (added) dates.push_back(v.seconds);
        return plist_new_date(found->second, 0);
    }
    plist_t operator()(const Plist::Data& v) const {
        // An empty vector may have no storage, and libplist copies from the pointer whatever the length.
        static constexpr char none = 0;
        return plist_new_data(v.empty() ? &none : reinterpret_cast<const char*>(v.data()), v.size());
    }
    plist_t operator()(const Plist::Array& v) {
        plist_t array = plist_new_array();
        for (const auto& item : v) plist_array_append_item(array, node(item));
        return array;
    }
    plist_t operator()(const Plist::Dictionary& v) {
        plist_t dictionary = plist_new_dict();
        for (const auto& [key, item] : v) plist_dict_set_item(dictionary, key.c_str(), node(item));
        return dictionary;
    }

private:
    Plist::Format format_;
    std::optional<std::uint64_t> smallest_;
    std::unordered_map<std::uint64_t, int32_t> placeholders_;           // by the date's bits
    std::map<std::pair<std::uint64_t, bool>, size_t> realPlaceholders_; // by the real's bits and width
};

// libplist takes texts as C strings: one with a NUL would be written cut short. XML's dates go
// through its 32-bit seconds: one outside that range would be written as another date. A UID above
// 32 bits would be written in a width no reader takes, a real of 4 bytes that no float holds as another.
bool writable(const Plist& value, Plist::Format format) {
    const auto each = [format](const Plist& item) { return writable(item, format); };
    if (const auto* text = value.text()) return text->find('\0') == std::string::npos;
    if (const auto* real = std::get_if<Plist::Real>(&value.storage()); real && real->single)
        return !std::isfinite(real->value) ||
               (std::fabs(real->value) <= FLT_MAX && static_cast<float>(real->value) == real->value);
    if (const auto* date = value.date(); date && format == Plist::Format::xml)
        return std::floor(date->seconds) >= double{INT32_MIN} &&
               std::floor(date->seconds) <= double{INT32_MAX};
    if (const auto* uid = value.uid()) return uid->value <= UINT32_MAX;
    if (const auto* items = value.array()) return std::all_of(items->begin(), items->end(), each);
    if (const auto* entries = value.dictionary())
        return std::all_of(entries->begin(), entries->end(), [&](const auto& entry) {
            return entry.first.find('\0') == std::string::npos && each(entry.second);
        });
    return true;
}

// Whether the value holds the smallest integer, and the unsigned numbers it holds.
void integersIn(const Plist& value, bool& smallest, std::set<std::uint64_t>& found) {
    if (const auto* integer = value.integer(); integer && *integer == INT64_MIN) smallest = true;
    if (const auto* number = value.unsignedInteger()) found.insert(number->value);
    if (const auto* items = value.array())
        for (const auto& item : *items) integersIn(item, smallest, found);
    if (const auto* entries = value.dictionary())
        for (const auto& [key, item] : *entries) integersIn(item, smallest, found);
}

// The placeholder of the smallest integer in an XML list: nothing when the list holds none.
std::optional<std::uint64_t> smallestPlaceholder(const Plist& value) {
    bool smallest = false;
    std::set<std::uint64_t> taken;
    integersIn(value, smallest, taken);
    if (!smallest) return std::nullopt;
    std::uint64_t n = std::uint64_t{1} << 63;
    while (taken.count(n) != 0) ++n;
    return n;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

Plist::Plist(const Plist& other) = default;
Plist::Plist(Plist&& other) noexcept = default;
Plist& Plist::operator=(const Plist& other) = default;
Plist& Plist::operator=(Plist&& other) noexcept = default;
Plist::~Plist() = default;

Plist::Plist(Unsigned value) {
    if (value.value <= INT64_MAX)
        storage_ = static_cast<std::int64_t>(value.value);
    else
        storage_ = value;
}

const Plist* Plist::find(const std::string& key) const {
    const auto* entries = dictionary();
    if (entries == nullptr) return nullptr;
    auto found = entries->find(key);
    return found == entries->end() ? nullptr : &found->second;
}

std::optional<Plist> Plist::parse(std::string_view bytes, std::string* problem) {
    auto refuse = [&](const std::string& reason) -> std::optional<Plist> {
        if (problem != nullptr) *problem = reason;
        return std::nullopt;
    };
    if (bytes.empty()) return refuse("it is empty");
    if (bytes.size() > UINT32_MAX) return refuse("it is too large");
    plist_t raw = nullptr;
    const bool binary = plist_is_binary(bytes.data(), static_cast<uint32_t>(bytes.size()));
    bplist::Prepared prepared;
    if (binary) {
        prepared = bplist::prepare(bytes);
        if (!prepared.problem.empty()) return refuse(prepared.problem);
        const std::string_view input = prepared.bytes ? std::string_view(*prepared.bytes) : bytes;
        if (input.size() > UINT32_MAX) return refuse("it is too large");
        plist_from_bin(input.data(), static_cast<uint32_t>(input.size()), &raw);
    } else {
        // libplist would read a list nested too deep (then free it, recursing once per level), misread
        // values, and read the first part of a list as the whole of it.
        for (const auto check : {xplist::nestingProblem, xplist::valuesProblem, xplist::structureProblem})
            if (auto found = check(bytes); !found.empty()) return refuse(found);
        plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    }
    if (raw == nullptr) return refuse("it isn't a property list");
    Node node(raw);
    Reader reader(binary ? Format::binary : Format::xml, prepared);
    auto value = reader.value(raw);
    if (!value) return refuse(reader.problem);
    return value;
}

std::optional<Plist> Plist::read(const std::filesystem::path& file, FinalLink link, std::string* problem) {
    auto bytes = readFile(file, link, problem);
    if (!bytes) return std::nullopt;
    return parse(*bytes, problem);
}

std::optional<std::string> Plist::serialize(Format format) const {
    if (!writable(*this, format)) return std::nullopt;
    const auto smallest = format == Format::xml ? smallestPlaceholder(*this) : std::nullopt;
    Writer writer(format, smallest);
    Node node(writer.node(*this));
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::xml)
        plist_to_xml(node.get(), &bytes, &length);
    else
        plist_to_bin(node.get(), &bytes, &length);
    if (bytes == nullptr) return std::nullopt;
    std::string result(bytes, length);
    std::free(bytes);
    if (smallest)
        replaceAll(result, "<integer>" + std::to_string(*smallest) + "</integer>",
                   "<integer>" + std::to_string(INT64_MIN) + "</integer>");
    if (format == Format::binary && !bplist::restore(result, writer.dates, writer.reals)) return std::nullopt;
    return result;
}

} // namespace hushmark::platform
