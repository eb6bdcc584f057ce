// The window used by the keyboard alone, as a user without a mouse does: the welcome sheet takes the
// keys at launch, Tab and Shift+Tab go round every control and stay in a sheet while it shows, Space
// and Return act, and the keyboard comes back to the control that had it after every sheet and every
// panel of the menus.
#include "HeldJournal.hpp"
#include "Window.hpp"
#include "app/window/Alerts.hpp"
#include "app/window/AppDelegate.hpp"
#include "app/window/ContentView.hpp"
#include "app/window/Focus.hpp"
#include "app/window/MainWindow.hpp"
#include "app/window/PendingBar.hpp"
#include "app/window/ReviewSheet.hpp"
#include "app/window/RunSheet.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Sheets.hpp"
#include "app/window/Sidebar.hpp"
#include "app/window/pages/RowList.hpp"
#include "app/window/pages/WelcomeSheet.hpp"
#include "core/Engine.hpp"
#include "core/Shell.hpp"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <set>

using testing_support::heldJournal;
using namespace hushmark;
using namespace hushmark::window;
using testing_support::WindowTest;

namespace {

class Keyboard : public WindowTest {
protected:
    using WindowTest::WindowTest;

    ContentView& content() { return *window().content(); }
    QWidget* focused() { return window().focusWidget(); }
    std::string focusedName() { return focused() != nullptr ? focused()->objectName().toStdString() : ""; }

    /// A key as the user presses it: to the control that has the keyboard, or to the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = focused() != nullptr ? focused() : &window();
        QTest::keyClick(target, key, modifiers);
        testing_support::settleViews(30);
    }

    /// Whether the control draws its focus ring: the window around it looks otherwise with the
    /// keyboard's focus shown than without.
    bool drawsRing(QWidget* control) {
        const QRect area = QRect(control->mapTo(&window(), QPoint()), control->size()).adjusted(-4, -4, 4, 4);
        const QImage shown = window().grab(area).toImage();
        window().setAttribute(Qt::WA_KeyboardFocusChange, false);
        const QImage hidden = window().grab(area).toImage();
        window().setAttribute(Qt::WA_KeyboardFocusChange, true);
        return shown != hidden;
    }

    /// Whether the control's ring stands off it: nothing of the control itself looks otherwise with
    /// the keyboard's focus shown than without.
    bool ringLeavesAlone(QWidget* control) {
        const QRect area(control->mapTo(&window(), QPoint()), control->size());
        const QImage shown = window().grab(area).toImage();
        window().setAttribute(Qt::WA_KeyboardFocusChange, false);
        const QImage hidden = window().grab(area).toImage();
        window().setAttribute(Qt::WA_KeyboardFocusChange, true);
        return shown == hidden;
    }

    /// Presses Tab until the control of that name has the keyboard; false after a round of stops.
    bool tabTo(const std::string& name, int presses = 60) {
        for (int press = 0; press < presses && focusedName() != name; ++press) this->press(Qt::Key_Tab);
        return focusedName() == name;
    }

    /// Opens the menu of that title in the menu bar and chooses the item with the arrow keys and Return.
    void choose(const QString& menu, const QString& item) {
        QMenu* opened = nullptr;
        for (QAction* action : window().menuBar()->actions())
            if (action->text() == menu) {
                window().menuBar()->setActiveAction(action);
                opened = action->menu();
            }
        ASSERT_NE(opened, nullptr) << menu.toStdString();
        ASSERT_TRUE(opened->isVisible());
        pump(); // open a moment, as a person's would be: the toolkit settles its activation meanwhile
        for (int press = 0; press < 12; ++press) {
            if (opened->activeAction() != nullptr && opened->activeAction()->text() == item) break;
            QTest::keyClick(opened, Qt::Key_Down);
        }
        ASSERT_NE(opened->activeAction(), nullptr);
        ASSERT_EQ(opened->activeAction()->text(), item);
        QTest::keyClick(opened, Qt::Key_Return);
    }

