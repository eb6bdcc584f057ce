/*
 * Builds the small widgets that pages and sheets share, and holds two constant tables of texts.
 * InfoButton makes its popover on the first click, then measures, places and aims it again at each
 * opening, in that order, because the arrow depends on both the size and the place. The promise
 * table feeds PromiseCard, which localises the texts and asks for the colour when a card is built.
 * SafetyCard puts its check lines in a grid over two links, one of which runs the callback it was
 * given.
 */
#include "app/window/SharedViews.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Controls.hpp"
#include "app/window/Links.hpp"
#include "app/window/Style.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QUuid>
#include <QVBoxLayout>

namespace hushmark::window {

namespace {

constexpr int arrowHeight = 8;
// Half the arrow's base, which is thus 18 points wide.
constexpr int arrowHalf = 9;
constexpr double popoverRadius = 8;

// The popover: a panel of the floating colour with an arrow that points at the button. A click
// outside closes it and goes no further, so the click on the button that opened it only closes it;
// Space, Return and Escape close it too, and the keyboard stays on the button.
class Popover : public QFrame {
public:
    explicit Popover(QWidget* anchor) : QFrame(anchor, Qt::Popup) { setAttribute(Qt::WA_NoMouseReplay); }

    /// Where the arrow points from: up from the top edge, or down from the bottom edge, at `x`.
    void point(bool up, int x) {
        up_ = up;
        // Keeps the whole base off the rounded corners: at 300 points wide, x stays between 17 and
        // 283. The popover must have its final width, of at least 34, before this runs.
        x_ = std::clamp(x, static_cast<int>(popoverRadius) + arrowHalf,
                        width() - static_cast<int>(popoverRadius) - arrowHalf);
        // The arrow's 8 points are added on one side or the other, so the margins come to 36 in
        // height either way and the height measured by flip() holds for both directions.
        layout()->setContentsMargins(14, 14 + (up ? arrowHeight : 0), 14, 14 + (up ? 0 : arrowHeight));
        // The window's edge follows the shape; inside it the shape is drawn smooth.
        setMask(QRegion(shape(QRectF(rect())).toFillPolygon().toPolygon()));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a point in, so that the 1-point outline is not cut by the mask.
        const QPainterPath outline = shape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.fillPath(outline, style::menuBackground());
        painter.setPen(QPen(style::appearance().dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 46), 1));
        painter.drawPath(outline);
    }

    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Hides without deleting, so the next opening uses the same popover. The event is
            // accepted so that the key goes no further.
            hide();
            return event->accept();
        default:
            QFrame::keyPressEvent(event);
        }
    }

private:
    QPainterPath shape(const QRectF& area) const {
        // The body leaves the arrow's strip free: with the arrow up in an area from 0 to 100, it
        // runs from 8 to 100 and the tip is at 0.
        const QRectF body = area.adjusted(0, up_ ? arrowHeight : 0, 0, up_ ? 0 : -arrowHeight);
        const QPainterPath path = style::rounded(body, popoverRadius);
        const double edge = up_ ? body.top() : body.bottom(), tip = up_ ? area.top() : area.bottom();
        QPainterPath arrow;
        // The base reaches 1 point into the body, so that the union is a single outline with no
        // line between arrow and panel.
        arrow.addPolygon(QPolygonF{QPointF(x_ - arrowHalf, edge + (up_ ? 1 : -1)), QPointF(x_, tip),
                                   QPointF(x_ + arrowHalf, edge + (up_ ? 1 : -1))});
        return path.united(arrow);
    }

    bool up_ = true;
    int x_ = 150;
};

} // namespace

StepBadge::StepBadge(int number, bool done, bool active, QWidget* parent)
    : QWidget(parent), number_(number), done_(done), active_(active) {
    setFixedSize(22, 22);
    setAccessibleName(QString());
}

QSize StepBadge::sizeHint() const {
    return {22, 22};
}

void StepBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Done wins over active, so a step with both flags is green with a check mark and shows no
    // number.
    painter.setBrush(done_     ? style::green()
                     : active_ ? style::accent()
                               : style::faded(style::secondary(), 0.25));
    painter.drawEllipse(rect());
    if (done_) {
        // A 12-point mark in the 22-point circle leaves 5 on each side.
        painter.drawPixmap(5, 5, style::symbol("checkmark", Qt::white, 12).pixmap(12, 12));
        return;
    }
    painter.setPen(active_ ? QColor(Qt::white) : style::secondary());
    QFont font = style::weighted(style::caption(), QFont::Bold);
    if (number_ >= 10) font = style::monospaced(font);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter,
                     QString::fromStdString(localizedFormat("%lld", {std::to_string(number_)})));
}

