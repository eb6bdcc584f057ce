// Stand-in for the launchctl runner and the user id until their own change lands.
#include "core/Engine.hpp"
#include "platform/Paths.hpp"

#include <mutex>

namespace hushmark::Engine {

namespace {

struct Runner {
    std::mutex mutex;
    LaunchctlRunner run = [](const std::vector<std::string>& arguments) {
        return Shell::run(platform::path("/bin/launchctl").string(), arguments);
    };
};

Runner& runner() {
    static Runner value;
    return value;
}

} // namespace

Shell::Result launchctl(const std::vector<std::string>& arguments) {
    return currentLaunchctl()(arguments);
}

void setLaunchctl(LaunchctlRunner run) {
    std::lock_guard lock(runner().mutex);
    runner().run = std::move(run);
}

LaunchctlRunner currentLaunchctl() {
    std::lock_guard lock(runner().mutex);
    return runner().run;
}

std::uint32_t uid() {
    static const std::uint32_t id = platform::uid();
    return id;
}

} // namespace hushmark::Engine
