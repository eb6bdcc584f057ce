// launchd as launchctl shows it: disabled services in launchd's own files, loaded services in
// macsim's records.
#pragma once

#include "Mac.hpp"

#include <string>
#include <vector>

namespace macsim {

/// Acts as /bin/launchctl with these arguments on the Mac; returns the exit status.
int launchctl(const Mac& mac, const std::vector<std::string>& arguments);

} // namespace macsim