    /// Tab and Shift+Tab a round in the sheet: the keyboard never leaves it, and shows where it is.
    std::set<std::string> roundIn(Sheet* sheet) {
        std::set<std::string> visited;
        for (const Qt::KeyboardModifiers way : {Qt::NoModifier, Qt::ShiftModifier})
            for (int press = 0; press < 8; ++press) {
                this->press(Qt::Key_Tab, way);
                EXPECT_TRUE(sheet->isAncestorOf(focused())) << focusedName();
                EXPECT_TRUE(style::showsFocus(focused())) << focusedName();
                EXPECT_TRUE(drawsRing(focused())) << focusedName();
                visited.insert(focusedName());
            }
        return visited;
    }
};

// Presses the keys in turn, each once a panel or a sheet over the window has the keyboard, and notes
// what each one was pressed in. Each key goes from a turn of the event loop of its own, so an alert
// that the key opens runs its loop while the next key waits for it.
class Answers {
public:
    Answers(ContentView& content, std::vector<Qt::Key> keys) : keys_(std::move(keys)) {
        QObject::connect(&timer_, &QTimer::timeout, [this, &content] { answer(content); });
        timer_.start(20);
    }
    bool done() const { return next_ == keys_.size() && !pending_; }
    std::vector<std::string> answered;
    bool leftOpen = false;

private:
    void answer(ContentView& content) {
        QWidget* active = QApplication::activeWindow();
        const bool panel = active != nullptr && active != content.window();
        if (pending_ || !(panel || content.sheets()->showing())) return;
        if (next_ == keys_.size()) {
            // Left open by the keys: closed, so the test fails instead of hanging.
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                leftOpen = true;
                modal->done(-1);
            }
            return;
        }
        if (auto* alert = qobject_cast<AlertPanel*>(active))
            answered.push_back(alert->title()->text().toStdString());
        else if (auto* about = qobject_cast<AboutPanel*>(active))
            answered.push_back("about " + about->version()->text().toStdString());
        else if (Sheet* sheet = content.sheets()->current())
            answered.push_back(sheet->objectName().toStdString());
        else
            return;
        QPointer<QWidget> target =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : active;
        pending_ = true;
        QTimer::singleShot(0, [this, target, key = keys_[next_++]] {
            pending_ = false;
            if (target != nullptr) QTest::keyClick(target, key);
        });
    }

    QTimer timer_;
    std::vector<Qt::Key> keys_;
    std::size_t next_ = 0;
    bool pending_ = false;
};

class KeyboardWithItems : public Keyboard {
protected:
    explicit KeyboardWithItems(std::vector<std::string> init = {"--background", "--time-scale", "50"})
        : Keyboard(std::move(init)) {}

    /// The window on the background items page, its list loaded.
    void openBackgroundItems() {
        start();
        skipWelcome();
        model().setMoreTools(true);
        model().setPage(Page::backgroundItems());
        ASSERT_TRUE(waitUntil([&] { return !model().background().empty(); }));
        testing_support::settleViews();
    }
};

} // namespace

