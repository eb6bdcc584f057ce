// The application's own user defaults: one preference domain, read and written through the
// platform's preference store like every other domain.
#pragma once

#include "platform/Plist.hpp"

#include <optional>
#include <string>

namespace hushmark {

/// The preference domain that holds the application's own defaults.
const std::string& defaultsDomain();

/// The default's value as stored now (the domain read again first); nothing when it isn't set.
std::optional<platform::Plist> defaultValue(const std::string& key);

/// Stores the default, the domain's other values left as they are.
void setDefault(const std::string& key, const platform::Plist& value);

} // namespace hushmark
