// The window's sheets on fresh simulated Macs: the review, the run with its approval and finished
// views, and the drawn guide to System Settings.
#include "Lookup.hpp"
#include "Window.hpp"
#include "app/model/L10n.hpp"
#include "app/window/ApproveProfileView.hpp"
#include "app/window/ChangeRow.hpp"
#include "app/window/ContentView.hpp"
#include "app/window/Controls.hpp"
#include "app/window/MainWindow.hpp"
#include "app/window/PendingBar.hpp"
#include "app/window/ReviewSheet.hpp"
#include "app/window/RunSheet.hpp"
#include "app/window/SettingsGuide.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Style.hpp"
#include "platform/Preferences.hpp"

#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <algorithm>
#include <functional>

using namespace hushmark;
using namespace hushmark::window;
using testing_support::WindowTest;

namespace {

const Tweak& tweak(const std::string& id) {
    return testing_support::tweak(id);
}

// Gives null both when there is no sheet and when the sheet shows another kind of view, so it can
// be polled in waitUntil while a run moves from one view to the next.
template <typename View>
View* shownView(RunSheet* sheet) {
    return sheet != nullptr ? qobject_cast<View*>(sheet->view()) : nullptr;
}

// The paint events widgets get while it lives, and the area they cover.
class Paints : public QObject {
public:
    // Counting starts here and ends with this object, since Qt drops a filter when it is
    // destroyed. A widget listed twice is still counted once per event: installing the same filter
    // again only moves it.
    explicit Paints(const QList<QWidget*>& widgets) {
        for (QWidget* widget : widgets) widget->installEventFilter(this);
    }
    // value() gives 0 for a widget that never painted, without adding an entry for it.
    int count(const QWidget* widget) const { return counts_.value(widget); }
    int total() const {
        int all = 0;
        for (const int count : counts_) all += count;
        return all;
    }
    /// Pixels painted, counted once per event.
    qint64 area(const QWidget* widget) const { return areas_.value(widget); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // The cast holds because the constructor installs the filter on widgets alone.
            const auto* widget = static_cast<const QWidget*>(watched);
            ++counts_[widget];
            // Adds up the region's separate rectangles instead of its bounding one. Two bands of
            // 100 by 10 at opposite ends of a widget count as 2000 pixels, not as everything
            // between them.
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                areas_[widget] += qint64(rect.width()) * rect.height();
        }
        // The event goes on to the widget. Returning true would swallow it, and the widget would
        // stay undrawn.
        return false;
    }

private:
    QHash<const QWidget*, int> counts_;
    QHash<const QWidget*, qint64> areas_;
};

// Every widget of the window outside its sheets: the sidebar, the page and the pending bar.
QList<QWidget*> underTheSheets(MainWindow& window) {
    // findChildren leaves out the widget it is called on, so the splitter is added by hand.
    QList<QWidget*> widgets = window.content()->splitter()->findChildren<QWidget*>();
    widgets << window.content()->splitter();
    return widgets;
}

} // namespace

// The terminal changed a tweak behind the window's back: the bar, the badge and the review show the one
// change Apply makes, not an undo of what the terminal did.
TEST_F(WindowTest, TheReviewShowsThePlanApplyRuns) {
    start();
    skipWelcome();
    model().setPage(Page::of(TweakGroup::finder));
    // The command works on the same simulated Mac but outside the window, so the window's model
    // has no part in this change.
    ASSERT_EQ(mac.hushmark({"apply", "hidden-files", "--yes"}).status, 0);
    model().toggle(tweak("path-bar"), true);
    EXPECT_EQ(model().pendingTweaks().size(), 1u);
    // pending() tells three things apart: true for a change to on, false for a change to off, and
    // nullopt for no change.
    EXPECT_EQ(model().pending(tweak("path-bar")), std::optional(true));
    EXPECT_EQ(model().pending(tweak("hidden-files")), std::nullopt);
    model().setReviewing(true);
    pump();
    ReviewSheet* sheet = window().content()->reviewSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet shows before its plan is made. Title, button and list speak of the plan only from
    // here on.
    ASSERT_TRUE(waitUntil([&] { return sheet->plan().has_value(); }));
    pump();
    EXPECT_EQ(sheet->title()->text(), "Review 1 change");
    EXPECT_EQ(sheet->applyButton()->text(), "Apply Change");
    const QStringList listed = texts(sheet->list());
    EXPECT_TRUE(listed.contains("Show the path bar")) << listed.join("\n").toStdString();
    EXPECT_FALSE(listed.contains("Put back")) << listed.join("\n").toStdString();
    // Hidden files are on by the terminal's doing. Listing them in any form would mean that Apply
    // was about to touch them.
    EXPECT_FALSE(listed.contains("Show hidden files")) << listed.join("\n").toStdString();
}

