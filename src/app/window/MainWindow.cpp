#include "app/window/MainWindow.hpp"

#include <QLabel>

namespace hushmark::window {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Hushmark"));
    setObjectName(QStringLiteral("HushmarkMainWindow"));
    resize(900, 600);
    auto* placeholder = new QLabel(QStringLiteral("Hushmark"), this);
    placeholder->setAlignment(Qt::AlignCenter);
    QFont font = placeholder->font();
    font.setPointSize(28);
    font.setBold(true);
    placeholder->setFont(font);
    setCentralWidget(placeholder);
}

} // namespace hushmark::window
