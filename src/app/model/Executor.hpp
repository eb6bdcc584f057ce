// How the application model runs its long jobs: off its thread, with results handed back to it.
#pragma once

#include <functional>

namespace hushmark {

/// Runs the model's long jobs off its thread and hands results back to it.
class Executor {
public:
    virtual ~Executor() = default;
    /// Starts `work` on a background thread (a detached task at user-initiated priority).
    virtual void background(std::function<void()> work) = 0;
    /// Runs `work` on the model's (main) thread, later.
    virtual void main(std::function<void()> work) = 0;
    /// Runs `work` on the model's thread after the given seconds.
    virtual void mainAfter(double seconds, std::function<void()> work) = 0;
};

} // namespace hushmark
