#include "app/window/Sheets.hpp"

#include "app/window/Focus.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace hushmark::window {

namespace {

bool quitting = false;

// Room the sheet leaves the window at its sides and under it, so its edge and shadow show.
constexpr int sideRoom = 16;
constexpr int bottomRoom = 16;
constexpr double radius = 10;
// The sheet's edge, inside which its content lies.
constexpr int edge = 1;

int heightAt(const QWidget* widget, int width) {
    if (widget == nullptr) return 0;
    const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    return height >= 0 ? height : widget->sizeHint().height();
}

int widthOf(const QWidget* widget) {
    if (widget == nullptr) return 0;
    if (widget->minimumWidth() == widget->maximumWidth()) return widget->minimumWidth();
    return widget->sizeHint().width();
}

} // namespace

bool applicationQuitting() {
    return quitting;
}

void setApplicationQuitting(bool value) {
    quitting = value;
}

QKeySequence quitKeys() {
    return QKeySequence(Qt::CTRL | Qt::Key_Q);
}

SheetHost* SheetHost::of(QWidget* widget) {
    QWidget* window = widget->window();
    QWidget* covered = window;
    if (auto* main = qobject_cast<QMainWindow*>(window); main != nullptr && main->centralWidget() != nullptr)
        covered = main->centralWidget(); // under the title area: the menu bar stays as it is
    return over(covered);
}

SheetHost* SheetHost::over(QWidget* covered) {
    if (auto* host = covered->findChild<SheetHost*>(QString(), Qt::FindDirectChildrenOnly)) return host;
    return new SheetHost(covered);
}

SheetHost::SheetHost(QWidget* covered)
    : QWidget(covered), covered_(covered), plate_(new QWidget(covered)),
      fallback_([covered](bool) { return covered; }) {
    setObjectName(QStringLiteral("sheetHost"));
    setFocusPolicy(Qt::NoFocus);
    setGeometry(covered->rect());
    hide();
    // It paints nothing: the sheet over it paints every pixel it covers.
    plate_->setAttribute(Qt::WA_OpaquePaintEvent);
    plate_->setAttribute(Qt::WA_TransparentForMouseEvents);
    plate_->setFocusPolicy(Qt::NoFocus);
    plate_->hide();
    covered->installEventFilter(this);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget*, QWidget* now) { keepFocusIn(now); });
}

SheetHost::~SheetHost() {
    // The sheets go after this part of the host: the focus they give up is no concern of it.
    disconnect(focusWatch_);
    delete plate_;
}

Sheet* SheetHost::current() const {
    return stack_.empty() ? nullptr : stack_.back().sheet.data();
}

void SheetHost::setFallbackFocus(std::function<QWidget*(bool hadOpener)> fallback) {
    fallback_ = std::move(fallback);
}

void SheetHost::present(Sheet* sheet) {
    QWidget* focused = window()->focusWidget();
    Opened opened{sheet, nullptr, {}, false, nullptr};
    if (!stack_.empty()) {
        // One sheet at a time: the one covered waits, and gets its control back when it shows again.
        Opened& below = stack_.back();
        if (below.sheet != nullptr && focused != nullptr && below.sheet->isAncestorOf(focused))
            below.inside = focused;
        if (below.sheet != nullptr) below.sheet->hide();
    } else if (focused != nullptr && !isAncestorOf(focused)) {
        opened.opener = focused;
        opened.openerKey = focus::keyOf(focused, window());
        opened.hadOpener = true;
    }
    stack_.push_back(opened);
    if (sheet->parentWidget() != this) sheet->setParent(this);
    setGeometry(covered_->rect());
    show();
    raise();
    place();
    sheet->show();
    sheet->raise();
    sheet->setFocus(Qt::OtherFocusReason);
    emit sheetsChanged();
}

void SheetHost::dismiss(Sheet* sheet) {
    const auto found = std::find_if(stack_.begin(), stack_.end(),
                                    [sheet](const Opened& opened) { return opened.sheet == sheet; });
    if (found == stack_.end()) return;
    const Opened gone = *found;
    const bool front = found + 1 == stack_.end();
    // A sheet that closes from under another hands its opener on to it.
    if (!front) {
        (found + 1)->opener = gone.opener;
        (found + 1)->openerKey = gone.openerKey;
        (found + 1)->hadOpener = gone.hadOpener;
    }
    stack_.erase(found);
    // The keyboard goes on first, so nothing hands it to whatever comes next in the window.
    if (front && !stack_.empty() && stack_.back().sheet != nullptr) {
        const Opened& again = stack_.back();
        again.sheet->show();
        place();
        (focus::usable(again.inside) ? again.inside.data() : again.sheet.data())
            ->setFocus(Qt::OtherFocusReason);
    } else if (front) {
        giveFocusBack(gone);
    }
    sheet->hide();
    if (stack_.empty()) hide();
    placePlate();
    update();
    emit sheetsChanged();
}

