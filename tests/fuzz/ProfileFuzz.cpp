// The installed profile's forced values, whatever the managed-preferences file holds: the marker reads
// as installed or not, and its contents follow from it.
#include "ScratchMac.hpp"
#include "Target.hpp"
#include "core/Prefs.hpp"
#include "core/Profile.hpp"
#include "platform/Paths.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform = hushmark::platform;

namespace {

const std::string domain = "example.hushmark";

std::filesystem::path managedFile() {
    return platform::path("/Library/Managed Preferences/" + platform::loginName() + "/" + domain + ".plist");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hushmark::fuzz::scratchMac();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The store keeps a file until it changes on disk; one seen missing is always read again, so
    // every input is read even when it looks like the last one to the file system.
    std::error_code ignored;
    std::filesystem::remove(managedFile(), ignored);
    (void)hushmark::Prefs::isForced(domain, "installed");
    hushmark::fuzz::put(managedFile(), data, size);

    const auto marker = hushmark::Profile::installed();
    (void)marker.stale();
    if (const auto contents = marker.contents()) (void)hushmark::Profile::joined(contents->tweaks);
    return 0;
}
