/*
 * Runs the three steps of the welcome: an introduction, an explanation of the profile, and a
 * choice of where to start. The model holds the step and whether the welcome is showing; the sheet
 * holds the start chosen and a record of what it last built. Footer buttons change the step in the
 * model, whose notice queues a refresh, and the refresh rebuilds the whole content if the record
 * no longer matches. Choosing a start rebuilds directly. Finishing closes the welcome in the
 * model, carries out the choice and ends the sheet.
 */
#include "app/window/pages/WelcomeSheet.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Controls.hpp"
#include "app/window/Links.hpp"
#include "app/window/SettingsGuide.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Sheets.hpp"
#include "app/window/Style.hpp"
#include "app/window/pages/PageKit.hpp"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>

namespace hushmark::window {

namespace {

// Returns the label it was given, so the call can wrap a label's creation inside addWidget().
QLabel* centred(QLabel* label) {
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// The three page dots; for accessibility one element that says which step this is.
class PageDots : public QWidget {
public:
    explicit PageDots(int page) : page_(page) {
        // Three dots of 8 and two gaps of 7 make a width of 38.
        setFixedSize(3 * 8 + 2 * 7, 8);
        setObjectName(QStringLiteral("pageDots"));
        // Pages count from 0 and the spoken step from 1: page 0 is "Step 1 of 3".
        setAccessibleName(qt(localizedFormat("Step %lld of 3", {std::to_string(page + 1)})));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(i == page_ ? style::accent() : style::faded(style::secondary(), 0.3));
            // Each dot starts 15 after the one before, its 8 and a gap of 7: at 0, 15 and 30, the
            // last ending at 38, the widget's full width.
            painter.drawEllipse(QRect(i * 15, 0, 8, 8));
        }
    }

private:
    int page_;
};

// A start to choose: the whole padded card takes clicks; it is checked while selected. The starts are
// one group of radio buttons: the arrow keys move the choice to the one before or after.
class StartButton : public QPushButton {
public:
    // move is called with -1 or 1 when an arrow key is pressed; the button itself doesn't know its
    // neighbours.
    StartButton(bool selected, std::function<void(int by)> move) : move_(std::move(move)) {
        setCheckable(true);
        setChecked(selected);
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Around the card, which fills the button.
        focus::ringAround(this, 13);
    }
    // A push button measures its own text and icon, and this one has neither: what it shows is in
    // its layout. These methods use that layout without a check, so it must be installed before
    // anything asks for a size.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        // Drawn 1 inside the edges, because the outline is 2 wide and centred on the path; on the
        // edge itself its outer half would be cut off.
        const QPainterPath shape = style::rounded(QRectF(rect()).adjusted(1, 1, -1, -1), 12);
        painter.fillPath(shape, selected ? style::faded(style::accent(), 0.10)
                                         : style::faded(style::secondary(), 0.07));
        if (selected) {
            painter.setPen(QPen(style::accent(), 2));
            painter.drawPath(shape);
        }
    }
    // Keyboard and mouse select; a click never unchecks.
    void nextCheckState() override { setChecked(true); }
    void keyPressEvent(QKeyEvent* event) override {
        // On macOS the arrow keys arrive with the keypad modifier set, so it is masked out;
        // otherwise no arrow would count as plain. An arrow held with Shift or Command is left to
        // the base class.
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const int by = !plain                                                          ? 0
                       : event->key() == Qt::Key_Up || event->key() == Qt::Key_Left    ? -1
                       : event->key() == Qt::Key_Down || event->key() == Qt::Key_Right ? 1
                                                                                       : 0;
        if (by == 0) return QPushButton::keyPressEvent(event);
        // This can lead to a rebuild that puts new buttons on the page, so only the event is used
        // after it, not this button.
        move_(by);
        event->accept();
    }

private:
    std::function<void(int)> move_;
};

} // namespace

