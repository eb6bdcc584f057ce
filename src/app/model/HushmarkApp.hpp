// The window application's entry, reached without linking the window toolkit into the executable.
#pragma once

#include <optional>
#include <string>

namespace hushmark::HushmarkApp {

/// Loads the window module beside the executable and runs the application until it quits; nothing
/// then. A module that can't be loaded is the loader's reason, for the entry point to tell.
std::optional<std::string> main();

} // namespace hushmark::HushmarkApp
