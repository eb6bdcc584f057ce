// The window's frame on fresh simulated Macs: the structure, the sidebar, the pending bar, the menus,
// and the app command that loads the window module.
#include "Window.hpp"

#include "Lookup.hpp"
#include "Run.hpp"
#include "app/model/Defaults.hpp"
#include "app/window/Accessibility.hpp"
#include "app/window/ContentView.hpp"
#include "app/window/MainWindow.hpp"
#include "app/window/PendingBar.hpp"
#include "app/window/Sidebar.hpp"
#include "app/window/WindowFrame.hpp"
#include "app/window/pages/PageKit.hpp"
#include "platform/Paths.hpp"
#include "platform/Preferences.hpp"
#include "platform/Workspace.hpp"

#include <QAccessible>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace hushmark;
using namespace hushmark::window;
using testing_support::WindowTest;

namespace {

// Reads the process's whole memory map as text, so a caller can search it for the file names of
// loaded libraries. When the map can't be opened the stream holds nothing and the result is an
// empty string, in which each search finds nothing.
std::string mapsOf(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    return std::string(std::istreambuf_iterator<char>(maps), {});
}

// Whether the process has a handler for SIGTERM (its "SigCgt" mask in /proc).
bool catchesTermination(pid_t pid) {
    // The status is read afresh on each call, so a caller can poll until the handler appears.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The mask is hexadecimal with signal n at bit n - 1. SIGTERM is 15, so the mask is shifted
    // right by 14: 4000 gives 1, while 2000 gives 0. The 7 skips the label "SigCgt:", and
    // std::stoull skips the blank space after it.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    // Reached when the process is gone or its status has no such line; a polling caller then
    // simply goes on until its own limit.
    return false;
}

// Turns each row into one string so that a test can compare the whole sidebar, order included,
// with a plain list. A section heading is put in brackets, as in "[Clean Up]", and a badge follows
// its row's text after a space, as in "Apple Intelligence 1".
QStringList rowTexts(const Sidebar& sidebar) {
    QStringList rows;
    for (int at = 0; at < sidebar.list()->count(); ++at) {
        const auto* item = sidebar.list()->item(at);
        const QString badge = item->data(Sidebar::badgeRole).toString();
        rows << (item->data(Sidebar::sectionRole).toBool()
                     ? "[" + item->text() + "]"
                     : item->text() + (badge.isEmpty() ? "" : " " + badge));
    }
    return rows;
}

// Compares the item's bare text, without the brackets or badge that rowTexts adds, so a row is
// found whatever its badge says. The result is null for a row not in the list at that moment, and
// the tests use it unchecked: the tools have to be shown before "Storage" or "Typing" is asked
// for.
QListWidgetItem* rowNamed(const Sidebar& sidebar, const QString& text) {
    for (int at = 0; at < sidebar.list()->count(); ++at)
        if (sidebar.list()->item(at)->text() == text) return sidebar.list()->item(at);
    return nullptr;
}

// A separator becomes "-", so comparing the list checks the grouping of a menu as well as its
// items and their order.
QStringList actions(const QMenu& menu) {
    QStringList items;
    for (const QAction* action : menu.actions()) items << (action->isSeparator() ? "-" : action->text());
    return items;
}

// Gives null when the bar has no such title, which is why the menu test asserts each menu before
// it dereferences it.
QMenu* menuNamed(QMenuBar& bar, const QString& title) {
    for (QAction* action : bar.actions())
        if (action->text() == title) return action->menu();
    return nullptr;
}

const Tweak& tweak(const std::string& id) {
    return testing_support::tweak(id);
}

} // namespace

