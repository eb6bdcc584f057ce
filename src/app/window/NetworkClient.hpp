// The release check's HTTP client in the window: one request through Qt Network, in the module
// hushmark-net.so, opened by the first request.
#pragma once

#include "core/Updates.hpp"

namespace hushmark::window {

/// Sends each request with its own network access manager on the calling (main) thread and answers
/// on it once the reply has finished.
Updates::Client networkClient();

} // namespace hushmark::window
