// The one entry the executable finds in this module.
#include "app/window/ContentView.hpp"
#include "app/window/HushmarkApp.hpp"
#include "app/window/MainWindow.hpp"
#include "app/window/SettingsGuide.hpp"
#include "app/window/pages/PageKit.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// For timing the pages: with HUSHMARK_PAGES set, once the window has drawn its first frame and the
// background items have loaded, the window goes to each long page, switches one item there and
// leaves again, printing how long each took to show, the longest the main thread went without
// turning its event loop, and the memory in use; then goes back to the long page and prints
// "pages done" once all its rows are made, for the bench to time Quit there.
class PageTimes : public QObject {
public:
    explicit PageTimes(hushmark::window::HushmarkApp& hushmark)
        : QObject(&hushmark.window()), hushmark_(hushmark) {
        auto& content = *hushmark.window().content();
        QObject::connect(&content, &hushmark::window::ContentView::firstFrame, this, [this] {
            hushmark_.model().closeWelcome();
            waitFor([this] { return !hushmark_.model().background().empty(); }, [this] { step(0); });
        });
        beat_.setInterval(5);
        QObject::connect(&beat_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        beat_.start();
    }

private:
    static double megabytes() {
        std::FILE* file = std::fopen("/proc/self/statm", "r");
        long pages = 0, resident = 0;
        if (file != nullptr) {
            if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
            std::fclose(file);
        }
        return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1e6;
    }

    // Calls `then` once `ready` holds, looking every 10 ms.
    void waitFor(std::function<bool()> ready, std::function<void()> then) {
        auto* look = new QTimer(this);
        QObject::connect(look, &QTimer::timeout, this,
                         [look, ready = std::move(ready), then = std::move(then)] {
                             if (!ready()) return;
                             look->deleteLater();
                             then();
                         });
        look->start(10);
    }

    // Runs `change`, then reports how long until the window has painted, and the longest stretch
    // without a turn of the event loop until `settled` holds and a second more has passed.
    void timed(
        const char* what, std::function<void()> change, std::function<void()> then,
        std::function<bool()> settled = [] { return true; }) {
        QWidget& window = hushmark_.window();
        const qint64 start = clock_.elapsed();
        last_ = start;
        longest_ = 0;
        change();
        window.repaint();
        const qint64 shown = clock_.elapsed() - start;
        waitFor(std::move(settled), [this, what, shown, then = std::move(then)] {
            QTimer::singleShot(1000, this, [this, what, shown, then] {
                std::printf("%s: shown in %lld ms, longest stall %lld ms, %.0f MB in use\n", what,
                            static_cast<long long>(shown), static_cast<long long>(longest_), megabytes());
                std::fflush(stdout);
                then();
            });
        });
    }

    void step(int at) {
        auto& model = hushmark_.model();
        switch (at) {
        case 0:
            before_ = megabytes();
            return timed(
                "background items page", [&model] { model.setPage(hushmark::Page::backgroundItems()); },
                [this] { step(1); });
        case 1:
            return timed(
                "background item switched",
                [this, &model] {
                    const auto& item = model.background().front();
                    switched_ = item.id();
                    wasOff_ = model.backgroundOff().count(switched_) != 0;
                    model.setBackground(item, !wasOff_);
                },
                [this] { step(2); },
                // Once the list read again shows it.
                [this, &model] {
                    return !model.backgroundBusy() &&
                           (model.backgroundOff().count(switched_) != 0) != wasOff_;
                });
        case 2:
            return timed(
                "undo page", [&model] { model.setPage(hushmark::Page::changes()); }, [this] { step(3); });
        case 3:
            return timed(
                "back to the overview", [&model] { model.setPage(hushmark::Page::overview()); },
                [this] { step(4); });
        case 4:
            // Once the pages left are gone.
            return waitFor(
                [this] {
                    return hushmark_.window().findChildren<hushmark::window::ModelPage*>().size() <= 1;
                },
                [this] {
                    std::printf("memory: %.0f MB before the pages, %.0f MB after them\n", before_,
                                megabytes());
                    std::fflush(stdout);
                    step(5);
                });
        default: {
            // Back to the long page, all of it made, and Quit from there.
            const qint64 start = clock_.elapsed();
            model.setPage(hushmark::Page::backgroundItems());
            waitFor(
                [this] {
                    const auto lists = hushmark_.window().findChildren<hushmark::window::RowList*>();
                    return !lists.empty() && std::all_of(lists.begin(), lists.end(),
                                                         [](const auto* list) { return list->complete(); });
                },
                [this, start] {
                    std::printf("every row made in %lld ms\npages done\n",
                                static_cast<long long>(clock_.elapsed() - start));
                    std::fflush(stdout);
                });
        }
        }
    }

    hushmark::window::HushmarkApp& hushmark_;
    QElapsedTimer clock_;
    QTimer beat_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    double before_ = 0;
    std::string switched_;
    bool wasOff_ = false;
};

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
    if (std::getenv("HUSHMARK_PAGES") != nullptr) new PageTimes(hushmark);
    hushmark.launch();
    QApplication::exec();
    // Quitting ends the process within a second. A job still running then (a model set being
    // removed can take minutes) ends with it: every change is in the journal before it is made,
    // and a removal cut short is simply done again. Nor does it wait for a window of thousands of
    // rows to be taken apart: the frame is all it keeps.
    hushmark.window().saveFrame();
    QThreadPool::globalInstance()->waitForDone(800);
    std::fflush(nullptr);
    std::_Exit(0);
}
