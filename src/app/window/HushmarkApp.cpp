#include "app/window/HushmarkApp.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Accessibility.hpp"
#include "app/window/ContentView.hpp"
#include "app/window/Controls.hpp"
#include "app/window/Links.hpp"
#include "app/window/MainWindow.hpp"
#include "app/window/QtExecutor.hpp"
#include "app/window/Sheets.hpp"
#include "app/window/Style.hpp"
#include "platform/Memory.hpp"

#include <QApplication>
#include <QLocale>
#include <QMenuBar>
#include <QThreadPool>
#include <QTimer>

namespace hushmark::window {

HushmarkApp::HushmarkApp() : executor_(std::make_shared<QtExecutor>(this)) {
    setDecimalSeparator(QLocale().decimalPoint().toStdString());
    // Its loads wait for the window's first frame.
    executor_->hold();
    // The toolkit spreads each large fill over the global pool's threads and waits for them. For
    // the first frame, which would start them all, those hand-offs cost more than the fills do.
    poolThreads_ = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    style::install();
    accessibility::install();
    setApplicationQuitting(false);
    QCoreApplication::instance()->installEventFilter(this);
    model_ = std::make_unique<AppModel>(executor_);
    // The menu bar is part of the window, its sheets under it, on any desktop: never a global one.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    window_ = std::make_unique<MainWindow>(*model_);
    connect(window_->content(), &ContentView::firstFrame, this, [this] {
        platform::settleHeap();
        restorePool();
        executor_->release();
    });
    addCommands(*window_->menuBar(), *model_);
    connect(window_->content()->sheets(), &SheetHost::sheetsChanged, this, &HushmarkApp::followSheets);
    QApplication::setQuitOnLastWindowClosed(delegate_.applicationShouldTerminateAfterLastWindowClosed());
}

HushmarkApp::~HushmarkApp() {
    QCoreApplication::instance()->removeEventFilter(this);
    window_->saveFrame();
    restorePool();
    executor_->drop();
    // A run still waiting for System Settings stops waiting, so its task can end with the process.
    model_->setCancelWait(true);
    window_.reset();
    model_.reset();
    // Jobs still running touch the Mac; they finish before the process ends.
    QThreadPool::globalInstance()->waitForDone();
    setApplicationQuitting(false);
}

void HushmarkApp::restorePool() {
    if (poolThreads_ > 0) QThreadPool::globalInstance()->setMaxThreadCount(poolThreads_);
    poolThreads_ = 0;
}

bool HushmarkApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) prepareToQuit();
    return QObject::eventFilter(watched, event);
}

void HushmarkApp::prepareToQuit() {
    setApplicationQuitting(true);
    // Before anything can end the process: a job still running then doesn't wait for it.
    window_->saveFrame();
    model_->setCancelWait(true);
    // The window still open a turn later: something refused the quit.
    QTimer::singleShot(0, this, [this] {
        if (window_->isVisible()) setApplicationQuitting(false);
    });
}

void HushmarkApp::followSheets() {
    // The window's own commands wait while a sheet shows, as the Mac sends them to the sheet.
    const bool free = !window_->content()->sheets()->showing();
    for (const char* name : {"close", "reload", "howItWorks"})
        if (auto* action = window_->findChild<QAction*>(QString::fromLatin1(name))) action->setEnabled(free);
}

void HushmarkApp::launch() {
    window_->show();
    delegate_.applicationDidFinishLaunching([window = window_.get()] {
        window->show();
        window->raise();
        window->activateWindow();
    });
}

void HushmarkApp::addCommands(QMenuBar& bar, AppModel& model) {
    QMenu* application = bar.addMenu(localized("Hushmark"));
    QAction* about = application->addAction(localized("About Hushmark"), [] { AppDelegate::showAbout(); });
    about->setMenuRole(QAction::AboutRole);
    application->addAction(localized("Check for Updates\xe2\x80\xa6"), [] { AppDelegate::checkForUpdates(); })
        ->setMenuRole(QAction::ApplicationSpecificRole);
    application->addSeparator();
    application
        ->addAction(localized("Install Command Line Tool\xe2\x80\xa6"),
                    [] { AppDelegate::installCommandLineTool(); })
        ->setMenuRole(QAction::ApplicationSpecificRole);
    application->addSeparator();
    QAction* quit = application->addAction(localized("Quit Hushmark"), [] { QApplication::quit(); });
    quit->setObjectName(QStringLiteral("quit"));
    quit->setShortcut(quitKeys());
    quit->setMenuRole(QAction::QuitRole);

    // No New items: the application has its one window.
    QMenu* file = bar.addMenu(localized("File"));
    QAction* close = file->addAction(localized("Close"), [&bar] { bar.window()->close(); });
    close->setObjectName(QStringLiteral("close"));
    close->setShortcut(QKeySequence::Close);

    QMenu* view = bar.addMenu(localized("View"));
    QAction* reload = view->addAction(localized("Reload"), [&model] { model.reload(true); });
    reload->setObjectName(QStringLiteral("reload"));
    reload->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));

    QMenu* help = bar.addMenu(localized("Help"));
    help->addAction(localized("How Hushmark Works"), [&model] { model.openWelcome(); })
        ->setObjectName(QStringLiteral("howItWorks"));
    help->addSeparator();
    help->addAction(localized("Hushmark on GitHub"), [] { links::open(links::repository()); });
    help->addAction(localized("Report a Problem"), [] { links::open(links::newIssue()); });
    help->addSeparator();
    help->addAction(localized("Sponsor Hushmark"), [] { links::open(links::sponsor()); });
}

} // namespace hushmark::window
