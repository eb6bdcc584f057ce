// Property-list values as macOS keeps them in preference files, profiles and launchd jobs.
//
// Each kind stays apart: a Boolean never reads back as a number, nor an integer as a real.
#pragma once

#include "platform/Files.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hushmark::platform {

class Plist {
public:
    /// Seconds since 2001-01-01 00:00:00 UTC, the property-list epoch: the double the binary format
    /// stores, of any range and fraction.
    struct Date {
        double seconds = 0;
        bool operator==(const Date&) const = default;
    };
    /// A keyed archive's reference to one of its objects (32 bits on macOS).
    struct Uid {
        std::uint64_t value = 0;
        bool operator==(const Uid&) const = default;
    };
    /// An integer above the signed 64-bit range, which macOS keeps as a wider number.
    struct Unsigned {
        std::uint64_t value = 0;
        bool operator==(const Unsigned&) const = default;
    };
    /// A real as stored: a binary list holds it in 8 bytes, or in 4 when `single`, and a write keeps
    /// that width (XML has none, and reads as 8).
    struct Real {
        double value = 0;
        bool single = false;
        bool operator==(const Real&) const = default;
    };
    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<Plist>;
    using Dictionary = std::map<std::string, Plist>;
    using Storage =
        std::variant<bool, std::int64_t, Real, std::string, Date, Data, Array, Dictionary, Uid, Unsigned>;

    enum class Kind { boolean, integer, real, text, date, data, array, dictionary, uid, unsignedInteger };
    enum class Format { xml, binary };

    /// How deep arrays and dictionaries may nest in a list that is read: far deeper than any list the
    /// system writes, and shallow enough for the stack. A deeper one is refused with `tooDeep`.
    static constexpr int deepest = 512;
    static constexpr const char* tooDeep = "it is nested deeper than Hushmark reads";

    Plist() : storage_(Dictionary{}) {}
    // Out of line: inlined copies of the variant trip GCC's maybe-uninitialized analysis.
    Plist(const Plist& other);
    Plist(Plist&& other) noexcept;
    Plist& operator=(const Plist& other);
    Plist& operator=(Plist&& other) noexcept;
    ~Plist();
    Plist(bool value) : storage_(value) {}
    Plist(int value) : storage_(std::int64_t{value}) {}
    Plist(std::int64_t value) : storage_(value) {}
    Plist(double value) : storage_(Real{value}) {}
    Plist(Real value) : storage_(value) {}
    Plist(std::string value) : storage_(std::move(value)) {}
    Plist(const char* value) : storage_(std::string(value)) {}
    Plist(Date value) : storage_(value) {}
    Plist(Data value) : storage_(std::move(value)) {}
    Plist(Array value) : storage_(std::move(value)) {}
    Plist(Dictionary value) : storage_(std::move(value)) {}
    Plist(Uid value) : storage_(value) {}
    /// An integer within the signed range stays an integer, so each number has one form.
    Plist(Unsigned value);

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    const Storage& storage() const { return storage_; }

    /// The value when it is of that kind, else nullptr.
    const bool* boolean() const { return std::get_if<bool>(&storage_); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&storage_); }
    const double* real() const {
        const auto* stored = std::get_if<Real>(&storage_);
        return stored != nullptr ? &stored->value : nullptr;
    }
    const std::string* text() const { return std::get_if<std::string>(&storage_); }
    const Date* date() const { return std::get_if<Date>(&storage_); }
    const Data* data() const { return std::get_if<Data>(&storage_); }
    const Array* array() const { return std::get_if<Array>(&storage_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&storage_); }
    const Uid* uid() const { return std::get_if<Uid>(&storage_); }
    const Unsigned* unsignedInteger() const { return std::get_if<Unsigned>(&storage_); }
    Array* array() { return std::get_if<Array>(&storage_); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&storage_); }

    /// A dictionary's entry, or nullptr when this is no dictionary or has no such key.
    const Plist* find(const std::string& key) const;

    bool operator==(const Plist&) const = default;

    /// Reads an XML or binary property list, every value as stored (in XML a dictionary holding only
    /// "CF$UID" is a UID, as macOS reads it); nothing when the bytes are not one, or hold a value this
    /// type can't represent (a text or key with a NUL character, an integer wider than 64 bits, a kind
    /// it doesn't know) or an XML date, integer or real not in the format's form, with the reason in
    /// `problem` when one is given.
    static std::optional<Plist> parse(std::string_view bytes, std::string* problem = nullptr);
    /// Reads a property-list file (see readFile); nothing when it can't be read or is not a property list.
    static std::optional<Plist> read(const std::filesystem::path& file, FinalLink link = FinalLink::follow,
                                     std::string* problem = nullptr);

    /// The serialised bytes; nothing when the writer fails, a text or key holds a NUL character or a
    /// UID is above 32 bits. The binary format keeps every date exactly and every real in its width;
    /// XML keeps whole seconds, and refuses dates outside the 32-bit range of seconds.
    std::optional<std::string> serialize(Format format) const;

private:
    Storage storage_;
};

} // namespace hushmark::platform
