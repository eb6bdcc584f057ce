#include "app/model/HushmarkApp.hpp"

#include "cli/Term.hpp"
#include "platform/Paths.hpp"

#include <dlfcn.h>

namespace hushmark::HushmarkApp {

void main() {
    const auto module = platform::executablePath().parent_path() / "hushmark-app.so";
    // Never closed: the window toolkit keeps running code from it until the process ends.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) Term::fail(::dlerror());
    using Entry = void (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, "hushmark_window_main"));
    if (entry == nullptr) Term::fail(::dlerror());
    entry();
}

} // namespace hushmark::HushmarkApp
