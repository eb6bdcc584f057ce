// Random identifiers.
#pragma once

#include <string>

namespace hushmark::platform {

/// A fresh random UUID in its 36-character upper-case text form.
std::string newUUID();

/// `count` random characters from [a-z0-9].
std::string randomSuffix(size_t count);

} // namespace hushmark::platform