TEST_F(Keyboard, FromTheWelcomeToTheFinishedRunWithKeysAlone) {
    start();
    Sheet* welcome = content().welcomeSheet();
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(QApplication::activeWindow(), &window());
    EXPECT_TRUE(focus::within(welcome)) << "the sheet has the keyboard at launch: " << focusedName();

    press(Qt::Key_Return);
    EXPECT_EQ(model().welcomePage(), 1) << "Return is Continue";
    press(Qt::Key_Tab);
    EXPECT_EQ(focused()->property("text").toString(), "Watch the demo");
    testing_support::settleViews(300); // the page has eased in
    EXPECT_TRUE(drawsRing(focused()));
    EXPECT_TRUE(ringLeavesAlone(focused())) << "room between the ring and the letters";
    testing_support::savePictures(welcome, pictures.path(), "welcome-link-focused");
    press(Qt::Key_Space);
    EXPECT_NE(opened().find("address https://github.com/hushmark/hushmark#readme"), std::string::npos);
    press(Qt::Key_Return);
    ASSERT_EQ(model().welcomePage(), 2);

    // Choosing a start keeps the keyboard on it; Shift+Tab goes to the row before, not to the button
    // that would start a review.
    ASSERT_TRUE(tabTo("start:1"));
    press(Qt::Key_Space);
    EXPECT_EQ(static_cast<WelcomeSheet*>(content().welcomeSheet())->start(),
              WelcomeSheet::Start::recommended);
    EXPECT_EQ(focusedName(), "start:1");
    EXPECT_TRUE(style::showsFocus(focused()));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusedName(), "start:0");
    EXPECT_FALSE(model().reviewing());
    press(Qt::Key_Tab);
    press(Qt::Key_Return);
    EXPECT_FALSE(model().showingWelcome());
    EXPECT_EQ(focused(), content().sidebar()->list()) << "the window has the keyboard, as when it opens";

    ASSERT_TRUE(waitUntil([&] { return content().reviewSheet() != nullptr; }, 3));
    ReviewSheet* review = content().reviewSheet();
    ASSERT_TRUE(waitUntil([&] { return review->plan().has_value(); }));
    EXPECT_TRUE(focus::within(review));
    const auto visited = roundIn(review);
    for (const char* control : {"showCommands", "cancel", "apply"})
        EXPECT_EQ(visited.count(control), 1u) << control;
    press(Qt::Key_Escape);
    EXPECT_FALSE(model().reviewing());
    EXPECT_EQ(focused(), content().sidebar()->list()) << "back where it was";

    // Return in the window is the pending bar's review; in the review it applies.
    press(Qt::Key_Return);
    ASSERT_TRUE(model().reviewing());
    review = content().reviewSheet();
    ASSERT_TRUE(waitUntil([&] { return review->plan().has_value(); }));
    press(Qt::Key_Return);
    ASSERT_NE(content().runSheet(), nullptr);
    EXPECT_TRUE(focus::within(content().runSheet()));
    ASSERT_TRUE(waitUntil(
        [&] { return model().run() && std::holds_alternative<run::Finished>(*model().run()); }, 60));
    testing_support::settleViews();
    press(Qt::Key_Escape);
    EXPECT_TRUE(model().run()) << "no Escape from the run sheet";
    press(Qt::Key_Return);
    EXPECT_FALSE(model().run()) << "Return is Done";
    EXPECT_EQ(focused(), content().sidebar()->list());
}

TEST_F(Keyboard, EveryControlOfTheWindowIsATabStopInItsPlace) {
    start();
    skipWelcome();
    model().setMoreTools(true);
    model().toggle(*Tweaks::tweak("path-bar"), true);
    testing_support::settleViews();
    // Round the window: the sidebar, its buttons, the page, the pending bar, and back; each stop
    // shows that it has the keyboard.
    ASSERT_EQ(focused(), content().sidebar()->list());
    std::vector<QWidget*> round{focused()};
    for (int press = 0; press < 80; ++press) {
        this->press(Qt::Key_Tab);
        EXPECT_TRUE(style::showsFocus(focused())) << focusedName();
        // The sidebar shows it as the Mac's do: its selection turns the accent colour, no ring.
        EXPECT_TRUE(focused() == content().sidebar()->list() || drawsRing(focused())) << focusedName();
        if (focused() == round.front()) break;
        round.push_back(focused());
    }
    ASSERT_EQ(focused(), round.front()) << "Tab comes round";
    const auto at = [&](const QWidget* widget) { return std::find(round.begin(), round.end(), widget); };
    // The page scrolls, so it is a stop of its own, before its controls.
    auto* page = qobject_cast<QScrollArea*>(content().detail()->view());
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->verticalScrollBar()->maximum(), 0);
    ASSERT_NE(at(page), round.end());
    EXPECT_EQ(at(page), at(content().sidebar()->howItWorks()) + 1);
    EXPECT_LT(at(content().sidebar()->howItWorks()), at(content().pendingBar()->discard()));
    EXPECT_LT(at(content().pendingBar()->discard()), at(content().pendingBar()->review()));
    EXPECT_EQ(round.back(), content().pendingBar()->review());
    for (const QWidget* stop : round)
        EXPECT_TRUE(content().isAncestorOf(stop)) << stop->objectName().toStdString();
    // Shift+Tab goes the same round backwards.
    this->press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), round.back());

    // The page's keys scroll it; its ring lies inside its edge.
    ASSERT_TRUE(tabTo(page->objectName().toStdString()));
    press(Qt::Key_End);
    EXPECT_EQ(page->verticalScrollBar()->value(), page->verticalScrollBar()->maximum());
    press(Qt::Key_PageUp);
    EXPECT_LT(page->verticalScrollBar()->value(), page->verticalScrollBar()->maximum());
    press(Qt::Key_Home);
    EXPECT_EQ(page->verticalScrollBar()->value(), 0);
    screenshot(&window(), "page-focused");
}

