// Quitting the window application from every state it can be in: Quit in the menu, Cmd-Q and a
// termination request end it without waiting for the user, and quitting is never taken for a dismissal.
#include "HeldJournal.hpp"
#include "Window.hpp"
#include "app/window/ApproveProfileView.hpp"
#include "app/window/ContentView.hpp"
#include "app/window/Controls.hpp"
#include "app/window/MainWindow.hpp"
#include "app/window/ReviewSheet.hpp"
#include "app/window/RunSheet.hpp"
#include "app/window/Sheets.hpp"
#include "core/Engine.hpp"
#include "core/Profile.hpp"
#include "platform/Preferences.hpp"

#include <QAction>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <thread>

using testing_support::heldJournal;
using namespace hushmark;
using namespace hushmark::window;
using testing_support::WindowTest;

namespace {

const std::string defaults = "example.hushmark";

bool welcomeSeen() {
    platform::preferences::appSynchronize(defaults);
    const auto value = platform::preferences::copyAppValue("WelcomeSeen", defaults);
    return value && value->boolean() && *value->boolean();
}

// Far longer than any teardown, on any machine, and far shorter than the waits a quit must cut short
// (the approval wait below lasts 12 s): a quit taking this long waited for something it shouldn't.
constexpr qint64 hung = 6000;

// The three ways to ask: the menu's Quit, Cmd-Q in the window in front, and the request a
// termination signal makes (the module's signal handler calls the same quit).
enum class Ask { menu, shortcut, termination };

class QuitTest : public WindowTest {
protected:
    using WindowTest::WindowTest;

    /// Asks the running application to quit and gives the milliseconds until it had ended: its
    /// event loop returned and it was torn down, its jobs and waits included.
    qint64 quit(Ask ask, QWidget* front) {
        QElapsedTimer clock;
        QTimer::singleShot(0, qApp, [&] {
            clock.start();
            switch (ask) {
            case Ask::menu:
                window().findChild<QAction*>(QStringLiteral("quit"))->trigger();
                break;
            case Ask::shortcut:
                QTest::keyClick(front, Qt::Key_Q, Qt::ControlModifier);
                break;
            case Ask::termination:
                QApplication::quit();
                break;
            }
        });
        // A refused quit leaves the loop running; this ends the test instead of hanging it.
        QTimer refused;
        refused.setSingleShot(true);
        QObject::connect(&refused, &QTimer::timeout, [] { QApplication::exit(1); });
        refused.start(hung);
        const int status = QApplication::exec();
        EXPECT_EQ(status, 0) << "the quit was refused";
        EXPECT_FALSE(window().isVisible());
        app.reset();
        return clock.elapsed();
    }
};

class QuitWhileWaiting : public QuitTest {
protected:
    QuitWhileWaiting() : QuitTest({"--time-scale", "50"}) {}
};

} // namespace

