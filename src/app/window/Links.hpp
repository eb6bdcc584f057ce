// The addresses on the code host that the window opens.
#pragma once

#include "cli/Commands.hpp"

#include <string>

namespace hushmark::window::links {

inline const std::string repository = "https://github.com/hushmark/hushmark";
/// The new-issue page that lets the reporter choose an issue form.
inline const std::string newIssue = "https://github.com/hushmark/hushmark/issues/new/choose";
inline const std::string& sponsor = Commands::sponsorPage;

} // namespace hushmark::window::links