void SheetHost::giveFocusBack(const Opened& opened) {
    QWidget* target = opened.opener;
    if (!focus::usable(target)) target = focus::find(window(), opened.openerKey);
    if (!focus::usable(target) && fallback_) target = fallback_(opened.hadOpener);
    if (target != nullptr && target->isEnabled()) target->setFocus(Qt::OtherFocusReason);
}

void SheetHost::keepFocusIn(QWidget* now) {
    Sheet* front = current();
    if (front == nullptr || now == nullptr || now->window() != window() || !front->isVisible()) return;
    if (now != front && !front->isAncestorOf(now)) front->setFocus(Qt::OtherFocusReason);
}

void SheetHost::place() {
    Sheet* front = current();
    if (front == nullptr) return;
    const QSize room = size();
    const QSize taken = front->sizeIn(room);
    front->setGeometry((room.width() - taken.width()) / 2, 0, taken.width(), taken.height());
    placePlate();
    update();
}

void SheetHost::placePlate() {
    const Sheet* front = current();
    if (front == nullptr || !isVisible()) return plate_->hide();
    // The pixels the sheet's fill covers whole: inside its edge, clear of its rounded corners.
    const QRect inside = front->geometry().adjusted(edge, edge, -edge, -edge);
    const int corner = static_cast<int>(radius);
    plate_->setGeometry(inside);
    plate_->setMask(QRegion(QRect(corner, 0, inside.width() - 2 * corner, inside.height())) +
                    QRegion(QRect(0, corner, inside.width(), inside.height() - 2 * corner)));
    plate_->stackUnder(this);
    plate_->show();
}

void SheetHost::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const Sheet* front = current();
    const bool shown = front != nullptr && front->isVisible();
    // What the sheet covers whole, it paints itself.
    if (shown && plate_->isVisible())
        painter.setClipRegion(event->region() - plate_->mask().translated(plate_->pos()));
    const bool dark = style::appearance().dark;
    painter.fillRect(rect(), QColor(0, 0, 0, dark ? 100 : 60));
    if (!shown) return;
    // The shadow reaches 18 points out at the sides, 9 above and 22.5 below.
    const QRect shape = front->geometry();
    const QRect reach = shape.adjusted(-19, -10, 19, 24);
    const double ratio = devicePixelRatioF();
    if (shadow_.isNull() || shadowFor_ != shape.size() || shadowDark_ != dark ||
        shadow_.devicePixelRatio() != ratio) {
        shadow_ = QPixmap((QSizeF(reach.size()) * ratio).toSize());
        shadow_.setDevicePixelRatio(ratio);
        shadow_.fill(Qt::transparent);
        QPainter picture(&shadow_);
        style::drawShadow(picture, QRectF(shape.translated(-reach.topLeft())), radius, 18);
        shadowFor_ = shape.size();
        shadowDark_ = dark;
    }
    painter.drawPixmap(reach.topLeft(), shadow_);
}

bool SheetHost::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        // The content behind a sheet takes no clicks, as on the Mac.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool SheetHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == covered_ && event->type() == QEvent::Resize) {
        setGeometry(covered_->rect());
        place();
    }
    return QWidget::eventFilter(watched, event);
}

