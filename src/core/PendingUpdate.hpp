// A macOS update that Software Update has found and that is not the version already running.
#pragma once

#include "core/Profile.hpp"
#include "platform/Plist.hpp"

#include <functional>
#include <optional>
#include <string>

namespace hushmark::PendingUpdate {

/// The display name of the pending macOS update in the Mac's Software Update preferences.
std::optional<std::string> name();

/// The same for a given preferences dictionary and running version ("15.1", "15.1.1").
std::optional<std::string> name(const platform::Plist::Dictionary& preferences, const std::string& running);

/// The pending macOS update that the installed profile can slow down, which the front ends warn about:
/// looked up with `lookup` only while the profile turns Apple Intelligence off and blocks a model set.
std::optional<std::string> slowed(const Profile::Installed& marker,
                                  const std::function<std::optional<std::string>()>& lookup);
/// The same with the Mac's own Software Update preferences.
std::optional<std::string> slowed(const Profile::Installed& marker);

} // namespace hushmark::PendingUpdate