// The terminal made the very change the window has pending: Apply changes nothing, so the bar and the
// badge, like the review, say there is nothing to apply.
TEST_F(WindowTest, TheBarShowsThePlanApplyRunsAfterTheTerminalMadeThePendingChange) {
    start();
    skipWelcome();
    model().setPage(Page::of(TweakGroup::finder));
    // The choice comes first and the terminal second, the reverse of the test above: here the
    // pending change itself becomes moot.
    model().toggle(tweak("path-bar"), true);
    ASSERT_EQ(mac.hushmark({"apply", "path-bar", "--yes"}).status, 0);
    model().setReviewing(true);
    pump();
    ReviewSheet* sheet = window().content()->reviewSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->plan().has_value(); }));
    pump();
    // Empty is not the same as missing: the wait above made sure there is a plan, and this shows
    // that it holds nothing to do.
    EXPECT_TRUE(sheet->plan()->empty());
    EXPECT_EQ(PendingBar::count(model()), sheet->changeCount()) << "the bar counts what Apply won't do";
    EXPECT_EQ(model().pending(tweak("path-bar")), std::nullopt) << "its badge says it applies on review";
}

TEST_F(WindowTest, TheReviewSheetListsThePlanAndAppliesIt) {
    start();
    skipWelcome();
    model().setAIOff(true);
    // One tweak that needs the profile and one that doesn't. With Apple Intelligence turned off
    // they make the three changes counted below.
    model().toggle(tweak("analytics"), true);
    model().toggle(tweak("path-bar"), true);
    model().setReviewing(true);
    pump();
    ReviewSheet* sheet = window().content()->reviewSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->size(), QSize(640, 600));
    // The plan may be ready by the time pump returns. The placeholder texts can be checked only if
    // it isn't, so this part is skipped on a fast run.
    if (!sheet->plan()) {
        EXPECT_EQ(sheet->title()->text(), "Review 0 changes") << "while the plan is made";
        EXPECT_EQ(sheet->applyButton()->text(), "Apply 0 Changes");
        EXPECT_FALSE(sheet->applyButton()->isEnabled());
        EXPECT_FALSE(sheet->chips()->isVisibleTo(sheet));
    }
    ASSERT_TRUE(waitUntil([&] { return sheet->plan().has_value(); }));
    pump();
    EXPECT_EQ(sheet->title()->text(), "Review 3 changes");
    EXPECT_EQ(sheet->applyButton()->text(), "Apply 3 Changes");
    EXPECT_TRUE(sheet->applyButton()->isEnabled());
    EXPECT_EQ(texts(sheet->chips()),
              (QStringList{"Frees about 10 MB", "Undo any time", "Asks for your password once"}));
    const QStringList listed = texts(sheet->list());
    for (const char* text :
         {"Apple Intelligence", "Turn off every feature", "Delete the models, about 10 MB",
          "macOS can download them again", "Turn on or off", "Turn off Mac Analytics",
          "What happens when you click Apply", "Settings that don't need the profile change right away.",
          "System Settings opens and you install the Hushmark profile. We show you where.",
          "The models are deleted and you get a summary."})
        EXPECT_TRUE(listed.contains(text)) << text << "\n" << listed.join("\n").toStdString();
    EXPECT_FALSE(listed.contains("Put back"));

    // The rows: the profile's tweak carries the lock; the exact settings show on request.
    const auto rows = sheet->list()->findChildren<ChangeRow*>();
    // Two rows for three changes: Apple Intelligence is shown in a section of its own and not as a
    // ChangeRow.
    ASSERT_EQ(rows.size(), 2);
    for (const ChangeRow* row : rows) {
        EXPECT_TRUE(row->adding());
        EXPECT_EQ(row->lock() != nullptr, row->tweak().id == "analytics") << row->tweak().id;
        // isVisibleTo asks whether the commands would show if the sheet did, so the answer depends
        // on the checkbox and not on the sheet being on screen.
        EXPECT_FALSE(row->commands()->isVisibleTo(sheet));
    }
    sheet->showCommands()->setChecked(true);
    for (const ChangeRow* row : rows) {
        EXPECT_TRUE(row->commands()->isVisibleTo(sheet));
        // One label for each setting the tweak changes, so a tweak of three settings must list
        // three.
        EXPECT_EQ(row->commands()->findChildren<QLabel*>().size(),
                  static_cast<qsizetype>(row->tweak().changes.size()));
        for (const QLabel* command : row->commands()->findChildren<QLabel*>())
            EXPECT_EQ(command->font(), style::monospaced(style::caption())) << "the window's own fixed font";
    }
    screenshot(sheet, "review");

    // Sizes the sheet can't know, or that add up to nothing, change the deletion line and the chip.
    const auto bytes = model().modelBytes();
    // An empty map stands for sizes nobody could read: the line loses its amount and the chip
    // goes, but the deletion stays in the plan.
    model().setModelBytes({});
    pump();
    EXPECT_TRUE(texts(sheet->list()).contains("Delete the models"));
    EXPECT_FALSE(texts(sheet->chips()).contains("Frees about 10 MB"));
    // The same models at 0 bytes each: the sizes are known this time, and there is nothing left to
    // free, which gets a sentence of its own.
    std::map<std::string, std::int64_t> none;
    for (const auto& [name, size] : bytes) none[name] = 0;
    model().setModelBytes(none);
    pump();
    EXPECT_TRUE(texts(sheet->list()).contains("Ask macOS to finish removing leftover model files"));
    // The real sizes go back before the plan is applied further down, where the summary is
    // expected to speak of 10 MB.
    model().setModelBytes(bytes);

    // Escape is Cancel: the sheet closes and the choices stay.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(model().reviewing());
    // The model changes at once, but the sheet is taken away only when the event loop runs.
    pump();
    EXPECT_EQ(window().content()->reviewSheet(), nullptr);
    // wanted() holds the two tweaks; turning off Apple Intelligence is kept apart from them.
    EXPECT_EQ(model().wanted().size(), 2u);

    // Apply runs the plan; the auto-approving Mac installs the profile; the models go.
    model().setReviewing(true);
    pump();
    // Fetched again because the sheet closed by Escape is gone and the old pointer with it.
    sheet = window().content()->reviewSheet();
    ASSERT_TRUE(waitUntil([&] { return sheet->plan().has_value(); }));
    sheet->applyButton()->click();
    EXPECT_FALSE(model().reviewing());
    pump();
    RunSheet* run = window().content()->runSheet();
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->isVisible());
    // Asks the window for its run sheet in each round and compares the view's type, since the run
    // passes through other views before the summary.
    ASSERT_TRUE(
        waitUntil([&] { return shownView<FinishedView>(window().content()->runSheet()) != nullptr; }));
    // The run sheet stays the same object while its views change, so the pointer taken before the
    // wait still serves.
    auto* finished = shownView<FinishedView>(run);
    EXPECT_EQ(finished->title()->text(), "All done");
    ASSERT_NE(finished->freedText(), nullptr);
    EXPECT_TRUE(finished->freedText()->text().startsWith("Deleted 10 MB of Apple Intelligence models."));
    EXPECT_NE(finished->sponsor(), nullptr);
    EXPECT_TRUE(finished->problemLines().empty());
    EXPECT_TRUE(model().currentAI().has_value());
    screenshot(run, "finished");

    QTest::keyClick(run, Qt::Key_Escape);
    pump();
    EXPECT_TRUE(run->isVisible()) << "Escape never closes the run sheet";
    QTest::keyClick(run, Qt::Key_Return);
    EXPECT_FALSE(model().run()) << "Return is Done";
    pump();
    EXPECT_EQ(window().content()->runSheet(), nullptr);
}

