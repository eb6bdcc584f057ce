#include "core/Mobile.hpp"

#include "platform/Text.hpp"

namespace hushmark::Mobile {

std::optional<Device> device(std::string_view argument) {
    const std::string word = platform::lowercased(argument);
    if (word == "iphone" || word == "ios") return Device::iPhone;
    if (word == "ipad" || word == "ipados") return Device::iPad;
    return std::nullopt;
}

std::string_view name(Device device) {
    return device == Device::iPhone ? "iPhone" : "iPad";
}

std::string_view systemName(Device device) {
    return device == Device::iPhone ? "iOS" : "iPadOS";
}

std::string profileIdentifier(Device device) {
    return "example.hushmark." + platform::lowercased(name(device));
}

} // namespace hushmark::Mobile
