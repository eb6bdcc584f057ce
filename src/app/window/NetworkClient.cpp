#include "app/window/NetworkClient.hpp"

#include "platform/Paths.hpp"

#include <dlfcn.h>

namespace hushmark::window {

namespace {

using Send = void (*)(const Updates::Request&, std::function<void(Updates::Response)>);

// The network module beside the executable, opened by the first request and never closed: its
// replies run its code until the process ends.
Send loadSend(std::string& failure) {
    const auto module = platform::executablePath().parent_path() / "hushmark-net.so";
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = ::dlerror();
        failure = error != nullptr ? error : "can't open " + module.string();
        return nullptr;
    }
    auto send = reinterpret_cast<Send>(::dlsym(handle, "hushmark_network_send"));
    if (send == nullptr) failure = "hushmark_network_send is missing from " + module.string();
    return send;
}

} // namespace

Updates::Client networkClient() {
    return [](const Updates::Request& request, std::function<void(Updates::Response)> done) {
        static std::string failure;
        static const Send send = loadSend(failure);
        if (send != nullptr) return send(request, std::move(done));
        Updates::Response response;
        response.error = platform::Error::described(platform::urlErrorDomain, -1, failure);
        done(std::move(response));
    };
}

} // namespace hushmark::window
