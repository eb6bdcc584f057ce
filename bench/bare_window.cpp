// The yardstick for the window's start: a bare Qt main window, shown offscreen, that prints "first
// frame" once it has painted and quits.
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

namespace {

class Window : public QMainWindow {
protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            // A turn later, when the whole window has painted.
            QTimer::singleShot(0, [] {
                std::fputs("first frame\n", stdout);
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return QMainWindow::event(event);
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1000, 700);
    window.show();
    return QApplication::exec();
}
