// Lookups for tests that throw when what they look for is missing or of another kind, so a test fails
// naming it (GoogleTest reports the exception) instead of crashing on a null pointer.
#pragma once

#include "core/Tweaks.hpp"
#include "platform/Plist.hpp"

#include <stdexcept>
#include <string>

namespace testing_support {

using hushmark::platform::Plist;

/// A dictionary's entry.
inline const Plist& at(const Plist& value, const std::string& key) {
    const Plist* found = value.find(key);
    if (found == nullptr) throw std::runtime_error("no entry \"" + key + "\"");
    return *found;
}

/// An array's element.
inline const Plist& at(const Plist& value, size_t index) {
    const Plist::Array* array = value.array();
    if (array == nullptr || index >= array->size())
        throw std::runtime_error("no element " + std::to_string(index));
    return (*array)[index];
}

inline const Plist::Array& arrayOf(const Plist& value) {
    if (value.array() == nullptr) throw std::runtime_error("not an array");
    return *value.array();
}

inline const std::string& textOf(const Plist& value) {
    if (value.text() == nullptr) throw std::runtime_error("not a text");
    return *value.text();
}

/// A row of the tweak table.
inline const hushmark::Tweak& tweak(const std::string& id) {
    const hushmark::Tweak* found = hushmark::Tweaks::tweak(id);
    if (found == nullptr) throw std::runtime_error("no tweak \"" + id + "\"");
    return *found;
}

} // namespace testing_support
