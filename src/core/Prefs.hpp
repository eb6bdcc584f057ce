// Reading preferences as macOS resolves them, and the small value type in which the program states
// the value a preference is to have.
#pragma once

#include "platform/Plist.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace hushmark {

/// A preference value: bool, int, double or string.
class PlistValue {
public:
    using Storage = std::variant<bool, std::int64_t, double, std::string>;

    PlistValue(bool value) : storage_(value) {}
    PlistValue(int value) : storage_(std::int64_t{value}) {}
    PlistValue(std::int64_t value) : storage_(value) {}
    PlistValue(double value) : storage_(value) {}
    PlistValue(std::string value) : storage_(std::move(value)) {}
    PlistValue(const char* value) : storage_(std::string(value)) {}

    /// The value of a stored object; nothing for nothing and for dates, data, arrays and dictionaries.
    static std::optional<PlistValue> from(const std::optional<platform::Plist>& stored);

    /// Whether a stored object counts as this value: integers and reals compare as numbers, integers
    /// and Booleans by being non-zero; other kinds never match each other.
    bool matches(const std::optional<platform::Plist>& stored) const;

    /// "true", "-3", "0.0", "\"SCcf\"".
    std::string description() const;

    /// The property-list object of this value.
    platform::Plist plist() const;

    const Storage& storage() const { return storage_; }
    bool operator==(const PlistValue&) const = default;

    /// {"bool":{"_0":true}} and so on.
    nlohmann::json json() const;
    /// Throws `DecodingError` for anything but exactly one case member holding "_0" of its kind.
    static PlistValue decode(const nlohmann::json& json);

private:
    Storage storage_;
};

/// A value that can't be decoded; its text says why.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Prefs {

/// The value for the key after synchronising: the application's view (forced values included), or
/// with `currentHost` exactly the current user's, current host's copy.
std::optional<platform::Plist> read(const std::string& domain, const std::string& key, bool currentHost);

/// Whether an installed profile forces the key.
bool isForced(const std::string& domain, const std::string& key);

/// The platform's name of a domain: both names of the global domain become the any-application domain.
std::string platformDomain(const std::string& domain);

} // namespace Prefs
} // namespace hushmark