TEST_F(WindowTest, TheWindowOpensOnTheOverviewWithTheWelcomeSheet) {
    start();
    // Compares addresses: the tests steer the window through model(), which works only if that is
    // the very object the application shares.
    EXPECT_EQ(AppModel::shared(), &model());
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().objectName(), "main");
    EXPECT_EQ(window().windowTitle(), "Hushmark");
    EXPECT_EQ(window().minimumSize(), QSize(860, 600));
    EXPECT_EQ(window().size(), QSize(1000, 700));
    EXPECT_EQ(window().content()->detail()->page(), Page::overview());
    // The first frame is drawn with one pool thread; the model's jobs get them all back.
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), QThread::idealThreadCount());

    // An ASSERT, since the next line dereferences the sheet.
    ASSERT_NE(window().content()->welcomeSheet(), nullptr) << "a fresh Mac shows the welcome sheet";
    EXPECT_TRUE(window().content()->welcomeSheet()->isVisible());
    EXPECT_FALSE(window().content()->pendingBar()->isVisible());
    skipWelcome();
    EXPECT_EQ(window().content()->welcomeSheet(), nullptr);
    // The sidebar's button must bring the sheet back after it was dismissed, and at its first
    // page, index 0.
    window().content()->sidebar()->howItWorks()->click();
    pump();
    ASSERT_NE(window().content()->welcomeSheet(), nullptr);
    EXPECT_EQ(model().welcomePage(), 0);

    // With no window on screen after launch, the delegate brings the main window back.
    skipWelcome();
    window().hide();
    // The callback is what shows the hidden window, so its becoming visible proves that the
    // delegate called it.
    app->delegate().applicationDidFinishLaunching([this] { window().show(); });
    EXPECT_TRUE(waitUntil([&] { return window().isVisible(); }));
    screenshot(&window(), "overview");
}

TEST(WindowFrame, TheWindowAndItsFrameFitTheFreeArea) {
    // A screen to the right of one 1440 wide: x runs from 1440 to 2463 and y from 0 to 699. The
    // origin away from zero catches arithmetic that uses the screen's size but forgets its
    // position.
    const QRect small(1440, 0, 1024, 700);
    const QMargins around(2, 2, 2, 2);
    // Both rectangles leave out the frame, which takes the margins outside them.
    struct Case {
        QRect wanted;
        QRect fitted;
        const char* what;
    };
    // With margins of 2, the window itself must lie within x 1442 to 2461 and y 2 to 697. Size is
    // cut first, to at most 1020 by 696, then the place is moved. Across the right and bottom
    // edges, x becomes 1440 + 1024 - 2 - 800 = 1662 and y becomes 700 - 2 - 600 = 98.
    for (const Case& fit : std::initializer_list<Case>{
             {{1452, 0, 1000, 700},
              {1452, 2, 1000, 696},
              "the default size: its frame as tall as the screen"},
             {{1450, 10, 1400, 900}, {1442, 2, 1020, 696}, "larger than the screen: as large as it"},
             {{2200, 300, 800, 600}, {1662, 98, 800, 600}, "across the right and bottom edges: moved in"},
             {{1000, -40, 800, 600}, {1442, 2, 800, 600}, "across the left and top edges: moved in"},
             {{1500, 50, 900, 600}, {1500, 50, 900, 600}, "inside: as it was"},
         })
        EXPECT_EQ(frame::fitted(fit.wanted, around, small), fit.fitted) << fit.what;
    // The free area less the margins on both sides: 1024 - 4 by 700 - 4.
    EXPECT_EQ(frame::room(around, small), QSize(1020, 696));
}

