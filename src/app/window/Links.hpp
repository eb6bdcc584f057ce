// The program's pages on the code host that the window opens, and the one way it opens them.
#pragma once

#include <string>

namespace hushmark::window::links {

const std::string& repository();
/// The new-issue page that lets the reporter choose an issue form.
const std::string& newIssue();
/// The readme section of the repository page, where the demo is.
const std::string& readme();
/// The issue about macOS updates held back while the models are blocked.
const std::string& heldBackUpdate();
/// The maker's sponsor page, the same the command line names.
const std::string& sponsor();

/// Hands an https address to the system, which opens it in the default browser; anything else is
/// refused (false).
bool open(const std::string& address);

} // namespace hushmark::window::links
