// Configuration profiles for an iPhone or an iPad.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hushmark::Mobile {

enum class Device { iPhone, iPad };

/// "iphone" or "ios" for the iPhone, "ipad" or "ipados" for the iPad, in any letter case.
std::optional<Device> device(std::string_view argument);

std::string_view name(Device device);
std::string_view systemName(Device device);
/// "example.hushmark." and the lower-cased name.
std::string profileIdentifier(Device device);

/// One Apple Intelligence feature as an iPhone or iPad switches it off.
struct Feature {
    std::string id;
    std::string title;
    std::vector<std::string> restrictions;
    bool supervised; ///< honoured only on a supervised device
};

const std::vector<Feature>& features();

/// What the table says applies without supervision, as one sentence for the profile's description and
/// the export summary; empty when every feature needs a supervised device.
std::string withoutSupervision();

/// The profile document that switches every feature off but the kept ones, as XML property-list
/// bytes; throws `Failure` when the property-list writer fails.
std::string data(const std::set<std::string>& keeping, Device device);

} // namespace hushmark::Mobile
