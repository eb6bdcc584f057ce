// Random identifiers.
#pragma once

#include <string>

namespace hushmark::platform {

/// A fresh random UUID in its 36-character upper-case text form.
std::string newUUID();

} // namespace hushmark::platform