TEST_F(Keyboard, WhenThePendingBarGoesTheKeyboardStaysOnThePagesLastStop) {
    start();
    skipWelcome();
    model().toggle(*Tweaks::tweak("path-bar"), true);
    testing_support::settleViews();
    QWidget* discard = content().pendingBar()->discard();
    for (int press = 0; press < 80 && focused() != discard; ++press) this->press(Qt::Key_Tab);
    ASSERT_EQ(focused(), discard);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    const std::string last = focusedName();
    ASSERT_TRUE(content().detail()->isAncestorOf(focused())) << last;
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), discard);

    press(Qt::Key_Space);
    ASSERT_FALSE(content().pendingBar()->isVisible());
    EXPECT_TRUE(content().detail()->isAncestorOf(focused())) << focusedName();
    EXPECT_EQ(focusedName(), last) << "the stop before Discard, not the start of the window";
    EXPECT_TRUE(style::showsFocus(focused()));
    press(Qt::Key_Tab);
    EXPECT_TRUE(content().sidebar()->isAncestorOf(focused())) << "on round the window: " << focusedName();
}

TEST_F(Keyboard, TheKeyboardComesBackAfterAConfirmationAndTheRunItStarts) {
    ASSERT_TRUE(
        Engine::runLocal(heldJournal(), Plan{{*Tweaks::tweak("path-bar")}, {}, std::nullopt, {}}).empty());
    start();
    skipWelcome();
    model().setPage(Page::changes());
    testing_support::settleViews();
    ASSERT_TRUE(tabTo("undoEverything"));
    // The action can't be taken back: Cancel is drawn as the default, and Return chooses it, as
    // Escape does, wherever the keyboard is in the sheet.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        press(Qt::Key_Space);
        auto* confirmation = qobject_cast<ConfirmSheet*>(content().sheets()->current());
        ASSERT_NE(confirmation, nullptr);
        EXPECT_TRUE(focus::within(confirmation));
        EXPECT_EQ(confirmation->defaultButton(), confirmation->cancelButton());
        EXPECT_EQ(confirmation->cancelButton()->property("hushmarkButtonKind").toString(), "prominent");
        EXPECT_EQ(confirmation->actionButton()->property("hushmarkButtonKind").toString(), "standard");
        roundIn(confirmation);
        press(key);
        EXPECT_FALSE(content().sheets()->showing());
        EXPECT_FALSE(model().run()) << "nothing started";
        EXPECT_EQ(focusedName(), "undoEverything") << "back on the button that asked";
        EXPECT_EQ(Engine::loadJournal().entries.size(), 1u) << "Cancel";
    }

    // The action itself, by Tab and Space.
    press(Qt::Key_Space);
    auto* confirmation = qobject_cast<ConfirmSheet*>(content().sheets()->current());
    ASSERT_NE(confirmation, nullptr);
    for (int press = 0; press < 4 && focused() != confirmation->actionButton(); ++press)
        this->press(Qt::Key_Tab);
    ASSERT_EQ(focused(), confirmation->actionButton());
    press(Qt::Key_Space);
    ASSERT_NE(content().runSheet(), nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return model().run() && std::holds_alternative<run::Finished>(*model().run()); }, 60));
    testing_support::settleViews();
    press(Qt::Key_Return);
    EXPECT_FALSE(content().sheets()->showing());
    // Nothing is left to undo, so the button is off: the page has the keyboard, and Tab goes on from
    // there (the page has no control left, so round to the sidebar).
    EXPECT_EQ(focused(), content().detail()->view());
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), content().sidebar()->list()) << focusedName();
}

