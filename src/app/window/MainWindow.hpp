// The application's one window, "main": the content view with the model's pages and sheets.
#pragma once

#include "app/model/AppModel.hpp"

#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <optional>

namespace hushmark::window {

class ContentView;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(AppModel& model, QWidget* parent = nullptr);
    ContentView* content() const { return content_; }
    /// Keeps the window's size and place for the next launch, once it has shown.
    void saveFrame() const;

protected:
    /// Return the content leaves alone is the window's default action.
    void keyPressEvent(QKeyEvent* event) override;
    /// A window with a sheet stays open, as on the Mac; quitting closes it all the same.
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The frame the window system draws around the window's inside.
    QMargins frameAround() const;
    /// Brings the window with its frame inside the free area of the screen it is on.
    void fitToScreen();

    ContentView* content_;
    bool shown_ = false;
    /// The place last kept: closing, quitting and the application's end each keep it, once.
    mutable std::optional<QRect> savedFrame_;
    /// The frame when the window last fitted: one that changes (the window system has framed the
    /// window) makes it fit again.
    QMargins fittedFrame_;
};

} // namespace hushmark::window
