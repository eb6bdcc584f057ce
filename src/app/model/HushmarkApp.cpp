#include "app/model/HushmarkApp.hpp"

#include "app/model/AppModel.hpp"
#include "platform/Fonts.hpp"
#include "platform/Memory.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"

#include <cstdlib>
#include <dlfcn.h>
#include <optional>
#include <string_view>
#include <thread>

namespace hushmark::HushmarkApp {

namespace {

// The start-up tricks a bench leaves out one at a time, to weigh each against the others:
// HUSHMARK_WITHOUT holds their names, separated by commas ("heap", "fonts", "read").
bool without(std::string_view trick) {
    const char* names = std::getenv("HUSHMARK_WITHOUT");
    if (names == nullptr) return false;
    for (const auto& name : platform::split(names, ','))
        if (name == trick) return true;
    return false;
}

} // namespace

std::optional<std::string> main() {
    // The window's first frame allocates some 5 MB, its pixels among them; the window settles the
    // heap once that frame is drawn.
    if (!without("heap")) platform::prepareHeap(8 << 20);
    // The Mac's first read (the journal's file, then the snapshot, which waits on launchctl, and
    // every domain a tweak reads) goes on while the toolkit's libraries load and start, on threads of
    // its own; the model takes it when it is made. The font configuration is read on another, ending before
    // the toolkit starts.
    if (!without("read")) AppModel::readAhead();
    std::optional<platform::FontReadAhead> fonts;
    if (!without("fonts")) fonts.emplace();
    std::thread ahead([&fonts] {
        if (fonts) fonts->read();
    });
    const auto module = platform::executablePath().parent_path() / "hushmark-app.so";
    // Never closed: the window toolkit keeps running code from it until the process ends. Its
    // functions, and those of the libraries it brings that allow it, are bound when first called:
    // binding them all up front was a twentieth of the start.
    void* handle = ::dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
    ahead.join();
    using Entry = void (*)();
    auto entry =
        handle != nullptr ? reinterpret_cast<Entry>(::dlsym(handle, "hushmark_window_main")) : nullptr;
    if (entry == nullptr) {
        std::string reason = ::dlerror();
        AppModel::dropReadAhead();
        return reason;
    }
    entry();
    return std::nullopt;
}

} // namespace hushmark::HushmarkApp
