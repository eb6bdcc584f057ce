#include "app/window/QtExecutor.hpp"

#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>
#include <mutex>

namespace hushmark::window {

// The context while it lives. Posting happens under the lock, so the context cannot finish going
// between the check and the post; Qt drops the events still queued for it when it goes.
struct QtExecutor::Context {
    std::mutex lock;
    QObject* object = nullptr;
};

QtExecutor::QtExecutor(QObject* context) : context_(std::make_shared<Context>()) {
    context_->object = context;
    QObject::connect(context, &QObject::destroyed, [state = context_] {
        std::lock_guard<std::mutex> hold(state->lock);
        state->object = nullptr;
    });
}

void QtExecutor::background(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> hold(holding_);
        if (held_) return waiting_.push_back(std::move(work));
    }
    QThreadPool::globalInstance()->start(QRunnable::create(std::move(work)));
}

void QtExecutor::hold() {
    std::lock_guard<std::mutex> hold(holding_);
    held_ = true;
}

void QtExecutor::drop() {
    std::vector<std::function<void()>> work;
    std::lock_guard<std::mutex> hold(holding_);
    work.swap(waiting_);
}

void QtExecutor::release() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> hold(holding_);
        held_ = false;
        work.swap(waiting_);
    }
    for (auto& job : work) QThreadPool::globalInstance()->start(QRunnable::create(std::move(job)));
}

void QtExecutor::main(std::function<void()> work) {
    std::lock_guard<std::mutex> hold(context_->lock);
    if (context_->object == nullptr) return;
    QMetaObject::invokeMethod(context_->object, std::move(work), Qt::QueuedConnection);
}

void QtExecutor::mainAfter(double seconds, std::function<void()> work) {
    // Runs on the main thread, where the context cannot go while the timer is set up.
    main([state = context_, seconds, work = std::move(work)] {
        if (state->object != nullptr)
            QTimer::singleShot(static_cast<int>(seconds * 1000), state->object, work);
    });
}

} // namespace hushmark::window