InfoButton::InfoButton(std::string title, std::string text, QWidget* parent)
    : QToolButton(parent), title_(std::move(title)), text_(std::move(text)) {
    setAutoRaise(true);
    setIcon(style::symbol("info.circle", style::secondary()));
    // Reads the member, because the parameter `title` has been moved from by now.
    setToolTip(localized(title_));
    setAccessibleName(qt(localizedFormat("About %@", {L(title_)})));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, &InfoButton::flip);
    style::onAppearanceChange(this, [this] {
        // The icon was made with the colour of the old appearance, so it has to be made again.
        setIcon(style::symbol("info.circle", style::secondary()));
        if (popover_ == nullptr) return;
        const auto labels = popover_->findChildren<QLabel*>();
        // The labels come in the order flip() added them: the title first, then the explanation. A
        // label put in before the title would take its colour.
        for (int at = 0; at < labels.size(); ++at)
            setTextColor(labels[at], at == 0 ? style::primary() : style::secondary());
    });
}

bool InfoButton::shown() const {
    // Before the first opening there is no popover, which counts as closed.
    return popover_ != nullptr && popover_->isVisible();
}

void InfoButton::flip() {
    // An outside click on the open popover is not replayed to the button, so this branch serves a
    // click that arrives another way, such as a call of click().
    if (shown()) {
        popover_->hide();
        return;
    }
    if (popover_ == nullptr) {
        popover_ = new Popover(this);
        auto* column = new QVBoxLayout(popover_);
        // The arrow's room must be in the margins before the first measurement below, or the
        // popover would come out 8 points short.
        column->setContentsMargins(14, 14 + arrowHeight, 14, 14);
        column->setSpacing(6);
        column->addWidget(wrappingLabel(localized(title_), style::headline(), style::primary()));
        column->addWidget(wrappingLabel(localized(text_), style::body(), style::secondary()));
    }
    // As tall as the text needs at 300 points wide: never cut.
    popover_->setFixedSize(300, popover_->layout()->totalHeightForWidth(300));
    const QPoint place = popoverPlace(popover_->size());
    const QPoint anchor = mapToGlobal(QPoint(width() / 2, 0));
    // A place lower than the button's top means the popover hangs below, so the arrow points up.
    // The x is counted from the popover's left edge: for a button at 500 and a popover at 400 it
    // is 100, so the arrow still meets the button when the popover was pushed sideways.
    static_cast<Popover*>(popover_)->point(place.y() > anchor.y(), anchor.x() - place.x());
    popover_->move(place);
    popover_->show();
}

QPoint InfoButton::popoverPlace(const QSize& size) const {
    // Under the button, centred on it, its arrow on the button's bottom edge; kept inside the
    // window, else inside the screen, and above the button when there is no room below.
    const QPoint anchor = mapToGlobal(QPoint(width() / 2, 0));
    QRect area = window()->frameGeometry();
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        // A window too small for the popover and the button together gives way to the whole
        // screen. The intersection after it also drops any part of the window that lies off the
        // screen.
        if (area.width() < size.width() || area.height() < size.height() + height()) area = available;
        area &= available;
    }
    area.adjust(8, 8, -8, -8); // off the very edge
    const int below = anchor.y() + height() + 2;
    const int above = anchor.y() - 2 - size.height();
    QPoint at(anchor.x() - size.width() / 2, below);
    // Goes above only if it fits there entirely. With room on neither side it stays below, and the
    // clamp at the end moves it up, even over the button.
    if (at.y() + size.height() > area.bottom() && above >= area.top()) at.setY(above);
    // QRect::right() is the last pixel inside, hence the 1: an area from 100, 400 wide, has
    // right() 499, so a popover of 300 may start at 200 at most. std::max keeps the upper limit
    // from falling under the lower one when the popover is larger than the area, which std::clamp
    // does not allow.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    return at;
}

QLabel* footerLabel(const std::string& text, QWidget* parent) {
    return wrappingLabel(localized(text), style::callout(), style::secondary(), parent);
}

