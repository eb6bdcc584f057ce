// Opening files and System Settings addresses, as the desktop does when a user double-clicks.
//
// On the simulated Mac every opening is recorded in ".macsim/opened.log"; a profile file opened, or
// an x-apple.systempreferences: address, is handed to the Mac's System Settings.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hushmark::platform::workspace {

/// Opens a file (a disk path) with its application; whether the opening was accepted.
bool open(const std::filesystem::path& file);

/// Shows a file (a disk path) selected in a Finder window, without opening it; whether it was accepted.
bool reveal(const std::filesystem::path& file);

/// Opens an address ("x-apple.systempreferences:..."); whether the opening was accepted.
bool openAddress(const std::string& address);

/// Opens System Settings at the Profiles pane (the older address when that fails).
void openProfileSettings();
/// Opens System Settings at Privacy & Security, Full Disk Access.
void openFullDiskAccessSettings();

/// The page where people can support the program; both front ends name it.
inline const std::string sponsorPage = "https://github.com/sponsors/hushmark";

/// The installed applications (disk paths) whose bundle identifier is `bundleID`.
std::vector<std::filesystem::path> applications(const std::string& bundleID);

} // namespace hushmark::platform::workspace