TEST_F(KeyboardWithItems, SwitchingABackgroundItemKeepsTheKeyboardOnIt) {
    openBackgroundItems();
    std::string name;
    for (const auto& item : model().background())
        if (!item.isLeftover() && !item.system) name = "item:" + item.id();
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(tabTo(name));
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !model().backgroundBusy(); }));
    testing_support::settleViews(100);
    EXPECT_EQ(focusedName(), name) << "not the sidebar";
    EXPECT_TRUE(style::showsFocus(focused()));
}

// Rows are kept in blocks of 64: the first row of the second block, made again, stays where it was.
class KeyboardWithManyItems : public KeyboardWithItems {
protected:
    KeyboardWithManyItems() : KeyboardWithItems({"--background-items", "90", "--time-scale", "50"}) {}
};

TEST_F(KeyboardWithManyItems, SwitchingTheFirstRowOfABlockKeepsTheKeyboardOnIt) {
    openBackgroundItems();
    const auto& items = model().background();
    ASSERT_GT(items.size(), 70u);
    const auto& item = items[64];
    ASSERT_FALSE(item.isLeftover() || item.system) << item.label;
    const std::string name = "item:" + item.id();
    ASSERT_TRUE(tabTo(name, 200));
    press(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !model().backgroundBusy(); }));
    testing_support::settleViews(100);
    EXPECT_EQ(focusedName(), name);
}

// A list of hundreds shows only the rows near what is in sight.
class KeyboardWithHundredsOfItems : public KeyboardWithItems {
protected:
    KeyboardWithHundredsOfItems() : KeyboardWithItems({"--background-items", "400", "--time-scale", "50"}) {}
};

TEST_F(KeyboardWithHundredsOfItems, TabEntersTheListAtItsFirstRowWhereverItIsScrolled) {
    openBackgroundItems();
    ASSERT_TRUE(waitUntil([&] {
        const auto lists = window().findChildren<RowList*>();
        return !lists.empty() && lists.front()->complete();
    }));
    ASSERT_TRUE(tabTo("reload"));
    press(Qt::Key_Tab);
    const std::string first = focusedName();
    auto* page = qobject_cast<QScrollArea*>(content().detail()->view());
    ASSERT_NE(page, nullptr);
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum() / 2);
    testing_support::settleViews(100);
    auto* reload = window().findChild<QWidget*>(QStringLiteral("reload"));
    ASSERT_NE(reload, nullptr);
    reload->setFocus(Qt::TabFocusReason);
    const int scrolled = page->verticalScrollBar()->value();
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), first) << "scrolled to " << scrolled;
}

TEST_F(KeyboardWithItems, AfterALeftoverGoesToTheTrashTheKeyboardIsOnTheNextRow) {
    openBackgroundItems();
    // The user's leftover (the other one asks for a password), and the row after it.
    const auto items = model().background();
    const auto leftover = std::find_if(items.begin(), items.end(), [](const BackgroundItem& item) {
        return item.isLeftover() && !item.system;
    });
    ASSERT_NE(leftover, items.end());
    ASSERT_NE(leftover + 1, items.end());
    const std::string gone = leftover->id(), next = "item:" + (leftover + 1)->id();

    ASSERT_TRUE(tabTo("trash:" + gone));
    press(Qt::Key_Space);
    auto* confirmation = qobject_cast<ConfirmSheet*>(content().sheets()->current());
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->defaultButton(), confirmation->actionButton()) << "Move to Trash is the default";
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const auto& now = model().background();
        return !model().backgroundBusy() &&
               std::none_of(now.begin(), now.end(),
                            [&](const BackgroundItem& item) { return item.id() == gone; });
    }));
    testing_support::settleViews(100);
    EXPECT_FALSE(model().run()) << "no problems";
    EXPECT_EQ(focusedName(), next) << "the next row's control, not the start of the page";
    EXPECT_TRUE(style::showsFocus(focused()));
    press(Qt::Key_Tab);
    EXPECT_TRUE(content().detail()->isAncestorOf(focused())) << focusedName();
    EXPECT_NE(focusedName(), "reload");
}

