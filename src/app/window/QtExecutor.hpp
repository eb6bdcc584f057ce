// The application model's executor in the window: background work on Qt's thread pool, results
// handed back to the main thread through the event loop.
#pragma once

#include "app/model/AppModel.hpp"

#include <QObject>
#include <memory>

namespace hushmark::window {

class QtExecutor : public Executor {
public:
    /// `context` lives on the main thread; work posted after it is gone is dropped.
    explicit QtExecutor(QObject* context);
    void background(std::function<void()> work) override;
    void main(std::function<void()> work) override;
    void mainAfter(double seconds, std::function<void()> work) override;

private:
    struct Context;
    // Shared with the context's end: a job finishing on another thread may post after it is gone.
    std::shared_ptr<Context> context_;
};

} // namespace hushmark::window
