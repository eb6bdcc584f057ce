// Time as the program waits on it. On the simulated Mac every sleep and deadline can run fast
// (divided by the Mac's time scale), so long waits take seconds in end-to-end runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace hushmark::platform {

/// How many times faster than real time waits run: the simulated Mac's ".macsim/time-scale", else 1.
double timeScale();
/// Replaces the time scale (tests); 0 or less goes back to the Mac's own.
void setTimeScale(double scale);

/// Blocks the calling thread for the given number of (scaled) seconds.
void sleepFor(double seconds);

/// A monotonic reading in (scaled) seconds, for deadlines.
double now();

/// Tests the condition at once and then after every pause until it holds (true) or `seconds` have
/// passed (false); it is not tested again after the last pause. After a test that failed, `stop` is
/// asked (true ends the wait as failed) and `pass` is told the pass's number before the pause.
bool poll(const std::function<bool()>& condition, double seconds, double pause,
          const std::function<bool()>& stop = nullptr, const std::function<void(unsigned)>& pass = nullptr);

/// A counting semaphore whose wait has a (scaled) time-out.
class Semaphore {
public:
    void signal();
    /// True when signalled before the time-out.
    bool wait(double seconds);

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int count_ = 0;
};

} // namespace hushmark::platform
