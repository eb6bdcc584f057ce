// The application's main window.
#pragma once

#include <QMainWindow>

namespace hushmark::window {

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace hushmark::window
