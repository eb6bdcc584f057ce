#include "app/window/MainWindow.hpp"

#include "app/window/ContentView.hpp"
#include "app/window/Controls.hpp"
#include "app/window/Sheets.hpp"

#include <QCloseEvent>
#include <QKeyEvent>

namespace hushmark::window {

MainWindow::MainWindow(AppModel& model, QWidget* parent)
    : QMainWindow(parent), content_(new ContentView(model, this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(localized("Hushmark"));
    setMinimumSize(860, 600);
    resize(1000, 700);
    setCentralWidget(content_);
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
    QMainWindow::closeEvent(event);
}

} // namespace hushmark::window