TEST_F(Keyboard, TheStartsAreARadioGroupForTheArrowKeys) {
    start();
    auto* welcome = qobject_cast<WelcomeSheet*>(content().welcomeSheet());
    ASSERT_NE(welcome, nullptr);
    model().setWelcomePage(2);
    testing_support::settleViews(300); // the page has eased in
    ASSERT_TRUE(tabTo("start:0"));
    EXPECT_TRUE(drawsRing(focused())) << "the chosen row shows its ring";
    // The choice moves with the keyboard, and stops at either end.
    const std::pair<Qt::Key, int> keys[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Right, 2},
                                            {Qt::Key_Up, 1},   {Qt::Key_Left, 0}, {Qt::Key_Up, 0},
                                            {Qt::Key_Right, 1}};
    for (const auto& [key, start] : keys) {
        press(key);
        EXPECT_EQ(welcome->start(), WelcomeSheet::allStarts[static_cast<size_t>(start)]) << start;
        EXPECT_EQ(focusedName(), "start:" + std::to_string(start));
        EXPECT_TRUE(style::showsFocus(focused()));
        EXPECT_TRUE(drawsRing(focused())) << start;
    }
    EXPECT_EQ(model().welcomePage(), 2);
    EXPECT_FALSE(model().reviewing());
    testing_support::savePictures(welcome, pictures.path(), "welcome-start-focused");
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_FALSE(model().showingWelcome());
    EXPECT_EQ(model().page(), Page::intelligence()) << "Start Choosing, for the start chosen by the arrows";
}

TEST_F(Keyboard, TheReviewListIsAStopOnlyWhenItScrollsAndTheKeysReadItToItsEnd) {
    start();
    skipWelcome();
    model().toggle(*Tweaks::tweak("path-bar"), true);
    testing_support::settleViews();
    for (const bool scrolls : {false, true}) {
        if (scrolls) {
            model().setMoreTools(true);
            model().choose(Preset::recommended);
            testing_support::settleViews();
        }
        press(Qt::Key_Return);
        ASSERT_TRUE(model().reviewing());
        ReviewSheet* review = content().reviewSheet();
        ASSERT_TRUE(waitUntil([&] { return review->plan().has_value(); }));
        testing_support::settleViews();
        auto* list = review->findChild<QScrollArea*>(QStringLiteral("changes"));
        ASSERT_NE(list, nullptr);
        QScrollBar* bar = list->verticalScrollBar();
        ASSERT_EQ(bar->maximum() > 0, scrolls);
        EXPECT_EQ(roundIn(review).count("changes"), scrolls ? 1u : 0u);
        if (scrolls) {
            // Its last section, hidden under the others until the keys scroll to it.
            const auto sections =
                review->list()->findChildren<QWidget*>(QStringLiteral("section"), Qt::FindDirectChildrenOnly);
            ASSERT_FALSE(sections.isEmpty());
            EXPECT_TRUE(shows(sections.last(), "Settings that don't need the profile change right away."));
            const auto inView = [&] {
                const QRect shown(sections.last()->mapTo(list->viewport(), QPoint()),
                                  sections.last()->size());
                return list->viewport()->rect().contains(shown);
            };
            ASSERT_TRUE(tabTo("changes", 4));
            EXPECT_TRUE(drawsRing(focused()));
            EXPECT_EQ(bar->value(), 0);
            EXPECT_FALSE(inView());
            press(Qt::Key_Down);
            const int line = bar->value();
            EXPECT_GT(line, 0);
            press(Qt::Key_PageDown);
            EXPECT_GT(bar->value(), line);
            for (int page = 0; page < 20 && bar->value() < bar->maximum(); ++page) press(Qt::Key_PageDown);
            EXPECT_EQ(bar->value(), bar->maximum());
            EXPECT_TRUE(inView()) << "the last section can be read";
            press(Qt::Key_Home);
            EXPECT_EQ(bar->value(), 0);
            press(Qt::Key_End);
            EXPECT_EQ(bar->value(), bar->maximum());
            EXPECT_TRUE(inView());
            press(Qt::Key_Up);
            EXPECT_LT(bar->value(), bar->maximum());
            EXPECT_EQ(focusedName(), "changes") << "the keys scroll, they don't move the keyboard";
            testing_support::savePictures(review, pictures.path(), "review-list-focused");
        }
        press(Qt::Key_Escape);
        EXPECT_FALSE(model().reviewing());
        testing_support::settleViews();
    }
}