// A Mac where nobody approves the profile, so a run stays at the approval view. Time runs 50 times
// faster there: the wait of 600 seconds lasts 12.
class ManualApproval : public WindowTest {
protected:
    ManualApproval() : WindowTest({"--time-scale", "50"}) {}
};

TEST_F(ManualApproval, TheApprovalViewWaitsUntilCancelled) {
    start();
    skipWelcome();
    model().toggle(tweak("analytics"), true);
    model().apply();
    // Apply works through the changes that need no profile first, so the approval view comes only
    // after a while.
    ASSERT_TRUE(
        waitUntil([&] { return shownView<ApproveProfileView>(window().content()->runSheet()) != nullptr; }));
    RunSheet* run = window().content()->runSheet();
    auto* view = shownView<ApproveProfileView>(run);
    pump();
    EXPECT_FALSE(view->remove());
    EXPECT_EQ(view->width(), 760);
    const QStringList shown = texts(run);
    for (const char* text :
         {"One last step in System Settings",
          "macOS needs you to install the Hushmark profile yourself. System Settings is open.",
          "Settings that don't need the profile are done", "Double-click Hushmark under Downloaded",
          "It's in General \xe2\x80\xba Device Management.", "Click Install, then enter your password",
          "Waiting for you to install it\xe2\x80\xa6", "What's in this profile?", "Something went wrong",
          "Cancel", "Show System Settings"})
        EXPECT_TRUE(shown.contains(text)) << text;
    // One badge for each step; the form for removing has two.
    EXPECT_EQ(view->findChildren<StepBadge*>().size(), 3);
    ASSERT_NE(view->contents(), nullptr);
    EXPECT_FALSE(view->contents()->isOpen());
    EXPECT_FALSE(view->trouble()->isOpen());
    EXPECT_FALSE(shows(view, "Show the Profile File")) << "closed groups hide their content";
    view->contents()->setOpen(true);
    view->trouble()->setOpen(true);
    pump();
    EXPECT_TRUE(shows(view, "Show the Profile File"));
    screenshot(run, "approve");
    // Drawn again in each appearance, with the same groups open.
    view = shownView<ApproveProfileView>(run);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->contents()->isOpen());
    EXPECT_TRUE(view->trouble()->isOpen());

    // The run opens System Settings by itself. That has to be in the log before the count below
    // starts, or it would be taken for one of the clicks.
    ASSERT_TRUE(waitUntil([&] { return opened().find("x-apple.systempreferences") != std::string::npos; }));
    pump(100);
    const auto before = opened();
    view->showSettings()->click();
    view->showSettings()->click();
    const auto after = opened();
    // The log has a line for each thing opened, so the difference in line breaks is the number of
    // openings: two clicks, two lines, with none merged or dropped.
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n') - std::count(before.begin(), before.end(), '\n'),
              2);
    view->showFile()->click();
    EXPECT_NE(opened().find("reveal " + Profile::file().string()), std::string::npos) << opened();
    EXPECT_TRUE(std::holds_alternative<run::ApproveProfile>(*model().run())) << "the buttons change no state";

    int notices = 0;
    // The observer counts how often the model announces a change, which shows whether a second
    // Cancel does anything even though the flag looks the same.
    const int token = model().observe([&] { ++notices; });
    view->cancel()->click();
    // Cancel only raises a flag for the waiting run to notice. The view stays until the run has
    // ended, so the button can be clicked again.
    EXPECT_TRUE(model().cancelWait());
    const int once = notices;
    view->cancel()->click();
    EXPECT_EQ(notices, once) << "a second Cancel changes nothing";
    // The observer refers to a local counter, so it is taken off while that counter still exists.
    model().stopObserving(token);

    ASSERT_TRUE(
        waitUntil([&] { return shownView<FinishedView>(window().content()->runSheet()) != nullptr; }));
    auto* finished = shownView<FinishedView>(window().content()->runSheet());
    EXPECT_EQ(finished->title()->text(), "Finished, with a few problems");
    // Only the part that needed the profile failed, so there is one problem. With nothing deleted
    // the summary has no sentence on freed space, and the problem keeps the sponsor text away.
    ASSERT_EQ(finished->problemLines().size(), 1u);
    EXPECT_EQ(finished->problemLines()[0]->text(), "The profile wasn't approved, so the locked "
                                                   "settings and Apple Intelligence didn't change.");
    EXPECT_EQ(finished->freedText(), nullptr);
    EXPECT_EQ(finished->sponsor(), nullptr);
    // This button does two things: it ends the run, as Done does, and turns the window to the page
    // of changes.
    finished->seeWhatChanged()->click();
    EXPECT_FALSE(model().run());
    EXPECT_EQ(model().page(), Page::changes());
}

