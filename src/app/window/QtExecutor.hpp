// The application model's executor in the window: background work on Qt's thread pool, results
// handed back to the main thread through the event loop.
#pragma once

#include "app/model/AppModel.hpp"

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace hushmark::window {

class QtExecutor : public Executor {
public:
    /// `context` lives on the main thread; work posted after it is gone is dropped.
    explicit QtExecutor(QObject* context);
    void background(std::function<void()> work) override;
    void main(std::function<void()> work) override;
    void mainAfter(double seconds, std::function<void()> work) override;

    /// Holds background work back until `release()`: the loads the model starts while the window
    /// is being built wait until its first frame is on screen, instead of taking the processor from it.
    void hold();
    void release();
    /// Forgets the work held back: the application ends before its first frame.
    void drop();

private:
    struct Context;
    // Shared with the context's end: a job finishing on another thread may post after it is gone.
    std::shared_ptr<Context> context_;
    std::mutex holding_;
    bool held_ = false;
    std::vector<std::function<void()>> waiting_;
};

} // namespace hushmark::window
