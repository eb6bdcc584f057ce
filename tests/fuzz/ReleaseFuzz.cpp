// The release check's reply body as the code host might send it: whatever it holds, the check gives
// a version number and a page on the project's releases, or a failure.
#include "Target.hpp"
#include "core/Updates.hpp"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

namespace Updates = hushmark::Updates;

namespace {

// "Download" opens the page: an https page under the project's own releases, with nothing in it a
// browser or terminal would take for something else.
bool isOwnReleasePage(std::string_view page) {
    const std::string_view prefix = "https://github.com/hushmark/hushmark/releases/";
    if (page.size() < prefix.size()) return false;
    for (std::size_t at = 0; at < prefix.size(); ++at)
        if (std::tolower(static_cast<unsigned char>(page[at])) != prefix[at]) return false;
    for (const char c : page)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

} // namespace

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
    if (!isOwnReleasePage(release.page)) {
        std::fprintf(stderr, "Download would open %s\n", release.page.c_str());
        std::abort();
    }
    // Version order is strict: never newer than itself, and never newer both ways.
    if (Updates::isNewer(release.version, release.version)) std::abort();
    if (Updates::isNewer(release.version, "1.2.2") && Updates::isNewer("1.2.2", release.version))
        std::abort();
    return 0;
}
