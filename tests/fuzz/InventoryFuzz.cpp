// The asset service's inventory answer, as a property list or as JSON text (the service gives either),
// through the bridge and into sizes per asset type. The first byte chooses the form.
#include "Target.hpp"
#include "core/Models.hpp"
#include "platform/AssetService.hpp"
#include "platform/Plist.hpp"
#include "uaf/UAF.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform = hushmark::platform;
using platform::Plist;

namespace {

// The answer the replaced framework gives for the current input.
std::optional<Plist> answer;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto framework = std::make_shared<platform::assets::Framework>();
    framework->information = [](std::optional<platform::Error>&) { return answer; };
    platform::assets::replace(framework);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    answer = data[0] % 2 == 0 ? std::optional<Plist>(Plist(bytes)) : Plist::parse(bytes);
    std::optional<platform::Error> error;
    if (const auto information = UAFInformation(&error); information && information->dictionary())
        (void)hushmark::Models::parseInventory(*information->dictionary());
    return 0;
}
