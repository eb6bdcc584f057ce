// The application's own user defaults: one preference domain, read and written through the
// platform's preference store like every other domain.
#pragma once

#include <string>

namespace hushmark {

/// The preference domain that holds the application's own defaults.
const std::string& defaultsDomain();

} // namespace hushmark