// The toolkit's accessibility notices come to the window's door, which keeps them from the toolkit
// while no assistive technology listens (the toolkit's own would make and cache an interface for
// each widget told of), and finds the toolkit's own to pass them on to while one does.
TEST_F(WindowTest, AccessibilityNoticesGoOnToTheToolkitOnlyWhileSomethingListens) {
    // An interface factory is a plain function pointer, so the lambda can't capture anything; it
    // reaches these two variables because they are static.
    static const QObject* watched = nullptr;
    static int asked = 0;
    // Statics keep their value between runs in one process, so a repeated run has to start from
    // zero.
    asked = 0;
    // Counts the requests for an interface to the watched label alone. Returning null declines the
    // request, so the toolkit still builds its own interface and behaves as usual.
    const QAccessible::InterfaceFactory factory = [](const QString&,
                                                     QObject* object) -> QAccessibleInterface* {
        if (object != nullptr && object == watched) ++asked;
        return nullptr;
    };
    QAccessible::installFactory(factory);
    QLabel label;
    watched = &label;
    // The count includes notices from before this point, so only its growth is compared.
    const long long seen = accessibility::noticesSeen();
    label.setText(QStringLiteral("A label"));
    label.show();
    EXPECT_GT(accessibility::noticesSeen(), seen);
    // The premise of the check after it: with a listener active, requests for an interface would
    // be expected.
    EXPECT_FALSE(QAccessible::isActive());
    EXPECT_EQ(asked, 0);

    const accessibility::Update toolkit = accessibility::toolkitUpdate();
    EXPECT_NE(toolkit, nullptr);
    // An EXPECT and a condition rather than an ASSERT, which would return at once and leave the
    // factory installed with its pointer to a label that is gone.
    if (toolkit != nullptr) {
        // Handing the toolkit's function an event directly must make it ask for the label's
        // interface. This also shows that the counter works, so the zero above means something.
        QAccessibleEvent named(&label, QAccessible::NameChanged);
        toolkit(&named);
        EXPECT_GT(asked, 0);
    }
    QAccessible::removeFactory(factory);
    // The static outlives the label, so the pointer is cleared before the label is destroyed.
    watched = nullptr;
}

TEST_F(WindowTest, TheWindowComesBackAtTheSizeAndPlaceItWasLeftAt) {
    start();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window().size(), QSize(1000, 700)) << "the first launch: the default size";
    EXPECT_TRUE(free.contains(window().frameGeometry()));
    // Centres are whole pixels, so rounding may put them one apart.
    EXPECT_LE(std::abs(window().geometry().center().x() - free.center().x()), 1) << "in the middle";

    // Larger than the least size of 860 by 600, so that limit can't alter it, and different from
    // the default in both size and place.
    const QRect left(120, 60, 1180, 780);
    window().setGeometry(left);
    pump();
    // The application is ended before the stored value is read, and the later start has to take
    // the place from that value alone.
    app.reset();
    platform::preferences::appSynchronize(defaultsDomain());
    const auto stored = platform::preferences::copyAppValue("WindowFrame", defaultsDomain());
    ASSERT_TRUE(stored && stored->text()) << "a user default of the application's";
    // The order is x, y, width, height, of the window without its frame.
    EXPECT_EQ(*stored->text(), "120 60 1180 780");
    start();
    EXPECT_EQ(window().geometry(), left);
}

TEST_F(WindowTest, TheWindowOpensInsideTheScreenItIsOn) {
    const auto named = [](const char* name) {
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->name() == name) return screen;
        // The cast gives both returns the type QScreen*; a bare nullptr would have another type
        // and the lambda's return type couldn't be deduced.
        return static_cast<QScreen*>(nullptr);
    };
    // Checks the test's own setup first: the cases below rely on a second screen of exactly this
    // size.
    ASSERT_NE(named("Small"), nullptr);
    ASSERT_EQ(named("Small")->availableGeometry().size(), QSize(1024, 700));
    struct Case {
        const char* saved;
        const char* screen;
        const char* what;
    };
    for (const Case& place : std::initializer_list<Case>{
             {"1452 0 1000 700", "Small", "on a 1024 by 700 screen at the size it used to open at"},
             {"1460 20 1400 900", "Small", "larger than that screen"},
             {"5000 3000 1000 700", "Main", "where no screen is now"},
             {"12 40 -5 x", "Main", "a value that isn't a place"},
         }) {
        // The place is stored before start(), as the window takes it up when it opens. An empty
        // string from setValue means there was no error.
        ASSERT_EQ(platform::preferences::setValue("WindowFrame", platform::Plist(place.saved),
                                                  defaultsDomain(), platform::preferences::Host::any),
                  "");
        start();
        QScreen* screen = named(place.screen);
        EXPECT_TRUE(screen->availableGeometry().contains(window().frameGeometry()))
            << place.what << ": " << window().frameGeometry().x() << "," << window().frameGeometry().y()
            << " " << window().frameGeometry().width() << "x" << window().frameGeometry().height();
        // An application leaves its own place under the same key, so each round ends its
        // application before the next round stores a value.
        app.reset();
    }
}

