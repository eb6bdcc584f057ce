// A launch agent's property list in the user's LaunchAgents folder, whatever it holds: the scan lists
// it or leaves it out, and everything shown of an item can be worked out from it.
#include "ScratchMac.hpp"
#include "Target.hpp"
#include "core/BackgroundItems.hpp"
#include "core/Storage.hpp"
#include "platform/Text.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform = hushmark::platform;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hushmark::fuzz::scratchMac();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hushmark::fuzz::put(hushmark::Storage::home() / "Library/LaunchAgents/agent.plist", data, size);
    for (const auto& item : hushmark::BackgroundItems::scan()) {
        (void)platform::visible(item.id());
        (void)platform::visible(item.target());
        (void)platform::visible(item.owner());
        (void)platform::visible(item.program);
        for (const auto& argument : item.arguments) (void)platform::visible(argument);
        (void)item.isLeftover();
        if (const auto warning = item.warning()) (void)platform::visible(*warning);
        (void)std::hash<hushmark::BackgroundItem>{}(item);
    }
    return 0;
}
