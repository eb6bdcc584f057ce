// The one entry the executable finds in this module.
#include "app/window/ContentView.hpp"
#include "app/window/HushmarkApp.hpp"
#include "app/window/MainWindow.hpp"
#include "app/window/SettingsGuide.hpp"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

int quitPipe[2] = {-1, -1};

// A termination request quits the application as its Quit command would.
void requestQuit(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(quitPipe[1], &byte, 1);
}

// Installed before the application exists, so a request that comes early waits in the pipe.
void catchTermination() {
    if (::pipe(quitPipe) != 0) return;
    struct sigaction action {};
    action.sa_handler = requestQuit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void quitOnTermination(QApplication& app) {
    if (quitPipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QApplication::quit);
}

// For timing the start: with HUSHMARK_FIRST_FRAME set, "first frame" is printed once the main window
// has painted for the first time, and the application quits.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Once the whole window has painted, before anything else the event loop has waiting.
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        return false;
    }

    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        std::fputs("first frame\n", stdout);
        std::fflush(stdout);
        QApplication::quit();
        return true;
    }

private:
    QWidget& window_;
    bool seen_ = false;
};

// For timing the window while the guide pulses: with HUSHMARK_GUIDE set, the window goes to the guide
// once it has drawn its first frame, on the welcome sheet's second page ("welcome") or in a run that
// waits for the profile's approval ("approval"), and "guide shown" is printed once it pulses.
void showGuide(hushmark::window::HushmarkApp& hushmark, const std::string& where) {
    auto& model = hushmark.model();
    auto& window = hushmark.window();
    QObject::connect(window.content(), &hushmark::window::ContentView::firstFrame, &window, [&model, where] {
        if (where == "approval") {
            model.closeWelcome();
            model.setAIOff(true);
            model.apply();
        } else {
            model.openWelcome();
            model.setWelcomePage(1);
        }
    });
    auto* look = new QTimer(&window);
    QObject::connect(look, &QTimer::timeout, &window, [look, &window] {
        for (const auto* guide : window.findChildren<hushmark::window::SettingsGuide*>())
            if (guide->isVisible() && guide->pulsing()) {
                look->stop();
                std::fputs("guide shown\n", stdout);
                std::fflush(stdout);
                return;
            }
    });
    look->start(100);
}

} // namespace

// The command line finds this by name once it knows the window is wanted.
extern "C" void hushmark_window_main();

extern "C" __attribute__((visibility("default"))) void hushmark_window_main() {
    static int argc = 1;
    static char name[] = "Hushmark";
    static char* argv[] = {name, nullptr};
    catchTermination();
    QApplication app(argc, argv);
    // The toolkit gives the C library the user's locale, whose decimal comma would change how the
    // property-list library reads and writes reals: numbers keep the C locale's form.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Hushmark"));
    quitOnTermination(app);
    hushmark::window::HushmarkApp hushmark;
    if (std::getenv("HUSHMARK_FIRST_FRAME") != nullptr) new FirstFrame(hushmark.window());
    if (const char* guide = std::getenv("HUSHMARK_GUIDE")) showGuide(hushmark, guide);
    hushmark.launch();
    QApplication::exec();
    // Quitting ends the process within a second. A job still running then (a model set being
    // removed can take minutes) ends with it: every change is in the journal before it is made,
    // and a removal cut short is simply done again.
    if (!QThreadPool::globalInstance()->waitForDone(800)) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
}
