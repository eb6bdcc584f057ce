/*
 * Scales waits by one factor: durations handed to the system are divided by it and clock readings
 * multiplied, so `poll` can reckon in scaled seconds throughout. A scale set by `setTimeScale`
 * goes before the Mac's own.
 */
#include "platform/Clock.hpp"

#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <atomic>
#include <charconv>
#include <thread>

namespace hushmark::platform {

namespace {

std::atomic<double> replaced{0};

double macTimeScale() {
    static std::mutex lock;
    static std::optional<fs::path> readFor;
    static double scale = 1;
    std::lock_guard guard(lock);
    const auto root = macRoot();
    // The file is read once per Mac, so later edits to it go unnoticed; without a root the scale
    // is 1. Text that isn't a positive number leaves 1 too.
    if (readFor != root || !readFor) {
        scale = 1;
        if (auto text = root ? readFile(path(root, "/.macsim/time-scale")) : std::nullopt) {
            double value = 0;
            auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
            if (error == std::errc() && value > 0) scale = value;
        }
        readFor = root;
    }
    return scale;
}

std::chrono::duration<double> real(double seconds) {
    // At scale 10, 5 seconds become 0.5 real ones; negative durations become 0.
    return std::chrono::duration<double>(seconds > 0 ? seconds / timeScale() : 0);
}

} // namespace

double timeScale() {
    const double scale = replaced.load();
    return scale > 0 ? scale : macTimeScale();
}

void setTimeScale(double scale) {
    replaced.store(scale);
}

void sleepFor(double seconds) {
    std::this_thread::sleep_for(real(seconds));
}

double now() {
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    // Readings compare only while the scale stays the same.
    return std::chrono::duration<double>(elapsed).count() * timeScale();
}

bool poll(const std::function<bool()>& condition, double seconds, double pause,
          const std::function<bool()>& stop, const std::function<void(unsigned)>& pass) {
    const double deadline = now() + seconds;
    for (unsigned number = 0; now() < deadline; ++number) {
        if (condition()) return true;
        if (stop && stop()) return false;
        if (pass) pass(number);
        sleepFor(pause);
    }
    return false;
}

void Semaphore::signal() {
    {
        std::lock_guard guard(lock_);
        ++count_;
    }
    changed_.notify_one();
}

bool Semaphore::wait(double seconds) {
    std::unique_lock guard(lock_);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(real(seconds));
    // The count keeps signals sent before the wait, and testing it guards against spurious
    // wake-ups. A time-out takes nothing from it.
    if (!changed_.wait_until(guard, deadline, [&] { return count_ > 0; })) return false;
    --count_;
    return true;
}

} // namespace hushmark::platform
