#include "app/window/MainWindow.hpp"

#include "app/window/ContentView.hpp"
#include "app/window/Controls.hpp"

namespace hushmark::window {

MainWindow::MainWindow(AppModel& model, QWidget* parent)
    : QMainWindow(parent), content_(new ContentView(model, this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(localized("Hushmark"));
    setMinimumSize(860, 600);
    resize(1000, 700);
    setCentralWidget(content_);
}

} // namespace hushmark::window
