#include "app/model/HushmarkApp.hpp"

#include "app/model/AppModel.hpp"
#include "core/Snapshot.hpp"
#include "platform/Memory.hpp"
#include "platform/Paths.hpp"

#include <dlfcn.h>
#include <optional>
#include <thread>

namespace hushmark::HushmarkApp {

namespace {

// The window toolkit's first text reads the whole font configuration, a tenth of its start. Read
// ahead, it is ready when the toolkit asks: the library is the one the toolkit links, so it finds the
// configuration already made.
using ReadFonts = int (*)();
ReadFonts fontConfigurationReader() {
    void* fontconfig = ::dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (fontconfig == nullptr) return nullptr;
    return reinterpret_cast<ReadFonts>(::dlsym(fontconfig, "FcInit"));
}

} // namespace

std::optional<std::string> main() {
    // The window's first frame allocates some 5 MB, its pixels among them.
    platform::prepareHeap(8 << 20);
    // Two reads go on while the toolkit's libraries load, on one thread: the Mac's first read, which
    // waits on launchctl, then the font configuration. They take turns because every busy thread
    // beside the loading slows it down. Both end before the toolkit starts.
    std::optional<Snapshot> snapshot;
    std::thread ahead([&snapshot, readFonts = fontConfigurationReader()] {
        snapshot = Snapshot::read();
        if (readFonts != nullptr) readFonts();
    });
    const auto module = platform::executablePath().parent_path() / "hushmark-app.so";
    // Never closed: the window toolkit keeps running code from it until the process ends. Its
    // functions, and those of the libraries it brings that allow it, are bound when first called:
    // binding them all up front was a twentieth of the start.
    void* handle = ::dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
    ahead.join();
    if (handle == nullptr) return ::dlerror();
    using Entry = void (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, "hushmark_window_main"));
    if (entry == nullptr) return ::dlerror();
    if (snapshot) AppModel::startFrom(std::move(*snapshot));
    entry();
    return std::nullopt;
}

} // namespace hushmark::HushmarkApp
