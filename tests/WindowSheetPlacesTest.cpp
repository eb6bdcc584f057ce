// Where the window's sheets stand: inside the main window, under its menu bar, at the window's
// minimum and default sizes, in every state they have; the window behind them takes no clicks; and
// the pictures of each, in both appearances.
#include "HeldJournal.hpp"
#include "Window.hpp"
#include "app/window/ApproveProfileView.hpp"
#include "app/window/ContentView.hpp"
#include "app/window/Focus.hpp"
#include "app/window/MainWindow.hpp"
#include "app/window/RunSheet.hpp"
#include "app/window/Sidebar.hpp"
#include "core/Engine.hpp"

#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using testing_support::heldJournal;
using namespace hushmark;
using namespace hushmark::window;
using testing_support::WindowTest;

namespace {

// One state of a sheet: how to reach it, and the sheet it shows.
struct State {
    // Names the state in failure messages and in the screenshot files, as in "sheet-review-small",
    // so no two states may share a name.
    std::string name;
    // Runs with no sheet up. The caller settles the views afterwards, so a state settles or waits
    // by itself only where a later step of its own needs a view that an earlier one brings up.
    std::function<void()> reach;
    // A function rather than a pointer: the sheet exists only once reach has run, and a rebuilt
    // sheet would leave a stored pointer dangling.
    std::function<Sheet*()> sheet;
};

// Climbs from the widget's parent up to, but not including, the given ancestor. A scroll area on
// the way means the widget may lie out of view without being misplaced; the widget itself being a
// scroll area doesn't count.
bool scrolls(const QWidget* widget, const QWidget* inside) {
    for (const QWidget* at = widget->parentWidget(); at != nullptr && at != inside; at = at->parentWidget())
        if (qobject_cast<const QScrollArea*>(at) != nullptr) return true;
    return false;
}

} // namespace

// Puts the window into one sheet state after another. Each round runs a state's reach, measures
// the sheet with expectInside and ends with leave, so the next round starts from the bare window.
class SheetPlaces : public WindowTest {
protected:
    ContentView& content() { return *window().content(); }

    // Null when no sheet is up, which leave() tests for.
    Sheet* front() { return content().sheets()->current(); }

    // Takes down whichever sheet is up without being told which. The sheets that follow the model
    // go by resetting the model; a confirmation has no model state, so what still stands in front
    // after that is ended directly. Settling last lets the caller check at once that no sheet is
    // left.
    void leave() {
        model().setRun(std::nullopt);
        model().setReviewing(false);
        if (model().showingWelcome()) model().closeWelcome();
        if (Sheet* sheet = front()) sheet->end(); // a confirmation
        testing_support::settleViews();
    }

    /// The sheet's rectangle, and whether it lies in the window under the menu bar with room for
    /// its edge, its controls inside it.
    void expectInside(Sheet* sheet, const std::string& where) {
        // A failed ASSERT leaves only this function, not the test: the caller still reaches
        // leave() and goes on with the next state.
        ASSERT_NE(sheet, nullptr) << where;
        ASSERT_TRUE(sheet->isVisible()) << where;
        // Both rectangles are mapped into the window's coordinates, since the sheet and the
        // content each measure from their own origin.
        const QRect placed(sheet->mapTo(&window(), QPoint()), sheet->size());
        const QRect room(content().mapTo(&window(), QPoint()), content().size());
        EXPECT_TRUE(room.contains(placed)) << where << ": " << placed.x() << "," << placed.y() << " "
                                           << placed.width() << "x" << placed.height();
        // QRect::bottom() is the last row inside the rectangle: a menu bar of 24 rows starting at
        // 0 ends at 23, and a sheet right below it starts at 24.
        EXPECT_GE(placed.top(), window().menuBar()->geometry().bottom()) << where << ": over the menu bar";
        // QRect::center() rounds, so both sides must round alike. A sheet 640 wide in a content of
        // 1000 covers 180 to 819 and gives 499, the same as 0 to 999.
        EXPECT_EQ(placed.center().x(), room.center().x()) << where << ": centred";
        // A body too tall scrolls; the buttons under it always show.
        for (const QPushButton* button : sheet->findChildren<QPushButton*>()) {
            // Hidden buttons, such as those in a closed group, have no place worth measuring, and
            // scrolled ones may rightly lie beyond the sheet's edge.
            if (!button->isVisible() || scrolls(button, sheet)) continue;
            const QRect face(button->mapTo(sheet, QPoint()), button->size());
            EXPECT_TRUE(sheet->rect().contains(face)) << where << ": " << button->text().toStdString();
        }
    }