TEST_F(WindowTest, TheSidebarShowsTheToolsOnlyWhenAsked) {
    start();
    skipWelcome();
    auto& sidebar = *window().content()->sidebar();
    // With the tools hidden there are no section headings, just these three rows.
    EXPECT_EQ(rowTexts(sidebar), (QStringList{"Overview", "Apple Intelligence", "Undo"}));
    EXPECT_EQ(sidebar.moreTools()->text(), "Show More Tools");
    EXPECT_EQ(sidebar.howItWorks()->text(), "How Hushmark Works");
    EXPECT_TRUE(rowNamed(sidebar, "Overview")->isSelected());

    sidebar.moreTools()->click();
    EXPECT_TRUE(model().showMoreTools());
    EXPECT_EQ(sidebar.moreTools()->text(), "Hide More Tools");
    EXPECT_EQ(rowTexts(sidebar),
              (QStringList{"Overview", "[Turn Off]", "Apple Intelligence", "Privacy", "Annoyances",
                           "Apple Apps", "Background Items", "[Customize]", "Finder", "Dock and Windows",
                           "Typing", "[Clean Up]", "Storage", "Undo"}));

    // Selection works in both directions: choosing a row sets the model's page, which the detail
    // pane follows, and below a page set in the model moves the selection.
    rowNamed(sidebar, "Storage")->setSelected(true);
    EXPECT_EQ(model().page(), Page::storagePage());
    EXPECT_EQ(window().content()->detail()->page(), Page::storagePage());
    // A page picked elsewhere moves the selection; no page shows the overview with no row selected.
    model().setPage(Page::of(TweakGroup::typing));
    EXPECT_TRUE(rowNamed(sidebar, "Typing")->isSelected());
    model().setPage(std::nullopt);
    EXPECT_TRUE(sidebar.list()->selectedItems().isEmpty());
    EXPECT_EQ(window().content()->detail()->page(), Page::overview());

    // Storage has a row only among the tools, so hiding them would leave its page without one; the
    // model falls back to the overview.
    model().setPage(Page::storagePage());
    sidebar.moreTools()->click();
    EXPECT_EQ(model().page(), Page::overview()) << "hiding the tools leaves the Storage page";
    EXPECT_EQ(rowTexts(sidebar).size(), 3);
    model().setPage(Page::changes());
    // The tools are hidden by now, so the first click shows them and the second hides them again.
    // Undo is in both lists, so its page survives.
    sidebar.moreTools()->click();
    sidebar.moreTools()->click();
    EXPECT_EQ(model().page(), Page::changes()) << "the Undo page stays";
}

TEST_F(WindowTest, APageLeftGoesAndNoLongerFollowsTheModel) {
    start();
    skipWelcome();
    model().setPage(Page::changes());
    // A QPointer turns null when its object is destroyed, so the test can ask whether the page is
    // gone without touching freed memory.
    QPointer<ModelPage> left = window().content()->detail()->findChild<ModelPage*>();
    ASSERT_NE(left, nullptr);
    model().setPage(Page::overview());
    model().setMoreTools(true); // a change the page left behind would have followed
    // The page may outlive the change of page for a while, so its end is waited for rather than
    // expected at once.
    EXPECT_TRUE(waitUntil([&] { return left.isNull(); }, 5));
    // The one left is the overview's own page; a second would mean that the old one is still in
    // the pane.
    EXPECT_EQ(window().content()->detail()->findChildren<ModelPage*>().size(), 1);
}