Sheet::Sheet(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(edge, edge, edge, edge);
    layout_->setSpacing(0);
    // Holds the keyboard itself when no control inside has it, so Return and Escape reach it; Tab
    // goes on to the controls.
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void Sheet::open() {
    SheetHost::of(parentWidget())->present(this);
}

Sheet::~Sheet() {
    // A host being destroyed is no longer a SheetHost by now (its own destructor has run): nothing
    // to follow then.
    if (auto* host = qobject_cast<SheetHost*>(parentWidget())) host->dismiss(this);
}

void Sheet::end() {
    finishing_ = true;
    if (auto* host = qobject_cast<SheetHost*>(parentWidget())) host->dismiss(this);
    hide();
}

void Sheet::setContent(QWidget* body, QWidget* footer, bool scrolls) {
    // The controls going may be handling the click that replaces them; they go later.
    if (focus::within(this)) setFocus(Qt::OtherFocusReason);
    for (QWidget* old : {static_cast<QWidget*>(scroll_), body_, footer_}) {
        if (old == nullptr) continue;
        old->removeEventFilter(this);
        layout_->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    body_ = body;
    footer_ = footer;
    scroll_ = nullptr;
    if (scrolls) {
        scroll_ = makeScrollArea(this);
        focus::scrollByKeys(scroll_);
        scroll_->setWidget(body);
        body->setAutoFillBackground(false); // the sheet's own fill, not the palette's, behind it
        layout_->addWidget(scroll_, 1);
    } else {
        body->setParent(this);
        layout_->addWidget(body, 1);
    }
    body->installEventFilter(this);
    if (footer != nullptr) {
        footer->setParent(this);
        layout_->addWidget(footer);
        footer->installEventFilter(this);
    }
    // Shown now, not on the layout's next turn: the keyboard may go to a control inside at once.
    if (scroll_ != nullptr) scroll_->show();
    body->show();
    if (footer != nullptr) footer->show();
    refit();
}

int Sheet::contentHeight(int width) const {
    const int inside = width - 2 * edge;
    return heightAt(body_, inside) + heightAt(footer_, inside) + 2 * edge;
}

QSize Sheet::sizeIn(QSize room) const {
    const int widest = std::max(0, room.width() - 2 * sideRoom);
    const int highest = std::max(0, room.height() - bottomRoom);
    int width =
        preferred_.width() > 0 ? preferred_.width() : std::max(widthOf(body_), widthOf(footer_)) + 2 * edge;
    width = std::min(width, widest);
    int height = preferred_.height() > 0 ? preferred_.height() : contentHeight(width);
    // Too tall for the window: the body scrolls, and the sheet makes room for the scroll bar.
    if (height > highest && scroll_ != nullptr && preferred_.width() <= 0)
        width = std::min(width + QWidget::style()->pixelMetric(QStyle::PM_ScrollBarExtent), widest);
    return {width, std::min(height, highest)};
}

void Sheet::refit() {
    if (auto* host = qobject_cast<SheetHost*>(parentWidget()); host != nullptr && host->current() == this)
        host->place();
}

void Sheet::cancelKey() {
    if (dismissed) dismissed();
}

void Sheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = style::rounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius);
    painter.fillPath(shape, style::windowBackground());
    // The edge: darker than the sheet in the light appearance, lighter in the dark.
    const bool dark = style::appearance().dark;
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 56), 1));
    painter.drawPath(shape);
}

void Sheet::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && event->key() == Qt::Key_Escape) {
        cancelKey();
        return event->accept();
    }
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (default_ != nullptr && default_->isVisible() && default_->isEnabled()) default_->click();
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

void Sheet::closeEvent(QCloseEvent* event) {
    if (finishing_ || quitting) return event->accept();
    // Closing a sheet is its cancel key: only its owner ends it.
    event->ignore();
    cancelKey();
}

bool Sheet::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab go round the sheet's own controls and never leave it.
    focus::step(focus::stops(this), next);
    return true;
}

bool Sheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && (watched == body_ || watched == footer_) && !refitting_) {
        // Once the content has settled into its new size.
        refitting_ = true;
        QTimer::singleShot(0, this, [this] {
            refitting_ = false;
            refit();
        });
    }
    return QWidget::eventFilter(watched, event);
}

ConfirmSheet::ConfirmSheet(const QString& title, const QString& message, const QString& action,
                           bool destructive, std::function<void()> act, QWidget* parent)
    : Sheet(parent), act_(std::move(act)) {
    setObjectName(QStringLiteral("confirmation"));
    setPreferredSize(QSize(420, 0));
    dismissed = [this] { choose(false); };
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(8);
    title_ = wrappingLabel(title, style::weighted(style::headline(), QFont::Bold), std::nullopt, body);
    message_ = wrappingLabel(message, style::body(), style::secondary(), body);
    layout->addWidget(title_);
    layout->addWidget(message_);
    layout->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // As on the Mac, an action that can't be taken back is not the default: Cancel is, and Return
    // chooses it.
    const auto kind = [](bool isDefault) {
        return isDefault ? style::ButtonKind::prominent : style::ButtonKind::standard;
    };
    cancel_ = makeButton(localized("Cancel"), kind(destructive), true, body);
    action_ = makeButton(action, kind(!destructive), true, body);
    if (destructive) style::setDestructive(action_);
    buttons->addWidget(cancel_);
    buttons->addWidget(action_);
    layout->addLayout(buttons);
    setDefaultButton(destructive ? cancel_ : action_);
    setContent(body);
    connect(cancel_, &QPushButton::clicked, this, [this] { choose(false); });
    connect(action_, &QPushButton::clicked, this, [this] { choose(true); });
    paintColors();
    style::onAppearanceChange(this, [this] { paintColors(); });
}

void ConfirmSheet::paintColors() {
    setTextColor(title_, style::primary());
    setTextColor(message_, style::secondary());
}

void ConfirmSheet::choose(bool act) {
    // Closed first: the action may open the run sheet over the window.
    auto action = std::move(act_);
    act_ = nullptr;
    end();
    deleteLater();
    if (act && action) action();
}

} // namespace hushmark::window