WelcomeSheet::WelcomeSheet(AppModel& model, QWidget* parent) : Sheet(parent), model_(model) {
    setObjectName(QStringLiteral("welcomeSheet"));
    setWindowTitle(QStringLiteral("Hushmark"));
    setPreferredSize(QSize(680, 600));
    // Colours are read while the widgets are built, so a change of appearance needs the content
    // made again.
    style::onAppearanceChange(this, [this] { rebuild(); });
    // Taken before any notice arrives, so the first refresh doesn't mistake a welcome already
    // showing for one shown again.
    wasShowing_ = model_.showingWelcome();
    token_ = model_.observe([this] {
        // Several changes in one turn of the event loop lead to one refresh. Queuing it also keeps
        // the rebuild out of the click handler of a button that the rebuild replaces. With the
        // sheet as its context, a queued call is dropped if the sheet goes first.
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    rebuild();
}

WelcomeSheet::~WelcomeSheet() {
    // The observer holds a pointer to this sheet, so it must not outlive it.
    model_.stopObserving(token_);
}

// The name on a start's row, also read out as the button's accessible name. The recommended start
// takes its name from the preset, so the two can't differ.
std::string WelcomeSheet::title(Start start) const {
    switch (start) {
    case Start::appleIntelligence:
        return L("Just Apple Intelligence");
    case Start::recommended:
        return L(presetInfo(Preset::recommended).name);
    case Start::own:
        return L("I'll choose myself");
    }
    return "";
}

std::string WelcomeSheet::summary(Start start) const {
    switch (start) {
    case Start::appleIntelligence:
        return L("Turn off its features and delete its models. Nothing else on your Mac changes.");
    case Start::recommended:
        return L(presetInfo(Preset::recommended).description);
    case Start::own:
        return L("Start with nothing selected and pick from the sidebar.");
    }
    return "";
}

// The small line under a start. The size of the models is mentioned only if there is one: with 12
// settings and a total of 0 the recommended start reads "12 settings", and the Apple Intelligence
// start gets an empty string, for which startRow() makes no label.
std::string WelcomeSheet::detail(Start start) const {
    const std::int64_t total = model_.modelTotal();
    switch (start) {
    case Start::appleIntelligence:
        return total >= 1 ? localizedFormat("Frees about %@", {localizedSize(total)}) : "";
    case Start::recommended: {
        std::string text =
            localizedFormat("%lld settings", {std::to_string(Tweaks::preset(Preset::recommended).size())});
        if (total >= 1) text += localizedFormat(" and %@ of models", {localizedSize(total)});
        return text;
    }
    case Start::own:
        return L("Nothing is selected for you");
    }
    return "";
}

// The rebuild also records the new start, so a later refresh finds nothing changed on its account.
// The footer is made again too, as its button's words depend on the start.
void WelcomeSheet::select(Start start) {
    start_ = start;
    rebuild();
}

// Without a value, as from Skip or the cancel key, none of the comparisons below holds: the
// welcome closes and no choice is applied.
void WelcomeSheet::finish(std::optional<Start> start) {
    AppModel& model = model_;
    // The model is told before the sheet ends. A refresh queued by this runs later, when it finds
    // the welcome no longer showing.
    model.closeWelcome();
    if (start == Start::appleIntelligence || start == Start::recommended) {
        if (start == Start::appleIntelligence) {
            model.setAIOff(true);
            model.setAIKept({});
        } else {
            model.setMoreTools(true);
            model.choose(Preset::recommended);
        }
        // Opens the review once this sheet has gone; nothing cancels it. The model may be gone by then.
        QTimer::singleShot(400, qApp, [target = &model] {
            // The captured pointer is compared before it is used: if the shared model is another
            // one by now, or none, the timer does nothing.
            if (AppModel::shared() == target) target->setReviewing(true);
        });
    } else if (start == Start::own) {
        model.setMoreTools(true);
        model.setPage(Page::intelligence());
    }
    end();
}

// The key stands for Skip, so it works only on the first page, where the left button says that. On
// later pages, or once the welcome is closed, it does nothing.
void WelcomeSheet::cancelKey() {
    if (model_.welcomePage() == 0 && model_.showingWelcome()) finish(std::nullopt);
}

void WelcomeSheet::refresh() {
    // Cleared first, so that a change made from here on queues a refresh of its own instead of
    // being lost.
    pending_ = false;
    const bool showing = model_.showingWelcome();
    if (showing && !wasShowing_) start_ = Start::appleIntelligence; // shown again: a fresh choice
    wasShowing_ = showing;
    if (!showing) {
        // finish() may have ended the sheet already, so it is ended here only if still visible,
        // for instance when the welcome was closed from elsewhere.
        if (isVisible()) end();
        return;
    }
    // The model sends notices for other things too. Only the page, the start and the models' size
    // appear in the content, so nothing else is worth building it again.
    if (model_.welcomePage() != shownPage_ || start_ != shownStart_ || model_.modelTotal() != shownTotal_)
        rebuild();
}

void WelcomeSheet::rebuild() {
    const int page = model_.welcomePage();
    // Before the first build the shown page is -1, so the sheet's first content doesn't fade in.
    // Neither does a rebuild of the same page, as when a start is chosen.
    const bool moved = shownPage_ != -1 && shownPage_ != page;
    shownPage_ = page;
    shownStart_ = start_;
    shownTotal_ = model_.modelTotal();
    // Saved while the old widgets are still in place and restored once the new ones are set.
    // moveChoice() relies on this pair to keep the keyboard on the row it moved to.
    keeper_.save();
    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(36, 30, 36, 12);
    column->setSpacing(0);
    QWidget* shown = page == 0 ? intro() : page == 1 ? howItWorks() : chooseStart();
    // With a stretch above and below, the first and last pages sit in the middle. The second has
    // only the one below, so it starts at the top.
    if (page != 1) column->addStretch(1);
    column->addWidget(shown);
    column->addStretch(1);
    QWidget* bar = footer();
    setContent(area, bar);
    keeper_.restore();
    if (moved) fadeIn(area);
}

void WelcomeSheet::fadeIn(QWidget* content) {
    auto* effect = new QGraphicsOpacityEffect(content);
    // Set at once, not left to the animation, so the new page can't be painted in full before the
    // fade begins.
    effect->setOpacity(0);
    content->setGraphicsEffect(effect);
    // The animation belongs to the content, as the effect does, so a page replaced in the middle
    // of its fade takes both with it.
    auto* animation = new QPropertyAnimation(effect, "opacity", content);
    animation->setDuration(200);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Drawn without the effect once it has done its work.
    connect(animation, &QPropertyAnimation::finished, content,
            [content] { content->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* WelcomeSheet::intro() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("intro"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    auto* top = new QVBoxLayout;
    top->setSpacing(10);
    top->addWidget(appIcon(72), 0, Qt::AlignHCenter);
    top->addWidget(centred(plainLabel(localized("Take Apple Intelligence off your Mac"),
                                      style::weighted(style::title(), QFont::Bold), style::primary())));
    auto* blurb = centred(wrappingLabel(
        localized("Hushmark turns off the Apple Intelligence features you don't use, deletes the models they "
                  "download, and tidies up other things macOS adds. It's free and open source."),
        style::body(), style::secondary()));
    // A fixed column that grows in height: an aligned label would otherwise keep its one-line height.
    blurb->setFixedWidth(500);
    blurb->setMinimumHeight(blurb->heightForWidth(500));
    top->addWidget(blurb, 0, Qt::AlignHCenter);
    column->addLayout(top);
    auto* grid = new QGridLayout;
    grid->setSpacing(12);
    const auto& promises = Promises::all();
    // Fills two columns row by row: index 0 goes to row 0, column 0, and index 3 to row 1, column
    // 1. At most four cards are made; a shorter list leaves cells empty.
    for (size_t i = 0; i < 4 && i < promises.size(); ++i)
        grid->addWidget(new PromiseCard(promises[i]), static_cast<int>(i / 2), static_cast<int>(i % 2));
    column->addLayout(grid);
    return page;
}

QWidget* WelcomeSheet::howItWorks() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("howItWorks"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(centred(plainLabel(localized("How it works"),
                                          style::weighted(style::title(), QFont::Bold), style::primary())));
    heading->addWidget(centred(plainLabel(localized("Three steps, and you can stop at any of them."),
                                          style::body(), style::secondary())));
    column->addLayout(heading);
    auto* steps = new QHBoxLayout;
    steps->setSpacing(12);
    steps->addWidget(stepCard(
        1, "Choose", "Pick a preset or switch single things off. Each one says what it does.", false));
    steps->addWidget(stepCard(
        2, "Review", "You see the full list and how much space comes back. Nothing has changed yet.", false));
    steps->addWidget(stepCard(
        3, "Approve", "macOS asks you to install a profile in System Settings. Only you can make that click.",
        true));
    column->addLayout(steps);
    auto* lower = new QHBoxLayout;
    lower->setSpacing(20);
    auto* guide = new SettingsGuide(false);
    guide->setFixedWidth(340);
    // Keeps the layout from squeezing the picture below the height it asks for when the texts need
    // more room.
    guide->setMinimumHeight(guide->sizeHint().height());
    lower->addWidget(guide, 0, Qt::AlignTop);
    auto* why = new QVBoxLayout;
    why->setSpacing(10);
    why->addWidget(
        plainLabel(localized("Why does macOS ask for a profile?"), style::headline(), style::primary()));
    why->addWidget(
        wrappingLabel(localized("macOS only lets these settings stay locked through a configuration "
                                "profile, the same thing schools and companies use to manage their "
                                "Macs. You can read what's in it before you install it."),
                      style::callout(), style::secondary()));
    why->addWidget(
        wrappingLabel(localized("Remove it any time in System Settings \u203a General \u203a Device "
                                "Management, or with Undo in Hushmark."),
                      style::callout(), style::secondary()));
    auto* demo = makeLink(localized("Watch the demo"));
    connect(demo, &QPushButton::clicked, this, [] { links::open(links::readme()); });
    why->addWidget(demo);
    why->addStretch(1);
    // The guide's width is fixed, so the stretch gives this column what is left of the row.
    lower->addLayout(why, 1);
    column->addLayout(lower);
    return page;
}

// Title and detail come in untranslated and are translated when the labels are made. The object
// name uses the title as it came, so it is the same in every language.
QWidget* WelcomeSheet::stepCard(int number, const std::string& title, const std::string& detail,
                                bool highlight) {
    auto* card =
        new SoftCard(highlight ? style::faded(style::accent(), 0.10) : style::faded(style::secondary(), 0.07),
                     highlight ? style::faded(style::accent(), 0.5) : QColor(Qt::transparent), 1);
    card->setObjectName(qt("step:" + title));
    // Expanding in height as well, so the three cards in the row are equally tall however far
    // their texts wrap.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(6);
    column->addWidget(new StepBadge(number, false, true));
    column->addWidget(plainLabel(localized(title), style::headline(), style::primary()));
    column->addWidget(wrappingLabel(localized(detail), style::callout(), style::secondary()));
    // Takes up the spare height of a card with a short text, so badge and title stay level across
    // the cards.
    column->addStretch(1);
    return card;
}

QWidget* WelcomeSheet::chooseStart() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("chooseStart"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->setContentsMargins(0, 0, 0, 6);
    heading->addWidget(centred(plainLabel(localized("Where do you want to start?"),
                                          style::weighted(style::title(), QFont::Bold), style::primary())));
    heading->addWidget(centred(
        plainLabel(localized("You can change any of this later. Nothing changes until you review it."),
                   style::body(), style::secondary())));
    column->addLayout(heading);
    // The rows follow the order of allStarts, which has to be that of the enum's values:
    // moveChoice() turns a value into an index there.
    for (Start start : allStarts) column->addWidget(startRow(start));
    return page;
}

QWidget* WelcomeSheet::startRow(Start start) {
    const bool selected = start_ == start;
    // The arrow keys count from this button's own start, so the move begins at the row with the
    // keyboard, even if another is selected.
    auto* button = new StartButton(selected, [this, start](int by) { moveChoice(start, by); });
    // The name carries the start's number, by which moveChoice() finds the row to give the
    // keyboard to.
    button->setObjectName(qt("start:" + std::to_string(static_cast<int>(start))));
    // A push button with autoDefault on is pressed by Return when it has the focus; with it off,
    // Return is left to the footer's default button.
    button->setAutoDefault(false);
    button->setAccessibleName(qt(title(start)));
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    // The circle is a picture of the selection, not a control. It changes only because a selection
    // builds the row again.
    auto* radio = symbolLabel(selected ? "largecircle.fill.circle" : "circle",
                              selected ? style::accent() : style::secondary(), 20);
    radio->setFixedSize(20, 20);
    row->addWidget(radio, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(plainLabel(qt(title(start)), style::headline(), style::primary()));
    if (start == Start::appleIntelligence) {
        auto* badge =
            new Capsule(localized("Most people"), style::weighted(style::caption(), QFont::DemiBold),
                        style::green(), style::faded(style::green(), 0.15), 7, 2);
        badge->setObjectName(QStringLiteral("mostPeople"));
        heading->addWidget(badge);
    }
    heading->addStretch(1);
    text->addLayout(heading);
    text->addWidget(wrappingLabel(qt(summary(start)), style::body(), style::secondary()));
    if (const std::string more = detail(start); !more.empty()) {
        auto* label = plainLabel(qt(more), style::caption(), style::tertiary());
        label->setObjectName(QStringLiteral("startDetail"));
        text->addWidget(label);
    }
    row->addLayout(text, 1);
    // Clicks on the texts and the circle fall through to the button, so the whole card responds.
    // This has to come after the layouts are joined to the button's: until then the labels aren't
    // its children and wouldn't be found.
    for (auto* child : button->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(button, &QPushButton::clicked, this, [this, start] { select(start); });
    return button;
}

// Works on the start's number: from 0, a step of -1 gives -1, which is out of range, so neither
// the focus nor the choice moves.
void WelcomeSheet::moveChoice(Start from, int by) {
    const int to = static_cast<int>(from) + by;
    // As the Mac's radio buttons: the choice stops at the first and the last.
    if (to < 0 || to >= static_cast<int>(allStarts.size())) return;
    // The keyboard first, so it stays on the row chosen once the page is built again.
    if (auto* row = findChild<QWidget*>(qt("start:" + std::to_string(to)))) row->setFocus(Qt::TabFocusReason);
    select(allStarts[static_cast<size_t>(to)]);
}

// Built again with the content, so its words and handlers fit the page it was made for.
QWidget* WelcomeSheet::footer() {
    const int page = model_.welcomePage();
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("welcomeFooter"));
    auto* row = new QHBoxLayout(bar);
    // Large controls; their focus rings take room of their own at the edges.
    row->setContentsMargins(24 - style::focusMargin, 16 - style::focusMargin, 24 - style::focusMargin,
                            16 - style::focusMargin);
    auto* left =
        makeButton(localized(page == 0 ? "Skip" : "Back"), style::ButtonKind::standard, true, nullptr);
    left->setObjectName(QStringLiteral("welcomeLeft"));
    // The page is captured as it was at the build. Going back only changes the number in the
    // model; the new content comes with the refresh that follows.
    connect(left, &QPushButton::clicked, this, [this, page] {
        if (page == 0)
            finish(std::nullopt);
        else
            model_.setWelcomePage(page - 1);
    });
    row->addWidget(left);
    row->addStretch(1);
    row->addWidget(new PageDots(page));
    row->addStretch(1);
    // Anything past the second page counts as the last, matching rebuild(), which shows the choice
    // of starts for it.
    const bool last = page >= 2;
    // The last page's words tell what finish() will do: the own start opens a page to pick from,
    // the others lead to the review.
    auto* right = makeButton(localized(!last                  ? "Continue"
                                       : start_ == Start::own ? "Start Choosing"
                                                              : "Show Me the Changes"),
                             style::ButtonKind::prominent, true, nullptr);
    right->setObjectName(QStringLiteral("welcomeRight"));
    setDefaultButton(right);
    // The start is read at the click, while page and last are those of the build. Only the last
    // page passes a start on; the earlier ones just move forward.
    connect(right, &QPushButton::clicked, this, [this, page, last] {
        if (last)
            finish(start_);
        else
            model_.setWelcomePage(page + 1);
    });
    row->addWidget(right);
    return bar;
}

} // namespace hushmark::window
