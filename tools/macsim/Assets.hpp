// The asset service of the simulated Mac: the framework's library file, the model folders under
// /System/Library/AssetsV2 and what the service is told to answer (see platform/AssetService.hpp).
#pragma once

#include "Mac.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace macsim {

/// Lays out the framework, the asset types this macOS version knows and the model folders.
void layOutModels(const Mac& mac, const ModelOptions& options);

/// Changes what the service answers for one set: `macsim asset DIR SET OPTION...`. Returns the
/// process status; bad arguments print a usage line.
int assetCommand(const Mac& mac, const std::string& set, const std::vector<std::string>& options);

/// Changes the service as a whole: `macsim asset-service DIR OPTION...`.
int assetServiceCommand(const Mac& mac, const std::vector<std::string>& options);

} // namespace macsim