TEST_F(QuitTest, EveryStateEnds) {
    struct Case {
        const char* state;
        Ask ask;
        // Brings the started window into the state; gives the window in front.
        std::function<QWidget*()> reach;
    };
    const std::vector<Case> cases{
        {"the welcome sheet's first page", Ask::shortcut,
         [&]() -> QWidget* { return window().content()->welcomeSheet(); }},
        {"the welcome sheet's second page", Ask::termination,
         [&]() -> QWidget* {
             model().setWelcomePage(1);
             return window().content()->welcomeSheet();
         }},
        {"the welcome sheet's last page", Ask::menu,
         [&]() -> QWidget* {
             model().setWelcomePage(2);
             return window().content()->welcomeSheet();
         }},
        {"the main window", Ask::shortcut,
         [&]() -> QWidget* {
             skipWelcome();
             return window().content()->detail();
         }},
        {"the review sheet", Ask::shortcut,
         [&]() -> QWidget* {
             skipWelcome();
             model().toggle(*Tweaks::tweak("path-bar"), true);
             model().setReviewing(true);
             pump();
             ReviewSheet* sheet = window().content()->reviewSheet();
             EXPECT_TRUE(waitUntil([&] { return sheet->plan().has_value(); }));
             return sheet;
         }},
        {"the review sheet, asked by the menu", Ask::menu,
         [&]() -> QWidget* {
             skipWelcome();
             model().setReviewing(true);
             pump();
             return window().content()->reviewSheet();
         }},
        {"the run sheet while it works", Ask::termination,
         [&]() -> QWidget* {
             skipWelcome();
             model().setRun(run::Working{"Changing settings"});
             pump();
             return window().content()->runSheet();
         }},
        {"the finished view", Ask::shortcut,
         [&]() -> QWidget* {
             skipWelcome();
             model().setRun(run::Finished{{"Something failed."}, std::nullopt});
             pump();
             return window().content()->runSheet();
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.state);
        ASSERT_EQ(platform::preferences::setValue("WelcomeSeen", std::nullopt, defaults,
                                                  platform::preferences::Host::any),
                  "");
        start();
        ASSERT_TRUE(model().showingWelcome());
        QWidget* front = test.reach();
        ASSERT_NE(front, nullptr);
        pump();
        const bool welcomeWasUp = model().showingWelcome();
        EXPECT_LT(quit(test.ask, front), hung);
        EXPECT_EQ(welcomeSeen(), !welcomeWasUp) << "quitting is no dismissal of the welcome";
    }
}

TEST_F(QuitTest, AConfirmationQuitsWithoutItsAction) {
    ASSERT_TRUE(
        Engine::runLocal(heldJournal(), Plan{{*Tweaks::tweak("path-bar")}, {}, std::nullopt, {}}).empty());
    start();
    skipWelcome();
    model().setPage(Page::changes());
    pump();
    auto* undo = window().findChild<QPushButton*>(QStringLiteral("undoEverything"));
    ASSERT_NE(undo, nullptr);
    undo->click();
    pump();
    ConfirmSheet* sheet = nullptr;
    for (auto* open : window().findChildren<ConfirmSheet*>())
        if (open->isVisible()) sheet = open;
    ASSERT_NE(sheet, nullptr);
    EXPECT_LT(quit(Ask::shortcut, sheet), hung);
    EXPECT_EQ(Engine::loadJournal().entries.size(), 1u) << "nothing was undone";
}

TEST_F(QuitTest, ARunningJobEndsBeforeTheApplicationDoes) {
    start();
    skipWelcome();
    model().toggle(*Tweaks::tweak("path-bar"), true);
    model().apply();
    pump(0);
    ASSERT_NE(window().content()->runSheet(), nullptr);
    EXPECT_LT(quit(Ask::termination, nullptr), hung);
    EXPECT_EQ(Engine::loadJournal().entries.count("pref:com.apple.finder:ShowPathbar"), 1u)
        << "the change and its undo record are whole";
}

TEST_F(QuitWhileWaiting, AWaitingRunStopsWaitingAndKeepsWhatItChanged) {
    start();
    skipWelcome();
    model().toggle(*Tweaks::tweak("analytics"), true);
    model().toggle(*Tweaks::tweak("path-bar"), true);
    model().apply();
    ASSERT_TRUE(waitUntil([&] {
        auto* run = window().content()->runSheet();
        return run != nullptr && qobject_cast<ApproveProfileView*>(run->view()) != nullptr;
    }));
    // Waiting for the user in System Settings, as the 600-second wait does.
    ASSERT_TRUE(waitUntil([&] { return opened().find("x-apple.systempreferences") != std::string::npos; }));
    pump(100);
    EXPECT_LT(quit(Ask::termination, nullptr), hung);
    // The local change and its undo record stay; the profile was never approved, and its file stays.
    EXPECT_EQ(Engine::loadJournal().entries.count("pref:com.apple.finder:ShowPathbar"), 1u);
    EXPECT_FALSE(Profile::installed().on);
    EXPECT_TRUE(std::filesystem::exists(Profile::file()));
}

TEST_F(QuitWhileWaiting, ARunWaitingForAnotherHushmarkStopsWaitingAndChangesNothing) {
    // Another Hushmark holds the profile's lock while its user approves, for up to its 600 seconds.
    testing_support::Outcome other;
    std::thread terminal([&] { other = mac.hushmark({"apply", "improve-siri", "--yes"}); });
    start();
    skipWelcome();
    EXPECT_TRUE(waitUntil([&] { return opened().find("x-apple.systempreferences") != std::string::npos; }));
    model().toggle(*Tweaks::tweak("analytics"), true);
    model().toggle(*Tweaks::tweak("path-bar"), true);
    model().apply();
    EXPECT_TRUE(waitUntil([&] {
        auto* run = window().content()->runSheet();
        return run != nullptr && shows(run, "Waiting for another Hushmark to finish\xe2\x80\xa6");
    }));
    EXPECT_LT(quit(Ask::termination, nullptr), hung);
    EXPECT_EQ(Engine::loadJournal().entries.count("pref:com.apple.finder:ShowPathbar"), 0u)
        << "nothing changed";
    EXPECT_EQ(mac.macsim({"approve"}).status, 0);
    terminal.join();
    EXPECT_EQ(other.status, 0) << other.out << other.err;
    EXPECT_EQ(Profile::installed().tweaks, std::set<std::string>{"improve-siri"});
}
