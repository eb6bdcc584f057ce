// The profile side of System Settings: profiles waiting under "Downloaded", installed profiles, and
// the managed preferences that installed profiles force.
#pragma once

#include "Mac.hpp"

namespace macsim {

/// Puts a profile file under "Downloaded", as opening it in Finder would; refuses a file that is
/// not a valid profile.
void download(const Mac& mac, const fs::path& file);

/// Installs every profile waiting under "Downloaded", oldest first. Returns how many.
int approve(const Mac& mac);

/// Removes the installed profile with that identifier. Returns whether there was one.
bool removeProfile(const Mac& mac, const std::string& identifier);

/// Whether a profile waits under "Downloaded".
bool profileWaiting(const Mac& mac);

} // namespace macsim
