// Configuration profiles for an iPhone or an iPad.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hushmark::Mobile {

enum class Device { iPhone, iPad };

/// "iphone" or "ios" for the iPhone, "ipad" or "ipados" for the iPad, in any letter case.
std::optional<Device> device(std::string_view argument);

std::string_view name(Device device);
std::string_view systemName(Device device);
/// "example.hushmark." and the lower-cased name.
std::string profileIdentifier(Device device);

} // namespace hushmark::Mobile