TEST_F(WindowTest, TheRunSheetsViewsForEachState) {
    start();
    skipWelcome();
    // The remove form: two steps, no profile contents, its own trouble text.
    ApproveProfileView remove(model(), true);
    remove.show();
    EXPECT_EQ(remove.contents(), nullptr);
    EXPECT_EQ(remove.showFile(), nullptr);
    EXPECT_EQ(remove.findChildren<StepBadge*>().size(), 2);
    for (const char* text :
         {"Remove the profile in System Settings", "Select Hushmark",
          "It's under General \xe2\x80\xba Device Management.", "Click the minus button, then Remove",
          "Enter your password if macOS asks.", "Waiting for you to remove it\xe2\x80\xa6"})
        EXPECT_TRUE(shows(&remove, text)) << text;
    remove.trouble()->setOpen(true);
    EXPECT_TRUE(
        shows(&remove,
              "If System Settings says the profile couldn't be removed, click Cancel here. Your Mac "
              "stays as it was, and you can report it on GitHub with Help \xe2\x80\xba Report a Problem."));
    // The drawing must be told the same form as the view around it, or it would show how to
    // install.
    EXPECT_TRUE(remove.findChildren<SettingsGuide*>().front()->remove());

    // The summary: freed space, problems in their box, and the sponsor text only when all went well.
    setDecimalSeparator(".");
    // Sizes are counted in powers of ten: 1,500,000,000 bytes are 1.5 GB. The separator is set
    // above so that the text doesn't depend on the machine's region.
    FinishedView problems(model(), {"One thing failed.", "Another failed."}, 1'500'000'000);
    EXPECT_EQ(problems.title()->text(), "Finished, with a few problems");
    ASSERT_NE(problems.freedText(), nullptr);
    EXPECT_TRUE(problems.freedText()->text().startsWith("Deleted 1.5 GB of Apple Intelligence models."));
    ASSERT_EQ(problems.problemLines().size(), 2u);
    EXPECT_EQ(problems.problemLines()[1]->text(), "Another failed.") << "beside its bullet";
    EXPECT_EQ(problems.sponsor(), nullptr);
    // The box has a ceiling, so a long list of problems scrolls inside it instead of pushing the
    // buttons away.
    EXPECT_LE(problems.problemBox()->maximumHeight(), 160);
    EXPECT_NE(problems.findChild<QWidget*>("badge:exclamationmark.triangle.fill"), nullptr);

    // Three lines, one long enough to wrap: no scroll bar, and the wrapped line goes on under its text.
    FinishedView three(model(),
                       {"One thing failed.",
                        "The background item com.example.helper couldn't be switched off, so it still runs "
                        "whenever you log in, and its app may start it again.",
                        "Another failed."},
                       std::nullopt);
    // Shown and settled first, because label heights and the scroll range are only right once the
    // layout has run.
    three.show();
    testing_support::settleViews();
    // A maximum of 0 means that the whole list fits and there is nothing to scroll.
    EXPECT_EQ(three.problemList()->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(three.problemList()->verticalScrollBar()->isVisible());
    const QLabel* wrapped = three.problemLines()[1];
    // One and a half lines lie between one line and two: with a spacing of 16 the limit is 24,
    // which a single line of 16 misses and two lines of 32 pass.
    EXPECT_GT(wrapped->height(), wrapped->fontMetrics().lineSpacing() * 3 / 2) << "two lines";
    EXPECT_GT(wrapped->x(), 12 + wrapped->fontMetrics().horizontalAdvance("\xe2\x80\xa2") - 1)
        << "indented past the bullet";

    // Zero bytes freed is treated like no figure at all, so the summary doesn't boast of having
    // deleted nothing.
    FinishedView clean(model(), {}, 0);
    EXPECT_EQ(clean.title()->text(), "All done");
    EXPECT_EQ(clean.freedText(), nullptr) << "nothing freed, no sentence";
    EXPECT_NE(clean.sponsor(), nullptr);
    EXPECT_NE(clean.findChild<QWidget*>("badge:checkmark"), nullptr);

    model().setRun(run::Finished{{"One thing failed.", "Another failed."}, 1'500'000'000});
    pump();
    ASSERT_NE(window().content()->runSheet(), nullptr);
    screenshot(window().content()->runSheet(), "finished-problems");
    // The run is cleared and the loop pumped so that the next state starts with a new sheet and
    // not with the summary's.
    model().setRun(std::nullopt);
    pump();

    // A working text is shown as the model gave it.
    model().setRun(run::Working{"Undoing changes"});
    pump();
    ASSERT_NE(window().content()->runSheet(), nullptr);
    EXPECT_TRUE(shows(window().content()->runSheet(), "Undoing changes"));
    EXPECT_TRUE(shows(window().content()->runSheet(), "This takes a few seconds."));
    screenshot(window().content()->runSheet(), "working");
    // close() is what the window's close button would call. The sheet has to refuse it, since the
    // run goes on behind it.
    window().content()->runSheet()->close();
    pump();
    EXPECT_TRUE(window().content()->runSheet()->isVisible()) << "the window's close button does nothing";
    // Ordinary work offers no Cancel; only a run that waits does.
    EXPECT_EQ(window().content()->runSheet()->findChild<QPushButton*>(QStringLiteral("cancel")), nullptr);

    // Waiting for another Hushmark, which may wait for its user: no promise of seconds, and a way out.
    model().setRun(run::Working{std::string(run::waitingForAnother)});
    pump();
    RunSheet* waiting = window().content()->runSheet();
    // The state is still Working. This one text is what makes the sheet drop the promise of
    // seconds and offer Cancel.
    EXPECT_TRUE(shows(waiting, "Waiting for another Hushmark to finish\xe2\x80\xa6"));
    EXPECT_FALSE(shows(waiting, "This takes a few seconds."));
    screenshot(waiting, "waiting-for-another");
    auto* cancel = waiting->findChild<QPushButton*>(QStringLiteral("cancel"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    // No job runs here to notice the flag, so the test clears the run itself.
    EXPECT_TRUE(model().cancelWait());
    model().setRun(std::nullopt);
}

TEST_F(WindowTest, TheGuidePulsesUnlessMotionIsReduced) {
    for (const bool remove : {false, true}) {
        SettingsGuide guide(remove);
        // The guide keeps its height of 228 at either width.
        guide.setFixedWidth(remove ? 360 : 340);
        EXPECT_FALSE(guide.pulsing()) << "nothing moves before it shows";
        guide.show();
        EXPECT_EQ(guide.height(), 228);
        EXPECT_TRUE(guide.pulsing());
        // Waits for the phase to move, since pulsing() alone would also be true for an animation
        // that never advances.
        EXPECT_TRUE(waitUntil([&] { return guide.phase() > 0.2; }, 3));
        EXPECT_TRUE(guide.findChildren<QWidget*>().isEmpty()) << "one drawn element";
        EXPECT_TRUE(guide.accessibleName().startsWith("System Settings, General, Device Management. "));
        EXPECT_EQ(guide.accessibleName().contains("minus button"), remove);
        screenshot(&guide, remove ? "guide-remove" : "guide-install");
    }
    // Set before the next guide is made, so that it meets the setting from its first moment on
    // screen.
    ASSERT_EQ(platform::preferences::setValue("reduceMotion", platform::Plist(true),
                                              "com.apple.universalaccess", platform::preferences::Host::any),
              "");
    SettingsGuide still(false);
    still.show();
    // Long enough for a pulse to have moved the phase, had one started.
    pump(200);
    EXPECT_FALSE(still.pulsing());
    EXPECT_EQ(still.phase(), 0);
}

// Paints while `act` runs the event loop, over a few tries: a load the model finishes meanwhile
// draws the window again, once, and that try doesn't count.
template <typename Check>
void expectPaints(const QList<QWidget*>& watched, const std::function<void()>& act, Check check) {
    // Tries 0 to 3 may be turned down by the check, which then returns false. On try 4 it is told
    // that this is the last one and must judge what it sees, so a window that keeps painting fails
    // instead of being excused forever.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // New for each try, so the counts start at zero and cover nothing but this run of act.
        Paints paints(watched);
        act();
        if (check(paints, attempt == 4)) return;
    }
}

TEST_F(WindowTest, APulseOfTheGuidePaintsItsTwoStrokesAndNothingElse) {
    start();
    ASSERT_TRUE(model().showingWelcome());
    model().setWelcomePage(1);
    testing_support::settleViews(400); // the page has faded in
    SheetHost* host = window().content()->sheets();
    Sheet* sheet = host->current();
    ASSERT_NE(sheet, nullptr);
    auto* guide = sheet->findChild<SettingsGuide*>();
    ASSERT_NE(guide, nullptr);
    // With no pulse there would be hardly a paint to count, and the checks for still surroundings
    // would pass for the wrong reason.
    ASSERT_TRUE(guide->pulsing());

    expectPaints(
        underTheSheets(window()) << host << sheet << guide, [] { pump(600); },
        [&](const Paints& paints, bool last) {
            // Any paint outside the guide spoils the try, as a load that finishes in between would
            // cause.
            if (!last && paints.total() != paints.count(guide)) return false;
            EXPECT_GE(paints.count(guide), 6) << "the pulse goes on";
            // The average area of a paint must stay under a fifth of the guide: at 340 by 228,
            // under 15,504 of 77,520 pixels. The max keeps the division defined if the guide never
            // painted, because the failed EXPECT above doesn't stop the test.
            EXPECT_LT(paints.area(guide) / std::max(1, paints.count(guide)),
                      guide->width() * guide->height() / 5)
                << "a frame paints the bands of the two strokes";
            EXPECT_EQ(paints.count(sheet), 0);
            EXPECT_EQ(paints.count(host), 0) << "no dimming, no shadow";
            EXPECT_EQ(paints.total() - paints.count(guide), 0) << "nothing under the sheet";
            return true;
        });
}

TEST_F(WindowTest, ASpinnerTurnsAloneWhileARunWaitsOrWorks) {
    start();
    skipWelcome();
    // Both states are set in the model without a job behind them, so nothing moves the run on
    // while the paints are counted.
    const std::vector<RunState> states{run::ApproveProfile{}, run::Working{"Undoing changes"}};
    for (const RunState& state : states) {
        model().setRun(state);
        testing_support::settleViews(400);
        RunSheet* sheet = window().content()->runSheet();
        ASSERT_NE(sheet, nullptr);
        // Sorts the widgets into those that may move, the spinners and the guide, and everything
        // else, including the sheet and its layer, which must stay still.
        QList<QWidget*> turning, still = underTheSheets(window()) << window().content()->sheets() << sheet;
        for (QWidget* widget : sheet->findChildren<QWidget*>())
            (qobject_cast<Spinner*>(widget) || qobject_cast<SettingsGuide*>(widget) ? turning : still)
                << widget;
        // Without this check a sheet that lost its spinner would be reported as one that stopped
        // turning.
        ASSERT_FALSE(turning.isEmpty());
        expectPaints(
            still + turning, [] { pump(600); },
            [&](const Paints& paints, bool last) {
                // The moving widgets are added up because the approval view may have more than one
                // of them.
                int moving = 0;
                for (QWidget* widget : turning) moving += paints.count(widget);
                if (!last && paints.total() != moving) return false;
                EXPECT_GE(moving, 5) << "the spinner turns";
                EXPECT_EQ(paints.total() - moving, 0)
                    << "nothing under the spinner: the sheet, its shadow, the page";
                return true;
            });
    }
    model().setRun(std::nullopt);
}

TEST_F(WindowTest, AChangeInASheetPaintsNothingUnderIt) {
    start();
    ASSERT_TRUE(model().showingWelcome());
    testing_support::settleViews(300);
    Sheet* sheet = window().content()->sheets()->current();
    ASSERT_NE(sheet, nullptr);
    // Found by its text, as any plain label in the sheet will do; it only has to be one that
    // doesn't move by itself.
    QLabel* changed = nullptr;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->text() == "Take Apple Intelligence off your Mac") changed = label;
    ASSERT_NE(changed, nullptr);
    expectPaints(
        underTheSheets(window()) << changed,
        [&] {
            // update() merely schedules a paint, so the loop has to run for it to happen.
            changed->update();
            pump(200);
        },
        [&](const Paints& paints, bool last) {
            // Exactly one paint is expected, the label's own. The sheet isn't among the watched
            // widgets, so the total speaks only of the label and the page.
            if (!last && paints.total() != 1) return false;
            EXPECT_EQ(paints.count(changed), 1);
            // Qt paints what lies behind a widget that isn't opaque, so a see-through sheet would
            // make the page paint here as well.
            EXPECT_EQ(paints.total() - paints.count(changed), 0) << "the page under the sheet";
            return true;
        });

    // Once the sheet has gone, the window at rest paints nothing at all.
    model().closeWelcome();
    testing_support::settleViews(300);
    // The window is added to its own children, so a paint of its bare background counts too.
    expectPaints(
        window().findChildren<QWidget*>() << &window(), [] { pump(600); },
        [](const Paints& paints, bool last) {
            // At rest the limit is zero: a spinner or animation left running after its sheet has
            // closed would show up here.
            if (!last && paints.total() != 0) return false;
            EXPECT_EQ(paints.total(), 0);
            return true;
        });
}