TEST_F(WindowTest, ThePendingBarCountsTheChoicesAndDiscardDropsThem) {
    start();
    skipWelcome();
    // Without the tools the sidebar has no Privacy or Finder row to carry a badge.
    model().setMoreTools(true);
    auto& bar = *window().content()->pendingBar();
    auto& sidebar = *window().content()->sidebar();
    EXPECT_FALSE(bar.isVisible());

    model().setAIOff(true);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.title()->text(), "1 change ready");
    EXPECT_TRUE(shows(&bar, "Nothing has changed yet. You'll see the full list first."));
    EXPECT_TRUE(rowTexts(sidebar).contains("Apple Intelligence 1"));

    // These two join the Apple Intelligence choice, which makes the three in the title.
    model().toggle(tweak("analytics"), true);
    model().toggle(tweak("path-bar"), true);
    EXPECT_EQ(bar.title()->text(), "3 changes ready");
    // The total comes from the model, so adding a tweak to a group doesn't break the test. The 1
    // is fixed because one tweak is chosen in each group checked: with a total of 8 the badge
    // would be " 1 of 8".
    const auto badge = [this](TweakGroup group) {
        return " 1 of " + QString::number(model().switchedOn(group).total);
    };
    EXPECT_TRUE(rowTexts(sidebar).contains("Privacy" + badge(TweakGroup::privacy)))
        << rowTexts(sidebar).join(", ").toStdString();
    EXPECT_TRUE(rowTexts(sidebar).contains("Finder" + badge(TweakGroup::finder)));
    // QStringList::contains compares whole strings, so "Annoyances" followed by a badge wouldn't
    // match.
    EXPECT_TRUE(rowTexts(sidebar).contains("Annoyances")) << "no wanted tweak, no badge";
    screenshot(&window(), "pending");

    // Return in the main window opens the review, as the bar's default button.
    window().activateWindow();
    // The key goes to the detail pane, not to the bar, so it has to find its way to the default
    // button.
    QTest::keyClick(window().content()->detail(), Qt::Key_Return);
    EXPECT_TRUE(model().reviewing());
    model().setReviewing(false);

    bar.discard()->click();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_TRUE(model().wanted().empty());
    EXPECT_FALSE(model().aiOff());
    // Index 2 because the tools are shown: "Overview" and "[Turn Off]" come first. The exact text
    // shows that the badge has gone too.
    EXPECT_EQ(rowTexts(sidebar)[2], "Apple Intelligence");
}

TEST_F(WindowTest, TheMenusCarryTheProgramsCommands) {
    start();
    skipWelcome();
    QMenuBar& bar = *window().menuBar();
    ASSERT_NE(menuNamed(bar, "Hushmark"), nullptr);
    EXPECT_EQ(actions(*menuNamed(bar, "Hushmark")),
              (QStringList{"About Hushmark", "Check for Updates\xe2\x80\xa6", "-",
                           "Install Command Line Tool\xe2\x80\xa6", "-", "Quit Hushmark"}));
    ASSERT_NE(menuNamed(bar, "File"), nullptr);
    for (const QString& item : actions(*menuNamed(bar, "File")))
        EXPECT_FALSE(item.startsWith("New")) << item.toStdString();
    ASSERT_NE(menuNamed(bar, "Help"), nullptr);
    EXPECT_EQ(actions(*menuNamed(bar, "Help")), (QStringList{"How Hushmark Works", "-", "Hushmark on GitHub",
                                                             "Report a Problem", "-", "Sponsor Hushmark"}));
    ASSERT_NE(menuNamed(bar, "View"), nullptr);
    QAction* reload = menuNamed(bar, "View")->actions().front();
    EXPECT_EQ(reload->text(), "Reload");
    EXPECT_EQ(reload->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));

    // Reload reads the Mac again and drops every choice.
    model().toggle(tweak("path-bar"), true);
    EXPECT_TRUE(window().content()->pendingBar()->isVisible());
    reload->trigger();
    EXPECT_FALSE(window().content()->pendingBar()->isVisible());

    // Separators count as actions: 2 and 3 are the two items after the first separator, 5 is the
    // one after the second, and 0 opens the welcome sheet. A change to the menu's order, checked
    // above, changes these numbers too.
    const auto help = menuNamed(bar, "Help")->actions();
    help[2]->trigger();
    help[3]->trigger();
    help[5]->trigger();
    // The newline ends the match. Without it the longer address of the problem page, which starts
    // the same way, would satisfy this check on its own.
    EXPECT_NE(opened().find("address https://github.com/hushmark/hushmark\n"), std::string::npos) << opened();
    EXPECT_NE(opened().find("address https://github.com/hushmark/hushmark/issues/new/choose\n"),
              std::string::npos);
    EXPECT_NE(opened().find("address " + platform::workspace::sponsorPage + "\n"), std::string::npos);
    help[0]->trigger();
    EXPECT_TRUE(model().showingWelcome());
}

