// Other apps' launchd agents and daemons: found, described, switched off and on, trashed.
#pragma once

#include "core/EngineJournal.hpp"

#include <string>
#include <vector>

namespace hushmark::BackgroundItems {

/// Undoes one "background:" entry of the journal (changed in place); the problem lines.
std::vector<std::string> revert(const std::string& id, Engine::Journal& journal);

} // namespace hushmark::BackgroundItems
