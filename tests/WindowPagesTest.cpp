// The window's pages, the welcome sheet and the shared views on simulated Macs: what they show, and
// that their controls change the application model. The model's jobs run when the test says so.
#include "DrivenExecutor.hpp"
#include "HeldJournal.hpp"
#include "Lookup.hpp"
#include "Run.hpp"
#include "Window.hpp"
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "app/window/Controls.hpp"
#include "app/window/Links.hpp"
#include "app/window/SettingsGuide.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Sheets.hpp"
#include "app/window/Style.hpp"
#include "app/window/pages/ChangesView.hpp"
#include "app/window/pages/IntelligenceView.hpp"
#include "app/window/pages/OverviewView.hpp"
#include "app/window/pages/Pages.hpp"
#include "app/window/pages/TweakGroupView.hpp"
#include "app/window/pages/WelcomeSheet.hpp"
#include "core/Catalog.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Plist.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <thread>

using testing_support::heldJournal;
using namespace hushmark;
using namespace hushmark::window;
using testing_support::DrivenExecutor;

namespace {

// Labels come first, then buttons, and empty texts are left out. findChildren() doesn't ask
// whether a widget is visible, so a text found here is in the widget tree but not necessarily on
// screen.
QStringList texts(const QWidget* root) {
    QStringList list;
    for (auto* label : root->findChildren<QLabel*>())
        if (!label->text().isEmpty()) list << label->text();
    for (auto* button : root->findChildren<QAbstractButton*>())
        if (!button->text().isEmpty()) list << button->text();
    return list;
}

// Matches one widget's whole text, not a part of it: "Checking" would not match a label that reads
// "· Checking…". Leading dots, ellipses and full stops must be given as the page writes them.
bool shows(const QWidget* root, const QString& text) {
    return texts(root).contains(text);
}

// Gives the first match in child order, or null when there is none. Tests use that null to show a
// button is absent; those that click the result directly rely on the button being there.
QAbstractButton* button(const QWidget* root, const QString& text) {
    for (auto* candidate : root->findChildren<QAbstractButton*>())
        if (candidate->text() == text) return candidate;
    return nullptr;
}

// Searches the whole subtree by object name and also filters by T, so a widget of another type
// with that name is not found. The root must not be null: in nested calls such as
// named(named(page, "row:x"), "badge") the row has to exist, while the badge may be missing.
template <typename T = QWidget>
T* named(const QWidget* root, const std::string& name) {
    return root->findChild<T*>(QString::fromStdString(name));
}

// Each test gets its own simulated Mac, picture folder, executor and application model. The usual
// order is make(), then show() or welcome(), then settle() whenever queued work and its effect on
// the widgets should be over. What is checked before settle() is the state while the work is still
// waiting.
class PagesTest : public ::testing::Test {
protected:
    // A derived fixture's list replaces this one whole, so it must repeat the arguments it still
    // wants, as PagesWithAnUpdate does with "--auto" and "--time-scale".
    explicit PagesTest(std::vector<std::string> init = {"--auto", "--time-scale", "50", "--model-bytes",
                                                        "2000000"})
        : mac(std::move(init)) {}

    void SetUp() override {
        // An application that already exists is reused and `app` stays empty; otherwise the
        // fixture owns the one it makes. Qt allows one at a time, and no widget can be made before
        // it.
        if (QApplication::instance() == nullptr) {
            // QApplication keeps referring to argc and argv for as long as it lives, so they are
            // static rather than locals of SetUp().
            static int argc = 1;
            static char name[] = "window_tests";
            static char* argv[] = {name, nullptr};
            app = std::make_unique<QApplication>(argc, argv);
        }
        // Has to come before a model is made, because everything the model reads or changes from
        // then on should belong to the simulated Mac.
        platform::useMac(mac.root());
        Engine::setFolder(std::nullopt);
        // Sizes are compared as text, such as "2.5 GB", so the separator is fixed instead of
        // following the locale of the machine running the tests.
        setDecimalSeparator(".");
        style::install();
    }
    // The order matters. The view goes first because its page was made with a reference to the
    // model. The model goes next, then settle() runs what is still queued and finishes pending
    // deletions, all while the simulated Mac is still in use. Only then is the path override
    // lifted.
    void TearDown() override {
        view.reset();
        model_.reset();
        settle();
        platform::useMac(std::nullopt);
    }

