#include "app/window/MainWindow.hpp"

#include "app/window/ContentView.hpp"
#include "app/window/Controls.hpp"
#include "app/window/Sheets.hpp"
#include "app/window/WindowFrame.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

namespace hushmark::window {

namespace {

// The least size of the window, where the screen has room for it.
constexpr QSize minimum(860, 600);

} // namespace

MainWindow::MainWindow(AppModel& model, QWidget* parent)
    : QMainWindow(parent), content_(new ContentView(model, this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(localized("Hushmark"));
    setMinimumSize(minimum);
    setCentralWidget(content_);
    // The size and place it was left at; else the default size in the middle of the screen.
    const auto saved = frame::saved();
    QRect wanted = saved.value_or(QRect(QPoint(), QSize(1000, 700)));
    if (!saved) wanted.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    setGeometry(wanted);
    fitToScreen();
}

QMargins MainWindow::frameAround() const {
    const QRect inside = geometry(), outside = frameGeometry();
    return {inside.left() - outside.left(), inside.top() - outside.top(), outside.right() - inside.right(),
            outside.bottom() - inside.bottom()};
}

void MainWindow::fitToScreen() {
    const QMargins around = frameAround();
    fittedFrame_ = around;
    const QRect available = frame::screenOf(geometry())->availableGeometry();
    // A screen smaller than the window's least size gets a window as large as the screen.
    setMinimumSize(minimum.boundedTo(frame::room(around, available)));
    const QRect fit = frame::fitted(geometry(), around, available);
    if (fit != geometry()) setGeometry(fit);
}

void MainWindow::saveFrame() const {
    if (!shown_) return;
    const QRect inside = isMinimized() || isFullScreen() ? normalGeometry() : geometry();
    if (inside == savedFrame_) return;
    frame::save(inside);
    savedFrame_ = inside;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // A window manager frames the window after it is shown, and moves nothing when the frame it
    // drew crosses the screen's edge: the frame is known once the window is exposed.
    if (watched == windowHandle() && event->type() == QEvent::Expose && frameAround() != fittedFrame_)
        fitToScreen();
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        if (!shown_ && windowHandle() != nullptr) windowHandle()->installEventFilter(this);
        shown_ = true;
        fitToScreen();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (shown_ && frameAround() != fittedFrame_) fitToScreen();
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        content_->pressDefault())
        return event->accept();
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::focusNextPrevChild(bool next) {
    return content_->tab(next);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (content_->sheets()->showing() && !applicationQuitting()) return event->ignore();
    saveFrame();
    QMainWindow::closeEvent(event);
}

} // namespace hushmark::window
