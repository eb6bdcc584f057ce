// The release check's reply body as the code host might send it: whatever it holds, the check gives
// a version number and a page on the project's releases, or a failure.
#include "core/Updates.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

namespace Updates = hushmark::Updates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Updates::Response response;
    response.status = 200;
    response.body.assign(reinterpret_cast<const char*>(data), size);
    const Updates::Result result = Updates::release(response);
    if (const auto* failure = std::get_if<Updates::Error>(&result)) {
        (void)Updates::localizedDescription(*failure);
        return 0;
    }
    const auto& release = std::get<Updates::Release>(result);
    if (!Updates::isVersion(release.version)) std::abort();
    // Version order is strict: never newer than itself, and never newer both ways.
    if (Updates::isNewer(release.version, release.version)) std::abort();
    if (Updates::isNewer(release.version, "1.2.2") && Updates::isNewer("1.2.2", release.version)) std::abort();
    return 0;
}