    // Replaces an earlier model and destroys it, so a page built on that one must be gone first.
    // Call this before show(), which dereferences model_. The new model shares the fixture's
    // executor, which is what lets settle() run its jobs.
    AppModel& make() {
        model_ = std::make_unique<AppModel>(executor);
        return *model_;
    }
    /// Runs the model's jobs and lets the views follow.
    void settle() {
        // Jobs go first, since their results are what the views must then react to.
        executor->drain();
        // Handling one event can post others, for example a rebuild that lays out new rows and
        // schedules the old ones for deletion, so the queue is worked through in several rounds.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            // deleteLater() waits for control to return to an event loop, which doesn't happen
            // inside a test body. Without this line replaced rows would linger and still be found
            // by name.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    /// Lets the event loop run for a while, as the user would wait.
    void wait(int milliseconds) {
        // Timers and animations run on real time here, which settle() alone would not give them.
        // Jobs the model queues meanwhile stay queued until the settle() at the end.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        settle();
    }
    /// The welcome sheet over a window of the main window's default size, which `view` holds.
    Sheet* welcome(AppModel& model) {
        // Assigning `view` destroys whatever page or window it held, so pointers into the earlier
        // one are invalid after this call.
        view = std::make_unique<QWidget>();
        view->resize(1000, 700);
        view->show();
        return makeWelcomeSheet(model, view.get());
    }
    // Makes the page without a parent and gives it to `view`, which deletes the previous page;
    // pointers taken from that one must not be used again. Events are processed so the page is
    // laid out, but the executor isn't drained, so a caller can check what the page shows while
    // loading before it calls settle().
    QWidget* show(const Page& page) {
        view.reset(makePage(page, *model_, nullptr));
        view->resize(880, 1000);
        view->show();
        QApplication::processEvents();
        return view.get();
    }
    /// Grabs the view, light and dark, to PNGs in the test's folder and checks them, once a page
    /// change has eased in.
    void screenshot(QWidget* widget, const std::string& name) {
        // Events are processed rather than the thread put to sleep, because animations advance on
        // timer events and would stand still otherwise.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 250) QApplication::processEvents(QEventLoop::AllEvents, 10);
        testing_support::savePictures(widget, folder.path(), name);
    }
    /// The confirmation sheet the page shows, answered with the button of the text.
    void answer(const QString& text) {
        // The assertions return from this helper, not from the test that called it. A failure is
        // recorded and the caller then carries on with its next line.
        ConfirmSheet* sheet = dialog();
        ASSERT_NE(sheet, nullptr);
        // The action button is compared first, then the cancel button. Any other text gives null
        // and fails with the text in the message, so a renamed button is reported instead of the
        // wrong one being pressed.
        QAbstractButton* choice = sheet->actionButton()->text() == text   ? sheet->actionButton()
                                  : sheet->cancelButton()->text() == text ? sheet->cancelButton()
                                                                          : nullptr;
        ASSERT_NE(choice, nullptr) << text.toStdString();
        choice->click();
        settle();
        // Either answer must close the sheet, and no second confirmation may follow it.
        EXPECT_EQ(dialog(), nullptr);
    }
    /// The confirmation on screen, if any.
    ConfirmSheet* dialog() const {
        // An answered sheet may remain a hidden child until it is deleted, so only a visible one
        // counts. Just the descendants of `view` are searched.
        for (auto* sheet : view->findChildren<ConfirmSheet*>())
            if (sheet->isVisible()) return sheet;
        return nullptr;
    }
    static const Tweak& tweak(const std::string& id) { return testing_support::tweak(id); }
    /// The web addresses the Mac was asked to open, in order.
    QStringList opened() const {
        QStringList addresses;
        // A missing log counts as an empty one: nothing has been opened yet. The log lies in this
        // test's own simulated Mac and grows during the test, so comparing the whole list also
        // shows that no other web address was opened.
        const auto log = platform::readFile(mac.root() / ".macsim" / "opened.log").value_or("");
        // "address " is 8 characters long, so mid(8) leaves the address from "https:" on. Lines of
        // the log that begin differently are skipped.
        for (const QString& line : QString::fromStdString(log).split('\n'))
            if (line.startsWith("address https:")) addresses << line.mid(8);
        return addresses;
    }

    // Members are destroyed in reverse order, so the application stands first in order to go last,
    // after every widget.
    std::unique_ptr<QApplication> app;
    testing_support::SimulatedMac mac;
    testing_support::TempFolder folder{"pages"};
    // Shared with each model that make() creates. The fixture keeps its own reference, so the
    // queue can still be drained once the model is gone.
    std::shared_ptr<DrivenExecutor> executor = std::make_shared<DrivenExecutor>();
    // Declared before `view`, so that the page is destroyed before the model it refers to.
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<QWidget> view;
};

// Fills in only the profile part and leaves the rest of the snapshot at its defaults. `on` is
// whether the profile is installed and `ai` whether it turns Apple Intelligence off, so (true,
// false, {}, {"analytics"}) is an installed profile that leaves Apple Intelligence alone. `kept`
// names the features left on.
Snapshot withProfile(bool on, bool ai, std::set<std::string> kept, std::set<std::string> tweaks = {}) {
    Snapshot snapshot;
    snapshot.profile.on = on;
    snapshot.profile.ai = ai;
    snapshot.profile.kept = std::move(kept);
    snapshot.profile.tweaks = std::move(tweaks);
    return snapshot;
}

} // namespace

TEST_F(PagesTest, SharedTablesAndLinks) {
    const auto& promises = Promises::all();
    ASSERT_EQ(promises.size(), 4u);
    EXPECT_EQ(promises[0].title, "You see every change first");
    EXPECT_EQ(promises[3].symbol, "wifi.slash");
    EXPECT_TRUE(promises[1].tint() == promises[0].tint());
    EXPECT_TRUE(promises[2].tint() == promises[3].tint());
    // With the two comparisons above this settles all four tints: the first two share the accent
    // colour and the last two share green.
    EXPECT_TRUE(promises[0].tint() == style::accent()) << "accent first, green last";
    EXPECT_TRUE(promises[3].tint() == style::green());
    EXPECT_NE(promises[0].id, promises[1].id);
    // Asks for the table a second time. If it were built anew with fresh ids on each call, the ids
    // would differ here.
    EXPECT_EQ(Promises::all()[0].id, promises[0].id) << "made once";

    for (const auto& feature : Catalog::features())
        EXPECT_EQ(FeatureBlurbs::text().count(feature.id), 1u) << feature.id;
    // The loop shows that no feature lacks a text. The count catches the opposite, a text for an
    // id that the catalog doesn't have.
    EXPECT_EQ(FeatureBlurbs::text().size(), 14u);
    EXPECT_EQ(FeatureBlurbs::text().count("no-such-feature"), 0u);

    // Three refusals: a local file, a script, and the repository's own address over plain http.
    // opened() lists https addresses only, so it is the return values that prove these were
    // refused.
    EXPECT_FALSE(links::open("file:///etc/passwd"));
    EXPECT_FALSE(links::open("javascript:alert(1)"));
    EXPECT_FALSE(links::open("http://github.com/hushmark/hushmark"));
    EXPECT_TRUE(links::open(links::repository()));
    EXPECT_EQ(opened(), QStringList{"https://github.com/hushmark/hushmark"});
}

// Follows one button through both ways of closing its popover: hiding the popover itself and
// clicking the button again. shown() has to be right after each.
TEST_F(PagesTest, InfoButtonOpensAndClosesItsPopover) {
    InfoButton info("Configuration profile", "A long explanation that wraps onto as many lines as it needs.");
    info.show();
    EXPECT_EQ(info.toolTip(), "Configuration profile");
    EXPECT_EQ(info.accessibleName(), "About Configuration profile");
    EXPECT_FALSE(info.shown());
    info.click();
    QApplication::processEvents();
    ASSERT_TRUE(info.shown());
    EXPECT_EQ(info.popover()->width(), 300);
    EXPECT_TRUE(shows(info.popover(), "Configuration profile"));
    // The popover is hidden without the button being told, so shown() must reflect the popover's
    // real state. If the button still took it for open, the next click would close it instead of
    // opening it again.
    info.popover()->hide(); // a click outside
    EXPECT_FALSE(info.shown());
    info.click();
    EXPECT_TRUE(info.shown());
    info.click();
    EXPECT_FALSE(info.shown());
}

// Wrapping labels measure their lines from one shaping of the text; each height must still be what
// QLabel itself gives, or a line would be cut off or a row would jump.
TEST_F(PagesTest, TextLabelsMeasureAsQLabelDoes) {
    // The defaults are those of a fresh QLabel: no margins, no minimum width and no effective
    // maximum. A case names only what it changes.
    struct Case {
        QString text;
        QFont font;
        int margin = 0;
        QMargins around = {};
        int minimumWidth = 0;
        int maximumWidth = QWIDGETSIZE_MAX;
    };
    const QString sentence = QStringLiteral(
        "Nothing happens until you review the list and click Apply. Deleted models download again.");
    QString paragraph;
    // Every repetition ends in a space, so the long text also ends in one, a spot where line
    // measurements easily differ.
    for (int i = 0; i < 6; ++i) paragraph += sentence + QLatin1Char(' ');
    QFont bold = style::headline();
    bold.setWeight(QFont::Bold);
    // The texts cover a single word, one and many lines, a maximum width, both kinds of margin,
    // ampersands with a forced line break, a word wider than its column, outer spaces with
    // accented letters, and no text at all.
    const std::vector<Case> cases{
        {QStringLiteral("Apply"), style::body()},
        {sentence, style::body()},
        {paragraph, style::body()},
        {paragraph, style::callout(), 0, {}, 0, 300},
        {sentence, style::caption(), 3},
        {sentence, style::callout(), 0, {4, 2, 6, 1}},
        {QStringLiteral("Privacy & Security\nFiles && Folders, done"), style::body()},
        {QStringLiteral("Unbreakable-word-that-runs-far-past-any-column-it-is-given and more"),
         bold,
         0,
         {},
         90},
        {QStringLiteral("  Spaces around, caf\u00e9, na\u00efve, 7.0 GB  "), style::title()},
        {QString(), style::body()},
    };
    for (const Case& test : cases) {
        // Ten cases, wrapping or not, with three alignments and five widths each, give 300
        // compared heights.
        for (const bool wraps : {true, false}) {
            SCOPED_TRACE(test.text.toStdString() + (wraps ? " (wrapping)" : " (one line)"));
            QLabel reference(test.text);
            std::unique_ptr<QLabel> label(
                wraps ? wrappingLabel(test.text, test.font, style::secondary(), nullptr)
                      : plainLabel(test.text, test.font, style::secondary(), nullptr));
            reference.setFont(test.font);
            // QLabel otherwise guesses from the text whether it is rich text, which is measured by
            // other rules. The reference must be set up exactly like the label under test, or a
            // difference would say nothing.
            reference.setTextFormat(Qt::PlainText);
            reference.setWordWrap(wraps);
            for (QLabel* both : {&reference, label.get()}) {
                both->setMargin(test.margin);
                both->setContentsMargins(test.around);
                both->setMinimumWidth(test.minimumWidth);
                both->setMaximumWidth(test.maximumWidth);
            }
            // The label's own alignment is read once, when this list is built, before the loop
            // starts to overwrite it. The reference receives it too, so the first round compares
            // the label as its maker left it.
            for (const Qt::Alignment alignment : {label->alignment(), Qt::AlignRight | Qt::AlignVCenter,
                                                  Qt::AlignHCenter | Qt::AlignBottom}) {
                for (QLabel* both : {&reference, label.get()}) both->setAlignment(alignment);
                EXPECT_EQ(label->sizeHint(), reference.sizeHint()) << alignment;
                EXPECT_EQ(label->minimumSizeHint(), reference.minimumSizeHint()) << alignment;
                // The widths run from 1, narrower than any letter, to 1000, where the short texts
                // fit on one line.
                for (const int width : {1, 37, 120, 260, 1000})
                    EXPECT_EQ(label->heightForWidth(width), reference.heightForWidth(width))
                        << "at " << width;
            }
        }
    }
    // Labels QLabel measures another way are left to it: with the keyboard's focus, with keyboard
    // links, or with alternative texts.
    const std::vector<std::pair<const char*, std::function<void(QLabel&)>>> others{
        {"focus", [](QLabel& label) { label.setFocusPolicy(Qt::StrongFocus); }},
        {"links", [](QLabel& label) { label.setTextInteractionFlags(Qt::LinksAccessibleByKeyboard); }},
        {"alternatives",
         [](QLabel& label) { label.setText(label.text() + QChar(0x9c) + QStringLiteral("Short")); }},
    };
    for (const auto& [name, change] : others) {
        SCOPED_TRACE(name);
        QLabel reference(sentence);
        std::unique_ptr<QLabel> label(wrappingLabel(sentence, style::body(), style::secondary(), nullptr));
        reference.setFont(style::body());
        reference.setTextFormat(Qt::PlainText);
        reference.setWordWrap(true);
        // The alignment is copied from the label because its maker may choose one that differs
        // from QLabel's default.
        reference.setAlignment(label->alignment());
        change(reference);
        change(*label);
        EXPECT_EQ(label->sizeHint(), reference.sizeHint());
        EXPECT_EQ(label->minimumSizeHint(), reference.minimumSizeHint());
        EXPECT_EQ(label->heightForWidth(120), reference.heightForWidth(120));
    }
}

TEST_F(PagesTest, ThePopoverFitsItsTextAndStaysOnScreen) {
    const std::string text =
        "macOS only lets these settings stay locked through a configuration profile, the same thing schools "
        "and companies use to manage Macs. Hushmark shows you what's in it, and you install it yourself in "
        "System Settings. Remove it there any time, or with Undo.";
    // The available area leaves out what the system reserves, such as the menu bar and the Dock,
    // so it is the area the popover has to stay within.
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    // A window at the screen's bottom right corner, the button at its trailing edge.
    QWidget host;
    // QRect::right() is the last column inside the rectangle. On a screen from 0 to 1439 the host
    // starts at 1239 and ends at 1438. It is 200 wide and the popover 300, so a popover lined up
    // with the button has to move left to fit.
    host.setGeometry(screen.right() - 200, screen.bottom() - 60, 200, 60);
    auto* info = new InfoButton("Configuration profile", text, &host);
    info->move(200 - info->sizeHint().width(), 30);
    host.show();
    // The host must be shown and placed before the click, since the popover's position depends on
    // where the button is on the screen.
    QApplication::processEvents();
    info->click();
    QApplication::processEvents();
    ASSERT_TRUE(info->shown());
    const QRect placed = info->popover()->frameGeometry();
    EXPECT_TRUE(screen.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    EXPECT_EQ(info->popover()->width(), 300);
    // A label that got less height than its text needs at its actual width would have its last
    // lines cut off.
    for (auto* label : info->popover()->findChildren<QLabel*>())
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    EXPECT_LT(placed.bottom(), info->mapToGlobal(QPoint(0, 0)).y()) << "above the button: no room below";
    screenshot(info->popover(), "popover");
}

TEST_F(PagesTest, StatusHeroSubtitleFollowsTheProfileAndTheModelSizes) {
    auto& model = make();
    // Empties the queue, so that no result of a load still waiting can replace the values set in
    // the loop.
    settle();
    struct Case {
        Snapshot snapshot;
        std::map<std::string, std::int64_t> bytes;
        std::string subtitle;
    };
    // The rows also fix which fact wins. With the profile turning Apple Intelligence off, models
    // left on disk are mentioned before the kept features, as the fourth row shows. An installed
    // profile that leaves Apple Intelligence alone reads as on: 2,000,000,000 and 500,000,000
    // bytes add up to "2.5 GB".
    const std::vector<Case> cases{
        {withProfile(true, true, {}), {}, "Its models are gone and macOS won't download them again."},
        {withProfile(true, true, {"siri"}),
         {},
         "1 feature is kept on. Everything else is off and its models are gone."},
        {withProfile(true, true, {"siri", "mail", "genmoji"}),
         {},
         "3 features are kept on. Everything else is off and its models are gone."},
        {withProfile(true, true, {"siri"}),
         {{"a", 2'500'000'000}},
         "2.5 GB of models are still on disk. macOS won't download more."},
        {withProfile(false, false, {}),
         {},
         "Its features are on. Hushmark can turn off the ones you don't use."},
        {withProfile(true, false, {}, {"analytics"}),
         {{"a", 2'000'000'000}, {"b", 500'000'000}},
         "Its models take 2.5 GB on this Mac, whether you use them or not."},
    };
    for (const auto& test : cases) {
        model.setSnapshot(test.snapshot);
        model.setModelBytes(test.bytes);
        EXPECT_EQ(StatusHero::subtitle(model), test.subtitle);
    }
    // There is no settle() after the reload, so its answer is still outstanding and the sizes
    // known before must no longer be shown.
    model.reload(false);
    EXPECT_EQ(StatusHero::subtitle(model), "Checking how much space its models take\u2026");
}

// Walks the overview through its stages on one page object. The view built by show() isn't swapped
// when model.page() changes, so the test can go on reading the overview after a click has sent the
// model elsewhere.
TEST_F(PagesTest, OverviewWithMoreToolsHiddenThenShown) {
    auto& model = make();
    auto* page = show(Page::overview());
    // Checked before settle(), while the sizes are still unknown.
    EXPECT_EQ(named<QLabel>(page, "heroSubtitle")->text(), "Checking how much space its models take\u2026");
    settle();
    EXPECT_EQ(named<QLabel>(page, "heroTitle")->text(), "Apple Intelligence is on");
    EXPECT_EQ(named<QLabel>(page, "heroSubtitle")->text(),
              "Its models take 10 MB on this Mac, whether you use them or not.");
    EXPECT_NE(named(page, "sizeBar"), nullptr);
    EXPECT_NE(named(page, "moreTools"), nullptr);
    EXPECT_EQ(named(page, "updateNotice"), nullptr);
    EXPECT_NE(named(page, "safetyCard"), nullptr);
    EXPECT_TRUE(shows(page, "You'll see every change first."));
    screenshot(page, "overview-first");

    button(page, "Read the code on GitHub")->click();
    EXPECT_EQ(opened(), QStringList{"https://github.com/hushmark/hushmark"});
    // The sheet's page is moved away from the first one beforehand, so that the 0 expected below
    // can only come from the click.
    model.setWelcomePage(2);
    button(page, "How Hushmark works")->click();
    EXPECT_TRUE(model.showingWelcome());
    EXPECT_EQ(model.welcomePage(), 0);

    // A kept feature is set first to show that this button turns everything off and drops earlier
    // choices.
    model.setAIKept({"siri"});
    button(page, "Turn Off Apple Intelligence\u2026")->click();
    EXPECT_TRUE(model.aiOff());
    EXPECT_TRUE(model.aiKept().empty());
    EXPECT_TRUE(model.reviewing());
    // Closed again, or the check after the preset's button further down would pass without that
    // button doing anything.
    model.setReviewing(false);

    button(page, "Show More Tools")->click();
    settle();
    EXPECT_TRUE(model.showMoreTools());
    EXPECT_EQ(named(page, "moreTools"), nullptr);
    auto* settings = named<StatTile>(page, "tile:Settings changed");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(named<QLabel>(settings, "tileValue")->text(),
              QString::fromStdString("0 of " + std::to_string(model.availableCount())));
    EXPECT_EQ(named<QLabel>(settings, "tileLink")->text(), "Browse settings");
    // This choice is also used later on: it must still be wanted after the privacy preset has been
    // added.
    model.toggle(tweak("path-bar"), true);
    settings->click();
    EXPECT_EQ(model.page(), Page::of(TweakGroup::finder));
    auto* space = named<StatTile>(page, "tile:Space you can get back");
    EXPECT_EQ(named<QLabel>(space, "tileValue")->text(), "Not checked");
    EXPECT_EQ(named<QLabel>(space, "tileLink")->text(), "Check now");
    space->click();
    EXPECT_EQ(model.page(), Page::storagePage());
    // The click both moves to the storage page and starts the scan, which stays pending until the
    // next settle().
    EXPECT_TRUE(model.scanning());
    settle();
    std::int64_t found = 0;
    for (const auto& item : model.storage()) found += item.bytes;
    // The tile is looked up again rather than reusing `space`, since the page may have replaced
    // its tiles when the scan's result came in.
    EXPECT_EQ(named<QLabel>(named(page, "tile:Space you can get back"), "tileValue")->text().toStdString(),
              localizedSize(found));
    EXPECT_EQ(named<QLabel>(named(page, "tile:Space you can get back"), "tileLink")->text(),
              "Old installers and caches");
    EXPECT_EQ(
        named<QLabel>(named(page, "tile:Apps running in the background"), "tileValue")->text().toStdString(),
        model.background().empty() ? "None" : std::to_string(model.background().size()));

    ASSERT_NE(named(page, "preset:recommended"), nullptr);
    // Taken from the catalog, so the test keeps working when settings join or leave the preset.
    const auto presetCount = std::to_string(Tweaks::preset(Preset::privacy).size());
    EXPECT_TRUE(shows(named(page, "preset:privacy"),
                      QString::fromStdString(presetCount + " settings and Apple Intelligence off")));
    // The hero's button above left this on. It is switched off so that the preset has to turn it
    // on itself.
    model.setAIOff(false);
    button(named(page, "preset:privacy"), "Review\u2026")->click();
    EXPECT_TRUE(model.aiOff());
    EXPECT_TRUE(model.reviewing());
    EXPECT_EQ(model.wanted().count("game-center"), 1u);
    EXPECT_EQ(model.wanted().count("path-bar"), 1u) << "a preset adds to what is wanted";
    settle();
    screenshot(page, "overview-tools");
}

TEST_F(PagesTest, OverviewOnceAppleIntelligenceIsOffWithModelsLeft) {
    auto& model = make();
    settle();
    // Only the snapshot is replaced. The model sizes from the load stay, and together they make
    // the state with the profile in place and models still on disk.
    model.setSnapshot(withProfile(true, true, {}));
    auto* page = show(Page::overview());
    EXPECT_EQ(named<QLabel>(page, "heroTitle")->text(), "Apple Intelligence is off");
    EXPECT_EQ(named(page, "sizeBar"), nullptr);
    auto* remove = button(page, "Delete the Leftover Models\u2026");
    ASSERT_NE(remove, nullptr);
    // findChildren() lists siblings in the order they were added, so a lower index means the
    // delete button comes before the other one.
    auto buttons = page->findChildren<QPushButton*>();
    EXPECT_LT(buttons.indexOf(static_cast<QPushButton*>(remove)),
              buttons.indexOf(static_cast<QPushButton*>(button(page, "Change What's Kept On"))));
    button(page, "Change What's Kept On")->click();
    EXPECT_EQ(model.page(), Page::intelligence());
    remove->click();
    ASSERT_TRUE(model.run());
    // The run is checked before its job gets to execute. std::get throws if the run is in any
    // other state than Working.
    EXPECT_EQ(std::get<run::Working>(*model.run()).text, "Deleting Apple Intelligence models");
    settle();
    EXPECT_TRUE(std::holds_alternative<run::Finished>(*model.run()));
}

class PagesWithAnUpdate : public PagesTest {
protected:
    PagesWithAnUpdate() : PagesTest({"--auto", "--time-scale", "50", "--updates", "macos"}) {}
};

TEST_F(PagesWithAnUpdate, TheHeldBackUpdateNoticeFollowsTheModel) {
    auto& model = make();
    settle();
    auto* page = show(Page::overview());
    EXPECT_EQ(named(page, "updateNotice"), nullptr) << "nothing is blocked yet";
    // Blocking is what makes the update notice relevant: the notice appears only after the choice
    // is applied, and goes away again with the undo at the end.
    model.setAIOff(true);
    model.apply();
    settle();
    ASSERT_TRUE(model.slowedUpdate());
    auto* notice = named(page, "updateNotice");
    ASSERT_NE(notice, nullptr);
    // The update's name is taken from the model, so the test doesn't depend on which one the
    // simulated Mac offers.
    EXPECT_TRUE(
        shows(notice, QString::fromStdString(*model.slowedUpdate() + " may look stuck while it downloads")));
    button(notice, "Read more on GitHub")->click();
    EXPECT_EQ(opened(), QStringList{QString::fromStdString(links::heldBackUpdate())});
    EXPECT_EQ(named<QLabel>(page, "heroTitle")->text(), "Apple Intelligence is off");
    EXPECT_EQ(named<QLabel>(page, "heroSubtitle")->text(),
              "Its models are gone and macOS won't download them again.");
    screenshot(page, "overview-off");
    model.undoEverything();
    settle();
    EXPECT_FALSE(model.slowedUpdate());
    EXPECT_EQ(named(page, "updateNotice"), nullptr);
}

TEST_F(PagesTest, IntelligencePageKeepsFeaturesOnlyWhileTurningOff) {
    auto& model = make();
    auto* page = show(Page::intelligence());
    // No job has run yet, so the page can only say that it is asking.
    EXPECT_TRUE(shows(page, "Asking Apple's asset service\u2026"));
    EXPECT_TRUE(shows(page, "\u00b7 Checking\u2026"));
    settle();
    EXPECT_FALSE(shows(page, "Asking Apple's asset service\u2026"));
    EXPECT_TRUE(shows(page, "\u00b7 On"));
    EXPECT_EQ(named<QLabel>(page, "modelTotal")->text(), "10 MB");
    EXPECT_EQ(button(page, "Delete Models"), nullptr) << "no profile turns Apple Intelligence off";
    EXPECT_TRUE(shows(page, "Lets Siri and Writing Tools hand requests to ChatGPT."));

    // The switches for kept features work only while Apple Intelligence is being turned off, which
    // isn't chosen yet at this point.
    auto* siri = named<QCheckBox>(page, "keep:siri");
    ASSERT_NE(siri, nullptr);
    EXPECT_FALSE(siri->isEnabled());
    // Every switch-style row has the window's switch, named for its setting; disabled rows are dimmed.
    for (auto* toggle : page->findChildren<QCheckBox*>()) {
        EXPECT_NE(qobject_cast<Switch*>(toggle), nullptr) << toggle->objectName().toStdString();
        EXPECT_FALSE(toggle->accessibleName().isEmpty());
    }
    EXPECT_EQ(siri->accessibleName().toStdString(), L(Catalog::features().front().title));
    const auto* siriTitle = named(page, "keep:siri")->parentWidget()->findChild<QLabel*>();
    ASSERT_NE(siriTitle, nullptr);
    EXPECT_FALSE(siriTitle->isEnabled()) << "the row reads as unavailable";
    // The dimming is in the palette: the text colour for the disabled state must be more
    // transparent than the one for the active state.
    EXPECT_LT(siriTitle->palette().color(QPalette::Disabled, QPalette::WindowText).alphaF(),
              siriTitle->palette().color(QPalette::Active, QPalette::WindowText).alphaF());
    auto* scroll = static_cast<QScrollArea*>(page)->verticalScrollBar();
    // The page must be long enough to scroll by more than 100, or setValue() would be clamped and
    // the later comparison with 100 would fail for the wrong reason.
    ASSERT_GT(scroll->maximum(), 100);
    scroll->setValue(100);
    EXPECT_EQ(named(page, "keepHint"), nullptr);
    named<QCheckBox>(page, "aiOff")->click();
    settle();
    EXPECT_TRUE(model.aiOff());
    EXPECT_NE(named(page, "keepHint"), nullptr);
    // Looked up again because the change made the page rebuild its rows, so the earlier pointer
    // must not be used. `scroll` stays usable, as it belongs to the page's own scroll area and not
    // to its content.
    siri = named<QCheckBox>(page, "keep:siri");
    ASSERT_TRUE(siri->isEnabled());
    EXPECT_TRUE(named(page, "keep:siri")->parentWidget()->findChild<QLabel*>()->isEnabled());
    siri->click();
    EXPECT_EQ(model.aiKept(), std::set<std::string>{"siri"});
    settle();
    EXPECT_EQ(scroll->value(), 100) << "a rebuilt page keeps its place";
    named<QCheckBox>(page, "aiOff")->click();
    settle();
    EXPECT_FALSE(model.aiOff());
    EXPECT_EQ(model.aiKept(), std::set<std::string>{"siri"}) << "turning it back on keeps the kept features";
    EXPECT_TRUE(named<QCheckBox>(page, "keep:siri")->isChecked());
    EXPECT_FALSE(named<QCheckBox>(page, "keep:siri")->isEnabled());

    model.setSnapshot(withProfile(true, true, {}));
    // A known size of zero is not the same as an unknown one: the total reads "0 MB", but there is
    // nothing to delete and so no button.
    model.setModelBytes({{"com.apple.modelcatalog", 0}});
    settle();
    EXPECT_EQ(button(page, "Delete Models"), nullptr) << "nothing left on disk";
    EXPECT_EQ(named<QLabel>(page, "modelTotal")->text(), "0 MB");
    model.setModelBytes({{"com.apple.modelcatalog", 3'000'000}});
    settle();
    ASSERT_NE(button(page, "Delete Models"), nullptr);
    screenshot(page, "intelligence");
    button(page, "Delete Models")->click();
    // The click has started a run whose job is left waiting here. TearDown() drains the queue once
    // the model is gone.
    EXPECT_TRUE(model.run());
}

class PagesWithoutAssets : public PagesTest {
protected:
    PagesWithoutAssets() : PagesTest({"--no-asset-framework"}) {}
};

TEST_F(PagesWithoutAssets, IntelligencePageSaysTheSizesAreUnknown) {
    make();
    auto* page = show(Page::intelligence());
    settle();
    EXPECT_TRUE(shows(page, "Apple's asset service didn't answer, so the sizes are unknown."));
    // An unknown size has no total label at all, rather than a "0 MB" that would claim the models
    // were gone.
    EXPECT_EQ(named(page, "modelTotal"), nullptr);
    EXPECT_FALSE(shows(page, "\u00b7 Checking\u2026"));
}

TEST_F(PagesTest, TweakRowsShowTheirPendingChoice) {
    // Applied before the model exists, so that its first load already finds this tweak switched
    // on. The empty result means there were no problems.
    ASSERT_TRUE(Engine::runLocal(heldJournal(), Plan{{tweak("path-bar")}, {}, std::nullopt, {}}).empty());
    auto& model = make();
    settle();
    auto* page = show(Page::of(TweakGroup::finder));
    EXPECT_EQ(named(page, "groupFooter"), nullptr) << "no Finder tweak is held by the profile";
    EXPECT_TRUE(shows(page, "Show what Finder hides and stop the clutter it leaves behind."));
    // Turns a missing badge into an empty text, which lets both cases be compared in the same way.
    // The row itself must exist.
    auto badge = [&](const std::string& id) {
        auto* label = named<QLabel>(named(page, "row:" + id), "badge");
        return label ? label->text().toStdString() : "";
    };
    named<QCheckBox>(page, "tweak:hidden-files")->click();
    settle();
    EXPECT_EQ(model.wanted().count("hidden-files"), 1u);
    EXPECT_EQ(badge("hidden-files"), "Applies on review");
    // Clicked a second time, the choice matches the Mac's state again, so there is nothing pending
    // and no badge.
    named<QCheckBox>(page, "tweak:hidden-files")->click();
    settle();
    EXPECT_EQ(badge("hidden-files"), "");
    EXPECT_TRUE(named<QCheckBox>(page, "tweak:path-bar")->isChecked());
    named<QCheckBox>(page, "tweak:path-bar")->click();
    settle();
    EXPECT_EQ(badge("path-bar"), "Undoes on review");
    static_cast<TweakGroupView*>(page)->selectRecommended();
    settle();
    EXPECT_EQ(badge("path-bar"), "") << "recommended and applied: back on";
    // Switching everything off means different things for each row: "path-bar" is applied and
    // would be undone, while "hidden-files" was never applied and has nothing to undo.
    static_cast<TweakGroupView*>(page)->deselectAll();
    settle();
    EXPECT_EQ(badge("path-bar"), "Undoes on review");
    EXPECT_EQ(badge("hidden-files"), "");
    static_cast<TweakGroupView*>(page)->selectAll();
    settle();
    for (const auto& row : static_cast<TweakGroupView*>(page)->tweaks())
        EXPECT_EQ(model.wanted().count(row.id), 1u) << row.id;
    screenshot(page, "group-finder");

    page = show(Page::of(TweakGroup::privacy));
    ASSERT_NE(named(page, "groupFooter"), nullptr);
    // A row must show a lock exactly when its tweak is held by the profile. Equal totals of zero
    // would prove nothing, so at least one held tweak is required too.
    int locks = 0, held = 0;
    for (const auto& row : static_cast<TweakGroupView*>(page)->tweaks()) {
        held += row.inProfile();
        locks += named(named(page, "row:" + row.id), "symbol:lock.fill") != nullptr;
    }
    EXPECT_GT(held, 0);
    EXPECT_EQ(locks, held);
    screenshot(page, "group-privacy");
}

TEST_F(PagesTest, PartlyAppliedTweaksAndSelectRecommended) {
    auto& model = make();
    settle();
    // Sets two states that are neither simply on nor off: one tweak applied in part, and one held
    // by another profile.
    model.setStates({{"smart-punctuation", TweakState::partial}, {"autocorrect", TweakState::managed}});
    auto* page = show(Page::of(TweakGroup::typing));
    auto* group = static_cast<TweakGroupView*>(page);
    auto row = [&](const std::string& id) { return named(page, "row:" + id); };
    EXPECT_FALSE(named<QCheckBox>(page, "tweak:smart-punctuation")->isChecked());
    EXPECT_EQ(named<QLabel>(row("smart-punctuation"), "note")->text(),
              "Partly applied. It stays as it is unless you switch it.");
    EXPECT_EQ(named<QLabel>(row("smart-punctuation"), "badge"), nullptr);
    EXPECT_FALSE(named<QCheckBox>(page, "tweak:autocorrect")->isEnabled());
    EXPECT_EQ(named<QLabel>(row("autocorrect"), "note")->text(), "Managed by another profile on this Mac.");

    named<QCheckBox>(page, "tweak:smart-punctuation")->click();
    settle();
    EXPECT_EQ(named<QLabel>(row("smart-punctuation"), "badge")->text(), "Applies on review");
    // A second click doesn't return to the untouched state. The switch is off again, but now by
    // the user's choice, so the parts that are applied would be undone.
    named<QCheckBox>(page, "tweak:smart-punctuation")->click();
    settle();
    EXPECT_EQ(named<QLabel>(row("smart-punctuation"), "badge")->text(), "Undoes on review") << "touched now";
    // This clears the explicit choice as well, which takes the tweak back to "stays as it is"
    // without a badge.
    group->selectRecommended();
    settle();
    EXPECT_EQ(named<QLabel>(row("smart-punctuation"), "badge"), nullptr);
    EXPECT_EQ(model.touched().count("smart-punctuation"), 0u);
    group->selectAll();
    settle();
    EXPECT_TRUE(named<QCheckBox>(page, "tweak:autocorrect")->isChecked())
        << "a managed tweak is switched on too";
    EXPECT_EQ(named<QLabel>(row("autocorrect"), "badge"), nullptr)
        << "Apply leaves what another profile holds";
}

class PagesOnAnOlderMac : public PagesTest {
protected:
    PagesOnAnOlderMac() : PagesTest({"--version", "14.6"}) {}
};

TEST_F(PagesOnAnOlderMac, SelectAllSkipsTweaksNewerThanTheMac) {
    auto& model = make();
    settle();
    auto* page = show(Page::of(TweakGroup::windows));
    EXPECT_EQ(named<QLabel>(named(page, "row:tile-margins"), "note")->text(), "Needs macOS 15.0 or newer.");
    EXPECT_FALSE(named<QCheckBox>(page, "tweak:tile-margins")->isEnabled());
    static_cast<TweakGroupView*>(page)->selectAll();
    // The tweak that needs macOS 15.0 stays out on this 14.6 Mac. The next line guards against a
    // selectAll() that did nothing at all.
    EXPECT_EQ(model.wanted().count("tile-margins"), 0u);
    EXPECT_EQ(model.wanted().count("dock-recents"), 1u);
}

class PagesWithItems : public PagesTest {
protected:
    // With no models on this Mac, the welcome sheet's details can be tested for a total of zero.
    PagesWithItems() : PagesTest({"--background", "--storage", "--models", "none"}) {}
};

TEST_F(PagesWithItems, ControlCharactersFromTheMacAreShownVisibly) {
    // The escapes \x1b and \x07 end at "[" and ".", which are not hexadecimal digits. The file is
    // written as a binary property list because XML has no way to hold these control characters.
    const auto job = platform::Plist(
        platform::Plist::Dictionary{{"Label", "com.example.esc\x1b[31mred"},
                                    {"Program", "/Applications/Bell\x07.app/Contents/MacOS/bell"}});
    ASSERT_EQ(platform::writeFileAtomically(mac.root() / "Library/LaunchAgents/esc.plist",
                                            *job.serialize(platform::Plist::Format::binary)),
              "");
    make();
    auto* page = show(Page::backgroundItems());
    settle();
    const QStringList shown = texts(page);
    // The doubled backslash stands for a visible one: the page must show the four characters \x1b
    // in place of the control character itself.
    EXPECT_TRUE(shown.contains("com.example.esc\\x1b[31mred")) << shown.join("|").toStdString();
    EXPECT_TRUE(shown.contains("/Applications/Bell\\x07.app/Contents/MacOS/bell"));
    EXPECT_TRUE(shown.contains("Bell\\x07"));
    // Goes through every text on the page, so a control character that slipped in anywhere would
    // be found, line breaks included.
    for (const auto& text : shown)
        for (const QChar c : text) EXPECT_FALSE(c.category() == QChar::Other_Control) << text.toStdString();
}

// A property list the list couldn't read is named on the page, not left out without a word.
TEST_F(PagesWithItems, WhatTheBackgroundListCouldNotReadIsShown) {
    // The list is cut off after its opening tags. The message must name the path as the Mac has
    // it, starting at /Library, without the folder the simulated Mac lives in.
    ASSERT_EQ(
        platform::writeFileAtomically(mac.root() / "Library/LaunchAgents/broken.plist", "<plist><dict>"), "");
    make();
    auto* page = show(Page::backgroundItems());
    settle();
    const auto* note = named(page, "unreadable");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(shows(note, "/Library/LaunchAgents/broken.plist can't be read (it isn't a property list)"));
}

TEST_F(PagesWithItems, BackgroundItemsSwitchAndLeftoversGoToTheTrash) {
    auto& model = make();
    auto* page = show(Page::backgroundItems());
    EXPECT_TRUE(shows(page, "No background items from other apps.")) << "before the first load";
    settle();
    EXPECT_FALSE(shows(page, "No background items from other apps."));
    // These point into the model's list, so they hold only as long as nothing loads it again.
    // Copies are taken below before the first switch is clicked.
    const BackgroundItem* gone = nullptr;
    const BackgroundItem* sync = nullptr;
    for (const auto& item : model.background()) {
        auto* row = named(page, "row:" + item.id());
        ASSERT_NE(row, nullptr) << item.id();
        EXPECT_EQ(named(row, "allUsers") != nullptr, item.system) << item.id();
        EXPECT_EQ(named(row, "trash:" + item.id()) != nullptr, item.isLeftover()) << item.id();
        EXPECT_EQ(named(row, "leftoverNote") != nullptr, item.isLeftover()) << item.id();
        // A leftover gets its own note instead of a warning, so a row never carries both.
        EXPECT_EQ(named(row, "warningNote") != nullptr, !item.isLeftover() && item.warning().has_value());
        if (item.label == "com.example.gone") gone = &item;
        if (item.label == "com.example.sync") sync = &item;
    }
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(sync, nullptr);
    // The switches stand in one column, on leftover rows with their trash button too.
    std::set<int> columns;
    for (const auto& item : model.background()) {
        auto* toggle = named<QCheckBox>(page, "item:" + item.id());
        EXPECT_NE(qobject_cast<Switch*>(toggle), nullptr);
        // Translated to the page's coordinates, because each position is otherwise relative to its
        // own row. A set with a single value means that all of them line up.
        columns.insert(toggle->mapTo(page, QPoint()).x());
    }
    EXPECT_EQ(columns.size(), 1u);
    EXPECT_TRUE(shows(
        named(page, "row:" + sync->id()),
        QString::fromStdString("Not an updater. Turning it off can stop " + sync->owner() + " working.")));
    screenshot(page, "background");

    const BackgroundItem item = *sync;
    const BackgroundItem leftover = *gone; // the list is replaced by every load
    // A switch makes its own row again and keeps the others as they are.
    std::map<std::string, QPointer<QWidget>> rows;
    for (const auto& each : model.background()) rows[each.id()] = named(page, "row:" + each.id());
    auto* toggle = named<QCheckBox>(page, "item:" + item.id());
    ASSERT_TRUE(toggle->isChecked());
    toggle->click();
    // Only events are processed, so the job is still waiting: this is the moment when the model is
    // busy, the row is locked and the switch hasn't moved yet.
    QApplication::processEvents();
    EXPECT_TRUE(model.backgroundBusy());
    EXPECT_FALSE(named(page, "row:" + item.id())->isEnabled());
    EXPECT_TRUE(named<QCheckBox>(page, "item:" + item.id())->isChecked()) << "shows what launchd said";
    EXPECT_TRUE(named(page, "reload")->isEnabled());
    settle();
    EXPECT_TRUE(named(page, "row:" + item.id())->isEnabled());
    EXPECT_FALSE(named<QCheckBox>(page, "item:" + item.id())->isChecked());
    EXPECT_EQ(model.backgroundOff().count(item.id()), 1u);
    EXPECT_FALSE(model.run()) << "no problems, no sheet";
    // The clicked row must be a new widget and all others the same as before, so that a single
    // switch doesn't rebuild the whole list.
    for (const auto& [id, row] : rows)
        if (id == item.id())
            EXPECT_NE(named(page, "row:" + id), row.data());
        else
            EXPECT_EQ(named(page, "row:" + id), row.data()) << id;

    static_cast<QAbstractButton*>(named(page, "trash:" + leftover.id()))->click();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->title()->text(), "Move this leftover background item to the Trash?");
    EXPECT_EQ(
        dialog()->message()->text().toStdString(),
        "com.example.gone runs something that is no longer on this Mac. It goes to the Trash, so you can "
        "drag it back to restore it. Items marked All users ask for your password.");
    answer("Cancel");
    EXPECT_FALSE(model.backgroundBusy());
    static_cast<QAbstractButton*>(named(page, "trash:" + leftover.id()))->click();
    answer("Move to Trash");
    EXPECT_EQ(named(page, "row:" + leftover.id()), nullptr);
    for (const auto& left : model.background()) EXPECT_NE(left.id(), leftover.id());
}

TEST_F(PagesWithItems, StorageIsScannedChosenAndCleaned) {
    auto& model = make();
    settle();
    auto* page = show(Page::storagePage());
    EXPECT_TRUE(shows(page, "Find space you can get back"));
    // The description takes the row up to the button, so it wraps only when that is full.
    const QLabel* description = nullptr;
    for (auto* label : page->findChildren<QLabel*>())
        if (label->text().startsWith("Looks for old installers")) description = label;
    ASSERT_NE(description, nullptr);
    EXPECT_GT(description->width(), page->width() / 2);
    static_cast<QAbstractButton*>(named(page, "scan"))->click();
    // Lets the page react to the click while the scan's job is still waiting, which is the only
    // time the progress is shown.
    QApplication::processEvents();
    EXPECT_EQ(named(page, "scan"), nullptr);
    EXPECT_NE(named(page, "progress"), nullptr);
    settle();
    ASSERT_FALSE(model.storage().empty());
    for (const auto& item : model.storage()) {
        auto* tick = named<QCheckBox>(page, "storage:" + item.id);
        ASSERT_NE(tick, nullptr) << item.id;
        EXPECT_EQ(tick->isChecked(), model.storageChosen().count(item.id) != 0);
        const auto* amount = named<QLabel>(named(page, "row:" + item.id), "amount");
        // Snapshots are shown as a count, with a singular form for one, while the other kinds show
        // their size.
        if (item.kind == StorageItem::Kind::snapshots)
            EXPECT_EQ(amount->text().toStdString(),
                      item.count == 1 ? "1 snapshot" : std::to_string(item.count) + " snapshots");
        else
            EXPECT_EQ(amount->text().toStdString(), localizedSize(item.bytes));
    }
    ASSERT_EQ(model.storageChosen().count("simulators"), 1u);
    EXPECT_EQ(named<QLabel>(page, "summary")->text().toStdString(),
              "Selected: " + localizedSize(model.chosenBytes()));
    screenshot(page, "storage");

    auto* clean = static_cast<QAbstractButton*>(named(page, "clean"));
    EXPECT_EQ(clean->text(), "Remove\u2026");
    // Qt's cast gives null when the tick box isn't of the window's own Switch type.
    EXPECT_EQ(qobject_cast<Switch*>(named<QCheckBox>(page, "storage:simulators")), nullptr)
        << "ticks, not switches: nothing happens until the button";
    clean->click();
    ASSERT_NE(dialog(), nullptr);
    // The confirmation is a sheet of the window's own: Escape is its Cancel.
    EXPECT_TRUE(dialog()->message()->wordWrap());
    EXPECT_GE(dialog()->message()->height(),
              dialog()->message()->heightForWidth(dialog()->message()->width()));
    screenshot(dialog(), "confirm-remove");
    QTest::keyClick(dialog(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(model.cleaning());
    // Looked up again, since answering the sheet may have rebuilt the button.
    clean = static_cast<QAbstractButton*>(named(page, "clean"));
    clean->click();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->title()->text(), "Remove the selected items?");
    EXPECT_TRUE(dialog()->message()->text().endsWith(
        "Unavailable simulators are deleted right away, not moved to the Trash."))
        << dialog()->message()->text().toStdString();
    answer("Cancel");

    std::string files;
    // Needs an item made of files with a real size, since the Trash text and the report of what
    // was moved depend on one. If the simulated Mac had none, the assertion below would say so.
    for (const auto& item : model.storage())
        if (item.kind == StorageItem::Kind::files && item.bytes > 0 && item.id == "derived-data")
            files = item.id;
    ASSERT_FALSE(files.empty());
    model.setStorageChosen({});
    settle();
    EXPECT_EQ(named<QLabel>(page, "summary")->text(), "Nothing selected");
    EXPECT_FALSE(named(page, "clean")->isEnabled());
    named<QCheckBox>(page, "storage:" + files)->click();
    settle();
    EXPECT_EQ(model.storageChosen(), std::set<std::string>{files});
    clean = static_cast<QAbstractButton*>(named(page, "clean"));
    // The label depends on what is selected. With the simulators included it read "Remove…",
    // because those are deleted outright; with files alone everything goes to the Trash.
    EXPECT_EQ(clean->text(), "Move to Trash\u2026");
    clean->click();
    EXPECT_EQ(dialog()->title()->text(), "Move the selected items to the Trash?");
    EXPECT_EQ(dialog()->message()->text().toStdString(),
              "About " + localizedSize(model.chosenBytes()) +
                  ". Items only an administrator can move ask for your password.");
    answer("Move to Trash");
    EXPECT_FALSE(model.cleaning());
    ASSERT_NE(named<QLabel>(page, "cleanMessage"), nullptr);
    EXPECT_TRUE(named<QLabel>(page, "cleanMessage")->text().startsWith("Moved "));
    ASSERT_NE(named(page, "sponsor"), nullptr);
    static_cast<QAbstractButton*>(named(page, "sponsor"))->click();
    EXPECT_EQ(opened(), QStringList{"https://github.com/sponsors/hushmark"});
    EXPECT_EQ(named(page, "summary"), nullptr) << "the report stands until the next scan";
    // The report takes the row up to the button; it wraps only when that is full.
    auto* message = named<QLabel>(page, "cleanMessage");
    // The distance from the report's left edge to the button's left edge. With the report at 20
    // and the button at 700, that is 680, and the report must be at least 656 wide, which leaves
    // 24 for the gap.
    const int room = named(page, "clean")->mapTo(page, QPoint()).x() - message->mapTo(page, QPoint()).x();
    EXPECT_GE(message->width(), room - 24);
    screenshot(page, "storage-cleaned");

    static_cast<QAbstractButton*>(named(page, "scanAgain"))->click();
    // The old report must be gone as soon as the new scan begins, not when it ends.
    QApplication::processEvents();
    EXPECT_EQ(named(page, "cleanMessage"), nullptr);
    EXPECT_NE(named(page, "summary"), nullptr);
    settle();
}

// The program under each item's name, as the screen shows it: its darkest (light) or brightest
// (dark) pixel against the card behind it.
TEST_F(PagesWithItems, TheProgramUnderEachBackgroundItemCanBeRead) {
    // Relative luminance as WCAG defines it: each channel is made linear and then weighted, with
    // green counting most. The weights add up to 1, so white gives 1 and black gives 0.
    const auto luminance = [](QRgb pixel) {
        const auto linear = [](int channel) {
            const double value = channel / 255.0;
            return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
    };
    auto& model = make();
    // The appearance is shared by the whole process, so it is remembered here and put back at the
    // end for the tests that follow.
    const style::Appearance before = style::appearance();
    for (const bool dark : {false, true}) {
        // Set before the page is made, so that the page is built in the appearance under test.
        style::setAppearance({dark, std::nullopt});
        auto* page = show(Page::backgroundItems());
        settle();
        ASSERT_FALSE(model.background().empty());
        const auto& item = model.background().front();
        const QString program = QString::fromStdString(item.program);
        QLabel* label = nullptr;
        for (auto* shown : named(page, "row:" + item.id())->findChildren<QLabel*>())
            if (shown->text() == program) label = shown;
        ASSERT_NE(label, nullptr) << item.program;
        // Grabbed from the page and not from the label, so the picture includes what is painted
        // behind the text.
        const QImage picture = page->grab(QRect(label->mapTo(page, QPoint()), label->size())).toImage();
        const double ground = luminance(style::controlBackground().rgb());
        // Starts at the background's own value. Smoothed edges lie between text and background, so
        // the extreme pixel comes closest to the true text colour. If nothing were drawn, the
        // ratio would be 1 and the test would fail.
        double ink = ground;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const double here = luminance(picture.pixel(x, y));
                ink = dark ? std::max(ink, here) : std::min(ink, here);
            }
        // The WCAG contrast ratio, the lighter value on top. Black on white gives 1.05 / 0.05 =
        // 21, and the grey 118, 118, 118 on white gives about 4.54, just over the 4.5 asked for
        // normal text.
        const double contrast = (std::max(ink, ground) + 0.05) / (std::min(ink, ground) + 0.05);
        EXPECT_GE(contrast, 4.5) << (dark ? "dark" : "light");
    }
    style::setAppearance(before);
}

TEST_F(PagesWithItems, EveryPageHasItsPictureInBothAppearances) {
    auto& model = make();
    // Switched on so that the overview's picture includes its tiles and presets.
    model.setMoreTools(true);
    settle();
    std::vector<Page> pages{Page::overview(), Page::intelligence(), Page::backgroundItems(),
                            Page::storagePage(), Page::changes()};
    for (TweakGroup group : allTweakGroups) pages.push_back(Page::of(group));
    for (const Page& page : pages) {
        show(page);
        settle();
        // The page's title is part of the picture's name, which keeps the pages apart in the
        // folder.
        screenshot(view.get(), "page-" + page.title());
    }
}

TEST_F(PagesWithItems, UndoPageListsTheProfileAndTheJournal) {
    auto& model = make();
    auto* page = show(Page::changes());
    EXPECT_TRUE(shows(page, "Not installed."));
    EXPECT_TRUE(shows(page, "None."));
    EXPECT_FALSE(named(page, "undoEverything")->isEnabled());

    // Applied while the first load is still waiting, so the settle() below is what brings it onto
    // the page.
    ASSERT_TRUE(Engine::runLocal(heldJournal(), Plan{{tweak("path-bar")}, {}, std::nullopt, {}}).empty());
    settle();
    std::optional<BackgroundItem> sync; // a copy: every load replaces the list
    for (const auto& item : model.background())
        if (item.label == "com.example.sync") sync = item;
    ASSERT_TRUE(sync);
    auto* changes = static_cast<ChangesView*>(page);
    // Three kinds of key: a tweak gives its title, a listed background item gives its owner, and
    // an item that isn't in the list falls back to the key itself.
    EXPECT_EQ(changes->title("path-bar"), "Show the path bar");
    EXPECT_EQ(changes->title(sync->id()), "Background item: " + sync->owner());
    EXPECT_EQ(changes->title("background:gui/com.example.elsewhere"), "background:gui/com.example.elsewhere");
    model.setBackground(*sync, true);
    settle();
    model.reload(false);
    settle();
    ASSERT_EQ(model.journal().entries.size(), 2u);
    EXPECT_TRUE(shows(page, "Show the path bar"));
    EXPECT_TRUE(shows(page, QString::fromStdString("Background item: " + sync->owner())));
    EXPECT_TRUE(named(page, "undoEverything")->isEnabled());

    Engine::Journal journal;
    const auto now = std::chrono::system_clock::now();
    // The ages are chosen so that the expected order b, c, a is neither the order of the keys nor
    // its reverse.
    journal.entries["a"] = {"x", now - std::chrono::hours(48), Engine::previous::Hidden{}};
    journal.entries["b"] = {"y", now, Engine::previous::Hidden{}};
    journal.entries["c"] = {"z", now - std::chrono::hours(1), Engine::previous::Hidden{}};
    std::vector<std::string> order;
    for (const auto& [key, entry] : ChangesView::newestFirst(journal)) order.push_back(key);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));

    model.setSnapshot(withProfile(true, true, {}, {"analytics", "zz-unknown"}));
    settle();
    EXPECT_TRUE(shows(page, "Installed"));
    EXPECT_TRUE(shows(page, "Apple Intelligence off"));
    EXPECT_TRUE(shows(page, "Turn off Mac Analytics"));
    EXPECT_TRUE(shows(page, "zz-unknown")) << "an id no tweak has shows as it is";
    screenshot(page, "undo");

    static_cast<QAbstractButton*>(named(page, "undoEverything"))->click();
    EXPECT_EQ(dialog()->title()->text(), "Undo everything Hushmark changed?");
    screenshot(dialog(), "confirm-undo");
    answer("Cancel");
    EXPECT_FALSE(model.run());
    static_cast<QAbstractButton*>(named(page, "undoEverything"))->click();
    answer("Undo Everything");
    ASSERT_TRUE(model.run());
    settle();
    EXPECT_TRUE(std::holds_alternative<run::Finished>(*model.run()));
    // The undo must clear the journal as well as finish, or the page would go on offering records
    // already undone.
    EXPECT_TRUE(model.journal().entries.empty());
}

TEST_F(PagesWithItems, UndoPageNamesAndDatesEachRecord) {
    auto& model = make();
    auto* page = show(Page::changes());
    // Two owners in one second, and one owner on two days: each record keeps its own title and date.
    const auto now = std::chrono::system_clock::now();
    // 24 × 40 hours is forty days back, so the two dates differ whatever the time of day or time
    // zone.
    const auto earlier = now - std::chrono::hours(24 * 40);
    Engine::Journal journal;
    journal.entries["pref:com.apple.finder:ShowPathbar"] = {"path-bar", now, Engine::previous::Hidden{}};
    journal.entries["pref:com.apple.finder:Other"] = {"zz-unknown", now, Engine::previous::Hidden{}};
    journal.entries["pref:com.apple.finder:Earlier"] = {"path-bar", earlier, Engine::previous::Hidden{}};
    // Goes to the simulated Mac's disk and comes back through reload(), so the page shows records
    // that were really written and read.
    ASSERT_TRUE(Engine::save(journal));
    model.reload(false);
    settle();
    // Gives the expected text: the local date in the system's short format, so the test holds in
    // any locale.
    const auto dateOf = [](std::chrono::system_clock::time_point date) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
        return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().date(),
                                          QLocale::ShortFormat);
    };
    const std::map<std::string, std::pair<QString, QString>> expected{
        {"pref:com.apple.finder:ShowPathbar", {"Show the path bar", dateOf(now)}},
        {"pref:com.apple.finder:Other", {"zz-unknown", dateOf(now)}},
        {"pref:com.apple.finder:Earlier", {"Show the path bar", dateOf(earlier)}},
    };
    // If both dates read the same, a row with another record's date would go unnoticed.
    ASSERT_NE(dateOf(now), dateOf(earlier));
    for (const auto& [key, shown] : expected) {
        // Only the texts within this record's own row are taken, so a title or date shown in
        // another row can't make the check pass.
        const QStringList row = texts(named(page, "entry:" + key));
        EXPECT_TRUE(row.contains(shown.first)) << key;
        EXPECT_TRUE(row.contains(shown.second)) << key;
    }
}

TEST_F(PagesTest, WelcomeSheetWalksThroughItsPages) {
    auto& model = make();
    Sheet* sheet = welcome(model);
    sheet->open();
    QApplication::processEvents();
    EXPECT_EQ(sheet->size(), QSize(680, 600));
    EXPECT_TRUE(shows(sheet, "Take Apple Intelligence off your Mac"));
    EXPECT_EQ(sheet->findChildren<PromiseCard*>().size(), 4);
    // The model counts pages from 0, while the spoken name counts from 1.
    EXPECT_EQ(named(sheet, "pageDots")->accessibleName(), "Step 1 of 3");
    EXPECT_EQ(named<QAbstractButton>(sheet, "welcomeLeft")->text(), "Skip");
    screenshot(sheet, "welcome-intro");

    named<QAbstractButton>(sheet, "welcomeRight")->click();
    settle();
    EXPECT_EQ(model.welcomePage(), 1);
    EXPECT_TRUE(shows(sheet, "How it works"));
    auto guides = sheet->findChildren<SettingsGuide*>();
    ASSERT_EQ(guides.size(), 1);
    EXPECT_EQ(guides.front()->width(), 340);
    EXPECT_EQ(named<QAbstractButton>(sheet, "welcomeLeft")->text(), "Back");
    // Escape cancels a confirmation, but it must not dismiss the welcome sheet, neither on screen
    // nor in the model.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(model.showingWelcome());
    button(sheet, "Watch the demo")->click();
    EXPECT_EQ(opened(), QStringList{"https://github.com/hushmark/hushmark#readme"});
    screenshot(sheet, "welcome-how");

    named<QAbstractButton>(sheet, "welcomeRight")->click();
    settle();
    EXPECT_EQ(model.welcomePage(), 2);
    EXPECT_EQ(named(sheet, "pageDots")->accessibleName(), "Step 3 of 3");
    // Just one of the ways to start may be marked as the usual one.
    EXPECT_EQ(sheet->findChildren<QLabel*>(QStringLiteral("mostPeople")).size(), 1);
    EXPECT_EQ(named<QAbstractButton>(sheet, "welcomeRight")->text(), "Show Me the Changes");
    EXPECT_EQ(named(sheet, "start:0")->findChildren<QLabel*>(QStringLiteral("startDetail")).size(), 1)
        << "10 MB of models";
    EXPECT_TRUE(shows(named(sheet, "start:0"), "Frees about 10 MB"));
    // The last choice selects nothing for the user, so there are no changes to show and the right
    // button changes its text. The other two choices lead to the review.
    named<QAbstractButton>(sheet, "start:2")->click();
    settle();
    EXPECT_TRUE(named<QAbstractButton>(sheet, "start:2")->isChecked());
    EXPECT_EQ(named<QAbstractButton>(sheet, "welcomeRight")->text(), "Start Choosing");
    screenshot(sheet, "welcome-start");
    named<QAbstractButton>(sheet, "start:1")->click();
    settle();
    EXPECT_EQ(named<QAbstractButton>(sheet, "welcomeRight")->text(), "Show Me the Changes");
    named<QAbstractButton>(sheet, "welcomeLeft")->click();
    settle();
    EXPECT_EQ(model.welcomePage(), 1);
    named<QAbstractButton>(sheet, "welcomeLeft")->click();
    settle();
    // The left button means Back on the later pages and Skip only on the first, so the sheet is
    // walked back there before it is skipped.
    named<QAbstractButton>(sheet, "welcomeLeft")->click(); // Skip
    settle();
    EXPECT_FALSE(model.showingWelcome());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(model.reviewing());
}

TEST_F(PagesTest, WelcomeSheetStartsPrepareTheModel) {
    struct Case {
        int start;
        bool reviews;
        bool moreTools;
        std::optional<Page> page;
    };
    // One row for each way to start: Apple Intelligence only, the recommended settings, and
    // choosing for oneself. Only the last leads to another page and opens no review.
    for (const Case& test : std::vector<Case>{{0, true, false, Page::overview()},
                                              {1, true, true, Page::overview()},
                                              {2, false, true, Page::intelligence()}}) {
        SCOPED_TRACE(test.start);
        auto& model = make();
        model.openWelcome();
        // Choices made before the sheet appears show what each start keeps: the wanted tweak has
        // to survive all three, the kept feature only the last two.
        model.toggle(tweak("hidden-files"), true);
        model.setAIOff(true);
        model.setAIKept({"siri"});
        Sheet* sheet = welcome(model);
        sheet->open();
        model.setWelcomePage(2);
        settle();
        named<QAbstractButton>(sheet, "start:" + std::to_string(test.start))->click();
        settle();
        named<QAbstractButton>(sheet, "welcomeRight")->click();
        EXPECT_FALSE(model.showingWelcome());
        EXPECT_FALSE(model.reviewing()) << "the review opens once the sheet has gone";
        // The sheet takes real time to close and the review waits for that, so settle() alone
        // would check too early.
        wait(600);
        EXPECT_EQ(model.reviewing(), test.reviews);
        EXPECT_EQ(model.showMoreTools(), test.moreTools);
        EXPECT_EQ(model.page(), test.page);
        EXPECT_TRUE(model.aiOff());
        EXPECT_EQ(model.wanted().count("hidden-files"), 1u);
        // "analytics" comes with the recommended settings, so it tells that start apart from the
        // other two.
        EXPECT_EQ(model.wanted().count("analytics"), test.start == 1 ? 1u : 0u);
        EXPECT_EQ(model.aiKept().empty(), test.start == 0)
            << "only Just Apple Intelligence clears the kept ones";
        // The window must go before the next round's make() destroys the model that the sheet
        // refers to.
        view.reset();
        // Put back so that a value carried over from this round can't pass for the effect of the
        // next one.
        model.setMoreTools(false);
    }
}

TEST_F(PagesWithItems, WelcomeDetailsWithoutModels) {
    auto& model = make();
    settle();
    ASSERT_EQ(model.modelTotal(), 0);
    // The local variable hides the fixture's method of the same name even in its own initializer,
    // hence this->.
    auto* welcome = static_cast<WelcomeSheet*>(this->welcome(model));
    EXPECT_EQ(welcome->detail(WelcomeSheet::Start::appleIntelligence), "");
    EXPECT_EQ(welcome->detail(WelcomeSheet::Start::recommended),
              std::to_string(Tweaks::preset(Preset::recommended).size()) + " settings");
    // A single byte already reads as 1 MB: a small amount is rounded up, so that models which do
    // exist are not announced as 0 MB. With no bytes at all the detail above is empty.
    model.setModelBytes({{"com.apple.modelcatalog", 1}});
    EXPECT_EQ(welcome->detail(WelcomeSheet::Start::appleIntelligence), "Frees about 1 MB");
    EXPECT_EQ(welcome->detail(WelcomeSheet::Start::recommended),
              std::to_string(Tweaks::preset(Preset::recommended).size()) + " settings and 1 MB of models");
    EXPECT_EQ(welcome->detail(WelcomeSheet::Start::own), "Nothing is selected for you");
}
