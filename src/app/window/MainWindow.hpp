// The application's one window, "main": the content view with the model's pages and sheets.
#pragma once

#include "app/model/AppModel.hpp"

#include <QMainWindow>

namespace hushmark::window {

class ContentView;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(AppModel& model, QWidget* parent = nullptr);
    ContentView* content() const { return content_; }

protected:
    /// Return the content leaves alone is the window's default action.
    void keyPressEvent(QKeyEvent* event) override;
    /// A window with a sheet stays open, as on the Mac; quitting closes it all the same.
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    ContentView* content_;
};

} // namespace hushmark::window
