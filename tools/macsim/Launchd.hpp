// launchd as launchctl shows it: disabled services in launchd's own files, loaded services in
// macsim's records.
#pragma once

#include "Mac.hpp"

#include <string>
#include <sys/types.h>
#include <vector>

namespace macsim {

/// Acts as /bin/launchctl with these arguments on the Mac; returns the exit status.
int launchctl(const Mac& mac, const std::vector<std::string>& arguments);

/// Lays out other apps' launch agents and daemons, loaded, with the programs they run (one is gone), and
/// an Apple agent; `uid` names the user's GUI domain.
void layOutBackgroundItems(const Mac& mac, uid_t uid);

/// Lays out `count` more launch agents of one app, loaded, one in thirty of them a daemon for all users.
void layOutManyBackgroundItems(const Mac& mac, uid_t uid, int count);

} // namespace macsim
