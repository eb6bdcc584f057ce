#include "app/window/QtExecutor.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

namespace hushmark::window {

QtExecutor::QtExecutor(QObject* context) : context_(context) {}

void QtExecutor::background(std::function<void()> work) {
    QThreadPool::globalInstance()->start(QRunnable::create(std::move(work)));
}

void QtExecutor::main(std::function<void()> work) {
    QPointer<QObject> context(context_);
    QMetaObject::invokeMethod(
        context_,
        [context, work = std::move(work)] {
            if (context) work();
        },
        Qt::QueuedConnection);
}

void QtExecutor::mainAfter(double seconds, std::function<void()> work) {
    main([context = QPointer<QObject>(context_), seconds, work = std::move(work)] {
        if (context) QTimer::singleShot(static_cast<int>(seconds * 1000), context, work);
    });
}

} // namespace hushmark::window