TEST_F(Keyboard, AnInformationPopoverOpensAndClosesWithSpace) {
    start();
    skipWelcome();
    model().setPage(Page::intelligence());
    testing_support::settleViews();
    ASSERT_TRUE(tabTo("info:Configuration profile"));
    auto* info = qobject_cast<InfoButton*>(focused());
    ASSERT_NE(info, nullptr);
    press(Qt::Key_Space);
    ASSERT_TRUE(info->shown());
    QTest::keyClick(info->popover(), Qt::Key_Space);
    EXPECT_FALSE(info->shown());
    EXPECT_EQ(focused(), info);
    press(Qt::Key_Space);
    ASSERT_TRUE(info->shown());
    QTest::keyClick(info->popover(), Qt::Key_Escape);
    EXPECT_FALSE(info->shown());
    EXPECT_EQ(focused(), info);
}

TEST_F(Keyboard, TheKeyboardComesBackAfterEveryPanelOfTheMenus) {
    const auto previousUser = Shell::userID.replace([] { return 501u; }); // the dialog road, also as root
    const bool wasInApp = Shell::inApp.exchange(true);
    std::string release;
    const auto previousClient = AppDelegate::updateClient.replace([&release] {
        return [&release](const Updates::Request&, std::function<void(Updates::Response)> done) {
            done(release.empty()
                     ? Updates::Response{std::nullopt, 403, "{}"}
                     : Updates::Response{
                           std::nullopt, 200,
                           R"({"tag_name": ")" + release +
                               R"(", "html_url": "https://github.com/hushmark/hushmark/releases/tag/)" +
                               release + R"("})"});
        };
    });
    start();
    skipWelcome();
    struct Case {
        QString menu;
        QString item;
        std::string release;
        std::vector<Qt::Key> keys;
        std::vector<std::string> answered;
    };
    const QString updates = "Check for Updates\xe2\x80\xa6";
    const QString install = "Install Command Line Tool\xe2\x80\xa6";
    const Case cases[] = {
        {"Hushmark", "About Hushmark", "", {Qt::Key_Escape}, {"about Version 1.2.2"}},
        {"Hushmark", updates, "v1.2.2", {Qt::Key_Return}, {"Hushmark is up to date."}},
        {"Hushmark", updates, "v1.2.3", {Qt::Key_Return}, {"Hushmark 1.2.3 is available."}},
        {"Hushmark", updates, "", {Qt::Key_Escape}, {"Hushmark couldn't check for updates."}},
        {"Hushmark", install, "", {Qt::Key_Escape}, {"Install the hushmark command?"}},
        {"Hushmark",
         install,
         "",
         {Qt::Key_Return, Qt::Key_Return},
         {"Install the hushmark command?", "The hushmark command is installed."}},
        {"Hushmark", install, "", {Qt::Key_Return}, {"The hushmark command is already installed."}},
        {"Help", "How Hushmark Works", "", {Qt::Key_Escape}, {"welcomeSheet"}},
    };
    for (const Case& entry : cases) {
        const std::string where = entry.item.toStdString() + " " + entry.release;
        // A control of the page, shown with its ring.
        press(Qt::Key_Tab);
        for (int press = 0; press < 60 && !content().detail()->isAncestorOf(focused()); ++press)
            this->press(Qt::Key_Tab);
        ASSERT_TRUE(content().detail()->isAncestorOf(focused())) << where;
        ASSERT_TRUE(style::showsFocus(focused())) << where;
        const std::string control = focus::keyOf(focused(), &window()).toStdString();
        release = entry.release;
        Answers answers(content(), entry.keys);
        choose(entry.menu, entry.item);
        EXPECT_TRUE(waitUntil(
            [&] {
                return answers.done() && QApplication::activeModalWidget() == nullptr &&
                       QApplication::activeWindow() == &window() && !content().sheets()->showing();
            },
            5))
            << where << ": the window has the keyboard again";
        window().activateWindow(); // for the next case, when this one failed
        testing_support::settleViews();
        EXPECT_EQ(answers.answered, entry.answered) << where;
        EXPECT_FALSE(answers.leftOpen) << where;
        // The control, or the one in its place when the page was built again meanwhile.
        ASSERT_NE(QApplication::focusWidget(), nullptr) << where;
        EXPECT_EQ(focus::keyOf(QApplication::focusWidget(), &window()).toStdString(), control) << where;
        EXPECT_TRUE(style::showsFocus(QApplication::focusWidget())) << where;
    }
    EXPECT_FALSE(model().showingWelcome());
    EXPECT_NE(opened().find("address https://github.com/hushmark/hushmark/releases/tag/v1.2.3\n"),
              std::string::npos)
        << "Return is Download";
    AppDelegate::updateClient.replace(previousClient);
    Shell::inApp = wasInApp;
    Shell::userID.replace(previousUser);
}