namespace Promises {

const std::vector<Promise>& all() {
    // Built on the first call and kept, so the random ids stay the same while the program runs but
    // differ at the next start.
    static const std::vector<Promise> rows = [] {
        // The tint is passed as a function and not called here; a stored colour would keep the
        // appearance of the first call.
        auto row = [](std::string symbol, std::string title, std::string detail, QColor (*tint)()) {
            return Promise{QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(),
                           std::move(symbol), std::move(title), std::move(detail), tint};
        };
        std::vector<Promise> list;
        list.push_back(row("eye", "You see every change first",
                           "Nothing happens until you review the list and click Apply.", style::accent));
        list.push_back(
            row("arrow.uturn.backward", "Everything can be undone",
                "Undo puts every setting back. Deleted models download again when a feature needs them.",
                style::accent));
        list.push_back(row("checkmark.shield", "Your Mac stays protected",
                           "System Integrity Protection stays on. Nothing inside /System is touched.",
                           style::green));
        list.push_back(row("wifi.slash", "Nothing leaves your Mac",
                           "No account, no analytics, no network requests. The code is public on GitHub.",
                           style::green));
        return list;
    }();
    return rows;
}

} // namespace Promises

PromiseCard::PromiseCard(const Promise& promise, QWidget* parent)
    : SoftCard(style::faded(style::quaternaryFill(), 0.5), Qt::transparent, 0, parent) {
    // Named by the untranslated title, so a lookup by name works in each language.
    setObjectName(qt("promise:" + promise.title));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto* symbol = symbolLabel(promise.symbol, promise.tint(), 24);
    // A fixed column, wider than the 24-point symbol, lines up the texts of cards with different
    // symbols.
    symbol->setFixedWidth(28);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(wrappingLabel(localized(promise.title), style::headline(), style::primary()));
    column->addWidget(wrappingLabel(localized(promise.detail), style::callout(), style::secondary()));
    // Takes up the spare height when a layout stretches the card, so the texts stay at the top.
    column->addStretch(1);
    row->addLayout(column, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(localized(promise.title) + QStringLiteral(", ") + localized(promise.detail));
}

SafetyCard::SafetyCard(std::function<void()> showWelcome, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(iconLabel("checkmark.shield.fill", style::green(), localized("Safe by design"),
                                style::headline(), style::green()));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(8);
    grid->addWidget(check("You review every change before it happens", this), 0, 0);
    grid->addWidget(check("Undo puts everything back", this), 0, 1);
    grid->addWidget(check("System Integrity Protection stays on", this), 1, 0);
    grid->addWidget(check("No network requests, no analytics", this), 1, 1);
    // The empty third column takes the spare width, which keeps the two columns of checks together
    // at the left.
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
    auto* linkRow = new QHBoxLayout;
    linkRow->setSpacing(18);
    auto* code = makeLink(localized("Read the code on GitHub"));
    connect(code, &QPushButton::clicked, this, [] { links::open(links::repository()); });
    auto* how = makeLink(localized("How Hushmark works"));
    // The callback moves into the connection, which lives as long as the link and the card. It may
    // be empty, and then the click does nothing.
    connect(how, &QPushButton::clicked, this, [showWelcome = std::move(showWelcome)] {
        if (showWelcome) showWelcome();
    });
    linkRow->addWidget(code);
    linkRow->addWidget(how);
    linkRow->addStretch(1);
    column->addLayout(linkRow);
}

QWidget* SafetyCard::check(const std::string& key, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The mark is as tall as a caption line, so it follows the font's size.
    const int size = QFontMetrics(style::caption()).height();
    row->addWidget(symbolLabel("checkmark", style::green(), size));
    row->addWidget(plainLabel(localized(key), style::callout(), style::primary()));
    row->addStretch(1);
    return line;
}

namespace FeatureBlurbs {

const std::map<std::string, std::string>& text() {
    // Built once and handed out as const, so callers look up with find() or at() and have to deal
    // with an id that has no entry.
    static const std::map<std::string, std::string> table{
        {"siri", "The voice assistant. Keep it and basic Siri still works without the big models."},
        {"chatgpt", "Lets Siri and Writing Tools hand requests to ChatGPT."},
        {"writing-tools", "Rewrites, proofreads and summarizes text you select."},
        {"genmoji", "Makes new emoji from a description."},
        {"image-playground", "Generates pictures from a prompt."},
        {"mail", "Summarizes emails and suggests replies in Mail."},
        {"notification-summaries", "Condenses a stack of notifications into one line."},
        {"messages-summaries", "Summarizes long conversations in Messages."},
        {"safari-summaries", "Summarizes web pages in Safari."},
        {"notes-summaries", "Summarizes recordings and transcripts in Notes."},
        {"inline-predictions", "Suggests the rest of a word or sentence as you type."},
        {"spatial-photos", "Turns flat photos into 3D spatial scenes."},
        {"photos-clean-up", "Removes objects from photos in Photos."},
        {"xcode-completion", "Predicts code as you type in Xcode."},
    };
    return table;
}

} // namespace FeatureBlurbs

} // namespace hushmark::window
