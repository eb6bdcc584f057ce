/*
 * Moves preference values between property lists, a four-kind variant and JSON, and reads them
 * from the preferences system. from() narrows a stored value to the variant, and matches() relies
 * on it to compare an expected value with a stored one. json() and decode() are counterparts: both
 * use an object whose single kind name wraps the value. The functions in Prefs map the global
 * domain's names first and synchronize before they ask, so that a value changed by another process
 * is seen.
 */
#include "core/Prefs.hpp"

#include "platform/Json.hpp"
#include "platform/Preferences.hpp"

#include <charconv>
#include <cmath>

namespace hushmark {

namespace preferences = platform::preferences;

namespace {

// The order must follow the alternatives of `storage_`, since json() picks the name by the
// variant's index. decode() looks for the same names, so renaming one makes JSON written earlier
// unreadable.
const char* const caseNames[] = {"bool", "int", "double", "string"};

// to_chars writes the fewest digits that read back as the same double, so 1.0 comes out as "1" and
// gets ".0" to stay distinct from an integer; 0.5 and 1e+30 are left as they are.
std::string shortest(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0"; // "n": inf and nan stay as they are
    return text;
}

} // namespace

// A value of any other kind, such as an array or a dictionary, gives nothing, just like a missing
// one.
std::optional<PlistValue> PlistValue::from(const std::optional<platform::Plist>& stored) {
    if (!stored) return std::nullopt;
    if (const auto* text = stored->text()) return PlistValue(*text);
    if (const auto* boolean = stored->boolean()) return PlistValue(*boolean);
    if (const auto* real = stored->real()) return PlistValue(*real);
    if (const auto* integer = stored->integer()) return PlistValue(*integer);
    return std::nullopt;
}

// Values of one kind are compared directly; across kinds, only an integer can match a double or a
// boolean. An expected 1 matches a stored 1.0 or true, and an expected true matches any stored
// integer but 0. A double never matches a boolean, and a string matches only a string.
bool PlistValue::matches(const std::optional<platform::Plist>& stored) const {
    auto value = from(stored);
    if (!value) return false;
    const Storage& other = value->storage_;
    if (storage_.index() == other.index()) return *this == *value;
    const auto* expectedInt = std::get_if<std::int64_t>(&storage_);
    const auto* storedInt = std::get_if<std::int64_t>(&other);
    if (expectedInt && std::holds_alternative<double>(other))
        return std::get<double>(other) == static_cast<double>(*expectedInt);
    if (storedInt && std::holds_alternative<double>(storage_))
        return std::get<double>(storage_) == static_cast<double>(*storedInt);
    if (expectedInt && std::holds_alternative<bool>(other))
        return std::get<bool>(other) == (*expectedInt != 0);
    if (storedInt && std::holds_alternative<bool>(storage_))
        return std::get<bool>(storage_) == (*storedInt != 0);
    return false;
}

std::string PlistValue::description() const {
    struct Describe {
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return shortest(v); }
        std::string operator()(const std::string& v) const { return "\"" + v + "\""; }
    };
    return std::visit(Describe{}, storage_);
}

platform::Plist PlistValue::plist() const {
    return std::visit([](const auto& v) { return platform::Plist(v); }, storage_);
}

nlohmann::json PlistValue::json() const {
    // JSON has no form for these; written as null they would make the whole journal undecodable.
    if (const auto* real = std::get_if<double>(&storage_); real && !std::isfinite(*real))
        throw std::domain_error("a value that is not a finite number can't be written as JSON");
    // The integer 3 becomes {"int": {"_0": 3}}.
    nlohmann::json inner;
    std::visit([&](const auto& v) { inner["_0"] = v; }, storage_);
    return nlohmann::json{{caseNames[storage_.index()], inner}};
}

// Exactly one of the four kind names must be present: {"int": {"_0": 3}} gives the integer 3,
// while an object with both "int" and "bool" throws. Other keys beside it aren't counted.
PlistValue PlistValue::decode(const nlohmann::json& json) {
    if (!json.is_object()) throw DecodingError("Expected to decode a dictionary but found something else.");
    const char* found = nullptr;
    int count = 0;
    for (const char* name : caseNames)
        if (json.contains(name)) {
            found = name;
            ++count;
        }
    if (count != 1) throw DecodingError("Invalid number of keys found, expected one.");
    const auto& inner = json.at(found);
    if (!inner.is_object() || !inner.contains("_0"))
        throw DecodingError("No value associated with key \"_0\".");
    const auto& value = inner.at("_0");
    const std::string name = found;
    if (name == "bool" && value.is_boolean()) return PlistValue(value.get<bool>());
    if (name == "int")
        if (auto number = platform::integral(value)) return PlistValue(*number);
    // Any JSON number is accepted here, so a 2 written without a fraction still becomes the double
    // 2.0. A value that doesn't fit its kind name falls through to the throw.
    if (name == "double" && value.is_number()) return PlistValue(value.get<double>());
    if (name == "string" && value.is_string()) return PlistValue(value.get<std::string>());
    throw DecodingError("Expected " + name + " value under \"_0\" but found something else.");
}

namespace Prefs {

// Both spellings of the global domain lead to one constant, so read() and isForced() ask about the
// same place for either.
std::string platformDomain(const std::string& domain) {
    return domain == "NSGlobalDomain" || domain == ".GlobalPreferences" ? preferences::anyApplication
                                                                        : domain;
}

std::optional<platform::Plist> read(const std::string& domain, const std::string& key, bool currentHost) {
    const std::string application = platformDomain(domain);
    // A current-host read synchronizes and copies with the same host; the other path leaves the
    // host out of both calls.
    if (currentHost) {
        preferences::synchronize(application, preferences::Host::current);
        return preferences::copyValue(key, application, preferences::Host::current);
    }
    preferences::appSynchronize(application);
    return preferences::copyAppValue(key, application);
}

bool isForced(const std::string& domain, const std::string& key) {
    const std::string application = platformDomain(domain);
    preferences::appSynchronize(application);
    return preferences::appValueIsForced(key, application);
}

} // namespace Prefs
} // namespace hushmark