    // Builds the list without touching the window; the work happens when the caller runs each
    // reach. The functions hold the fixture's pointer, so the list mustn't outlive the test, and
    // they copy loop values and local lists, which are gone by then.
    std::vector<State> states() {
        std::vector<State> all;
        for (int page = 0; page < 3; ++page)
            all.push_back({"welcome-" + std::to_string(page),
                           [this, page] {
                               model().openWelcome();
                               model().setWelcomePage(page);
                           },
                           [this] { return content().welcomeSheet(); }});
        all.push_back({"review",
                       [this] {
                           // An Apple Intelligence change and a tweak that needs the profile give
                           // the plan more than one section. leave() doesn't take these choices
                           // back; the pass at the second size sets the same values again.
                           model().setAIOff(true);
                           model().toggle(*Tweaks::tweak("analytics"), true);
                           model().setReviewing(true);
                           testing_support::settleViews();
                           // The plan arrives some time after the sheet does. Without this wait
                           // the sheet would be measured before its list is filled.
                           waitUntil([this] {
                               return content().reviewSheet() != nullptr && content().reviewSheet()->plan();
                           });
                       },
                       [this] { return content().reviewSheet(); }});
        // Only the model's state is set; no job runs, so the sheet stays in this state until
        // leave() clears it.
        all.push_back({"working", [this] { model().setRun(run::Working{"Changing settings"}); },
                       [this] { return content().runSheet(); }});
        for (const bool remove : {false, true})
            all.push_back({remove ? "approve-remove" : "approve-install",
                           [this, remove] {
                               model().setRun(run::ApproveProfile{remove});
                               // The run sheet follows the model through the event loop, so it has
                               // to catch up before its view is fetched below.
                               testing_support::settleViews();
                               // Both groups open: the tallest the view gets.
                               auto* view = qobject_cast<ApproveProfileView*>(content().runSheet()->view());
                               ASSERT_NE(view, nullptr);
                               // The form for removing a profile has no contents group, only the
                               // trouble group.
                               if (view->contents() != nullptr) view->contents()->setOpen(true);
                               view->trouble()->setOpen(true);
                           },
                           [this] { return content().runSheet(); }});
        // Fourteen problems make the summary long, to show that its buttons stay inside the sheet
        // however much there is to list.
        std::vector<std::string> many;
        for (int line = 1; line <= 14; ++line) many.push_back("Problem number " + std::to_string(line) + ".");
        all.push_back({"finished-problems",
                       [this, many] {
                           model().setRun(run::Finished{many, 1'500'000'000});
                       },
                       [this] { return content().runSheet(); }});
        all.push_back({"finished",
                       [this] {
                           model().setRun(run::Finished{{}, 2'000'000'000});
                       },
                       [this] { return content().runSheet(); }});
        all.push_back({"confirmation",
                       [this] {
                           model().setPage(Page::changes());
                           testing_support::settleViews();
                           // The page has this button to offer because the test put a change into
                           // the journal before the window started.
                           auto* undo = window().findChild<QPushButton*>(QStringLiteral("undoEverything"));
                           ASSERT_NE(undo, nullptr);
                           undo->click();
                       },
                       [this] { return front(); }});
        return all;
    }
};

TEST_F(SheetPlaces, EverySheetLiesInsideTheWindowAtTheMinimumAndDefaultSizes) {
    // Makes one real change with its undo record before the window starts. The confirmation state
    // needs something to undo.
    ASSERT_TRUE(
        Engine::runLocal(heldJournal(), Plan{{*Tweaks::tweak("path-bar")}, {}, std::nullopt, {}}).empty());
    start();
    skipWelcome();
    for (const QSize size : {QSize(860, 600), QSize(1000, 700)}) {
        window().resize(size);
        testing_support::settleViews();
        // Qt holds a resize to the window's minimum size, so this also proves that 860 by 600 is
        // allowed. At any other size the measurements would be filed under the wrong name.
        ASSERT_EQ(window().size(), size);
        for (const State& state : states()) {
            const std::string where = state.name + " at " + std::to_string(size.width());
            state.reach();
            testing_support::settleViews(120);
            expectInside(state.sheet(), where);
            EXPECT_EQ(front(), state.sheet()) << where << ": one sheet at a time";
            if (size == QSize(1000, 700)) screenshot(&window(), "sheet-" + state.name);
            if (size == QSize(860, 600)) {
                expectInside(state.sheet(), where + ", drawn again"); // the pictures rebuilt it
                screenshot(&window(), "sheet-" + state.name + "-small");
            }
            leave();
            // A sheet left over here would stand in the way of the next state and be measured in
            // its place.
            EXPECT_FALSE(content().sheets()->showing()) << where;
        }
    }
}

TEST_F(SheetPlaces, TheWindowBehindASheetTakesNoClicks) {
    // The welcome isn't skipped: on a fresh Mac it is the sheet that covers the window.
    start();
    ASSERT_NE(content().welcomeSheet(), nullptr);
    EXPECT_TRUE(content().sheets()->showing());
    // The sidebar's button under the dimmed layer: the click lands on the layer.
    auto* button = content().sidebar()->moreTools();
    const QPoint centre = button->mapTo(&content(), button->rect().center());
    // childAt gives the innermost visible child at the point. Getting the layer itself shows that
    // it covers the button and that the point lies beside the sheet, not on it.
    EXPECT_EQ(content().childAt(centre), content().sheets());
    // QTest hands the event straight to the widget it is given, without looking for what lies
    // under the point. The childAt check above is what ties this click to a real one.
    QTest::mouseClick(content().sheets(), Qt::LeftButton, {},
                      content().sheets()->mapFrom(&content(), centre));
    EXPECT_FALSE(model().showMoreTools());
    // The window's own commands wait for the sheet; Quit does not.
    for (const char* name : {"close", "reload", "howItWorks"})
        EXPECT_FALSE(window().findChild<QAction*>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(window().findChild<QAction*>(QStringLiteral("quit"))->isEnabled());
    // close() only asks; the window stays visible when its close event is refused.
    window().close();
    EXPECT_TRUE(window().isVisible()) << "a window with a sheet stays open";
    skipWelcome();
    EXPECT_FALSE(content().sheets()->showing());
    EXPECT_TRUE(window().findChild<QAction*>(QStringLiteral("reload"))->isEnabled());
}

TEST_F(SheetPlaces, ASheetDeletedWithoutEndingIsFollowedAsIfItEnded) {
    start();
    skipWelcome();
    QWidget* opener = content().sidebar()->moreTools();
    // The keyboard needs a known place before the first sheet opens, so that the end of the test
    // can tell whether it came back there.
    opener->setFocus(Qt::TabFocusReason);
    // Neither confirmation is ever accepted, so no action is passed. The content is their parent,
    // but the test deletes them itself.
    auto* below = new ConfirmSheet("Below", "", "Act", false, nullptr, &content());
    below->open();
    auto* front = new ConfirmSheet("In front", "", "Act", false, nullptr, &content());
    front->open();
    // The one behind goes first: the one in front stays, and keeps the keyboard.
    delete below;
    // The front sheet was opened over the one just deleted, so neither the order of sheets nor the
    // place to return the keyboard to may still lead to the dead one.
    EXPECT_EQ(content().sheets()->current(), front);
    EXPECT_TRUE(focus::within(front));
    delete front;
    EXPECT_FALSE(content().sheets()->isVisible()) << "nothing dims the window or takes its clicks";
    // The window's own focusWidget() is asked because it remembers the focused child even while
    // the window isn't the active one, as can happen in a test run.
    EXPECT_EQ(window().focusWidget(), opener) << "back where it was";
    EXPECT_TRUE(window().findChild<QAction*>(QStringLiteral("reload"))->isEnabled());
    // The click is delivered to the button directly, so this shows that the button works again;
    // the hidden layer above is what shows that nothing covers it.
    QTest::mouseClick(opener, Qt::LeftButton);
    EXPECT_TRUE(model().showMoreTools());
}
