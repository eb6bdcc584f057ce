// The window application's entry, reached without linking the window toolkit into the executable.
#pragma once

namespace hushmark::HushmarkApp {

/// Loads the window module beside the executable and runs the application until it quits.
/// A module that can't be loaded ends the process through the fatal-error exit.
void main();

} // namespace hushmark::HushmarkApp