TEST(Window, AppCommandLoadsTheModuleAndQuitsWhenAsked) {
    testing_support::SimulatedMac mac;
    const pid_t child = fork();
    if (child == 0) {
        // Set in the child, after the fork, so the test program's own environment stays as it was.
        setenv("HUSHMARK_MAC_ROOT", mac.root().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(testing_support::hushmark().c_str(), "hushmark", "app", "ignored", "arguments", nullptr);
        // Reached only if execl fails. _exit ends the child without running the exit handlers or
        // flushing the buffers it copied from the test program.
        _exit(127);
    }
    bool loaded = false;
    // At most 200 waits of 50 ms, about 10 seconds; the loop ends as soon as both the module and
    // Qt Widgets are mapped.
    for (int i = 0; i < 200 && !loaded; ++i) {
        const std::string maps = mapsOf(child);
        loaded = maps.find("hushmark-app.so") != std::string::npos &&
                 maps.find("libQt6Widgets") != std::string::npos;
        if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(loaded);
    // Asked to quit only once the application catches the request (a busy machine loads Qt slowly).
    for (int i = 0; i < 400 && !catchesTermination(child); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // Qt Network comes with the first release check, not with the window.
    const std::string maps = mapsOf(child);
    // An empty map would pass this check, but the count of font libraries below would then be 0
    // and fail the test.
    EXPECT_EQ(maps.find("libQt6Network"), std::string::npos);
    // The font configuration read ahead is the toolkit's own: one font library, not two copies.
    std::set<std::string> fontLibraries;
    std::istringstream lines(maps);
    // A library is mapped in several pieces, each on a line with its own addresses. Cutting the
    // line at its first slash leaves the path, so the pieces of one file collapse into one entry
    // of the set and only a second file adds another.
    for (std::string line; std::getline(lines, line);)
        if (const auto at = line.find('/');
            at != std::string::npos && line.find("libfontconfig", at) != std::string::npos)
            fontLibraries.insert(line.substr(at));
    EXPECT_EQ(fontLibraries.size(), 1u) << maps;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(child, SIGTERM);
    int status = 0;
    // Waits for the child to end and reaps it. A child killed by the signal itself would fail the
    // next check, which accepts only an orderly exit with status 0.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The fresh Mac showed the welcome sheet; being asked to quit is no dismissal of it.
    platform::useMac(mac.root());
    platform::preferences::appSynchronize("example.hushmark");
    const auto seen = platform::preferences::copyAppValue("WelcomeSeen", "example.hushmark");
    // Passes when the value is absent, isn't a boolean or is false; only a stored true fails.
    EXPECT_FALSE(seen && seen->boolean() && *seen->boolean());
    EXPECT_TRUE(platform::preferences::copyAppValue("WindowFrame", "example.hushmark"))
        << "the window's place is kept through a termination request";
    // Takes the test program off this simulated Mac, so later tests don't read from it.
    platform::useMac(std::nullopt);
}

// On an X server with a window manager, which frames the window only once it is shown, the first
// launch on a 1024 by 700 screen: the window draws its first frame and quits, keeping its place.
TEST(Window, AFirstLaunchUnderAWindowManagerKeepsTheWholeFrameOnTheScreen) {
    namespace fs = std::filesystem;
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/openbox"))
        GTEST_SKIP() << "needs Xvfb and openbox";
    testing_support::SimulatedMac mac;
    testing_support::TempFolder display("x");
    // Xvfb picks a free display number and writes it to the file on descriptor 3, so parallel runs
    // don't collide; a file with something in it means the server is ready. Openbox runs its
    // startup command once it is up, and the file that command makes is the signal to go on. Each
    // wait lasts about 10 seconds at most. The application's status is saved before the two
    // helpers are killed, so the script ends with that and not with theirs.
    const std::string script = R"(
        Xvfb -screen 0 1024x700x24 -nolisten tcp -displayfd 3 3>"$X/display" 2>/dev/null &
        server=$!
        for i in $(seq 200); do [ -s "$X/display" ] && break; sleep 0.05; done
        export DISPLAY=:$(cat "$X/display")
        openbox --startup "touch $X/managing" >/dev/null 2>&1 &
        manager=$!
        for i in $(seq 200); do [ -e "$X/managing" ] && break; sleep 0.05; done
        QT_QPA_PLATFORM=xcb HUSHMARK_FIRST_FRAME=1 "$HUSHMARK" app
        status=$?
        kill $manager $server
        wait
        exit $status)";
    testing_support::RunOptions options;
    options.env = {{"X", display.path().string()},
                   {"HUSHMARK", testing_support::hushmark().string()},
                   {"HUSHMARK_MAC_ROOT", mac.root().string()}};
    // Leaves room for both waits of about 10 seconds and a slow launch.
    options.timeoutSeconds = 60;
    const auto outcome = testing_support::run("/bin/sh", {"-c", script}, options);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The script goes on even when its wait for the window manager runs out, and an unframed
    // window would prove nothing here.
    ASSERT_TRUE(fs::exists(display.path() / "managing")) << "the window manager never started";
    platform::useMac(mac.root());
    platform::preferences::appSynchronize("example.hushmark");
    const auto stored = platform::preferences::copyAppValue("WindowFrame", "example.hushmark");
    // Put back before the ASSERTs that follow, since a failing one returns from the test at once.
    platform::useMac(std::nullopt);
    ASSERT_TRUE(stored && stored->text());
    std::istringstream words(*stored->text());
    int x = 0, y = 0, width = 0, height = 0;
    // Fails if any of the four numbers is missing or unreadable.
    ASSERT_TRUE(words >> x >> y >> width >> height) << *stored->text();
    // Room left on every side for the frame: the title bar above, the borders around.
    EXPECT_TRUE(QRect(1, 1, 1022, 698).contains(QRect(x, y, width, height))) << *stored->text();
    // Fitting the window to the small screen must not squeeze it below its minimum.
    EXPECT_GE(height, 600) << "the least height";
}

TEST(Window, TheCommandLineProgramDoesNotLinkQt) {
    auto outcome = testing_support::run("/usr/bin/ldd", {testing_support::hushmark().string()});
    ASSERT_EQ(outcome.status, 0);
    // Shows that ldd really listed the program's libraries, so finding no Qt in the same text
    // means something. ldd follows indirect dependencies too, but not a module that is loaded at
    // run time.
    EXPECT_NE(outcome.out.find("libhushmark.so"), std::string::npos);
    EXPECT_EQ(outcome.out.find("libQt"), std::string::npos) << outcome.out;
}