TEST_F(Keyboard, TheFinishedViewsProblemListIsAStopOnlyWhenItScrolls) {
    start();
    skipWelcome();
    std::vector<std::string> many;
    for (int line = 1; line <= 30; ++line) many.push_back("Problem number " + std::to_string(line) + ".");
    for (const auto& problems : {many, std::vector<std::string>{"One thing failed.", "Another failed."}}) {
        const bool scrolls = problems.size() > 2;
        model().setRun(run::Finished{problems, std::nullopt});
        testing_support::settleViews();
        ASSERT_NE(content().runSheet(), nullptr);
        auto* view = qobject_cast<FinishedView*>(content().runSheet()->view());
        ASSERT_NE(view, nullptr);
        QScrollBar* bar = view->problemList()->verticalScrollBar();
        EXPECT_EQ(bar->maximum() > 0, scrolls);
        const auto visited = roundIn(content().runSheet());
        EXPECT_EQ(visited, (scrolls ? std::set<std::string>{"problems", "seeWhatChanged", "done"}
                                    : std::set<std::string>{"seeWhatChanged", "done"}));
        if (scrolls) {
            ASSERT_TRUE(tabTo("problems", 4));
            EXPECT_TRUE(style::showsFocus(focused()));
            EXPECT_EQ(bar->value(), 0);
            press(Qt::Key_Down);
            const int line = bar->value();
            EXPECT_GT(line, 0);
            press(Qt::Key_PageDown);
            EXPECT_GT(bar->value(), line);
            press(Qt::Key_PageUp);
            press(Qt::Key_Up);
            EXPECT_EQ(bar->value(), 0);
            // Its ring, in each appearance (the sheet is built again in each, the keyboard on it).
            const style::Appearance before = style::appearance();
            for (const bool dark : {false, true}) {
                style::setAppearance({dark, before.accent});
                testing_support::settleViews();
                ASSERT_TRUE(tabTo("problems", 4));
                testing_support::savePicture(content().runSheet(), pictures.path(),
                                             dark ? "finished-problems-focused-dark"
                                                  : "finished-problems-focused-light");
            }
            style::setAppearance(before);
            testing_support::settleViews();
        }
        press(Qt::Key_Return);
        EXPECT_FALSE(model().run()) << "Return is Done, wherever the keyboard is";
        testing_support::settleViews();
    }
}
