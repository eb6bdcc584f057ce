// A macOS update that Software Update has found and that is not the version already running.
#pragma once

#include "platform/Plist.hpp"

#include <optional>
#include <string>

namespace hushmark::PendingUpdate {

/// The display name of the pending macOS update in the Mac's Software Update preferences.
std::optional<std::string> name();

/// The same for a given preferences dictionary and running version ("15.1", "15.1.1").
std::optional<std::string> name(const platform::Plist::Dictionary& preferences, const std::string& running);

} // namespace hushmark::PendingUpdate
