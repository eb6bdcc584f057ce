#include "app/window/Focus.hpp"

#include "app/window/Style.hpp"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>
#include <QWidget>
#include <algorithm>

namespace hushmark::window {

namespace focus {

namespace {

// Between the levels of a key: no name of a control holds it (labels hold "/" and ":").
const QChar between(0x1f);

bool sameKind(const QWidget* a, const QWidget* b) {
    return a->metaObject() == b->metaObject() && a->objectName() == b->objectName();
}

// One level of a key: the widget's name or class, and its place among siblings of the same kind.
QString partOf(const QWidget* widget) {
    int place = 0;
    if (const QWidget* parent = widget->parentWidget())
        for (const QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (sibling == widget) break;
            if (sameKind(sibling, widget)) ++place;
        }
    const QString name = widget->objectName().isEmpty()
                             ? QString::fromLatin1(widget->metaObject()->className())
                             : QStringLiteral("#") + widget->objectName();
    return name + QStringLiteral("[%1]").arg(place);
}

} // namespace

QString keyOf(const QWidget* widget, const QWidget* root) {
    QStringList parts;
    for (const QWidget* at = widget; at != nullptr && at != root; at = at->parentWidget())
        parts.prepend(partOf(at));
    return parts.join(between);
}

QWidget* find(QWidget* root, const QString& key) {
    if (root == nullptr || key.isEmpty()) return nullptr;
    QWidget* at = root;
    for (const QString& part : key.split(between)) {
        QWidget* next = nullptr;
        for (QWidget* child : at->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (partOf(child) == part) {
                next = child;
                break;
            }
        if (next == nullptr) return nullptr;
        at = next;
    }
    return at;
}

bool usable(const QWidget* widget) {
    return widget != nullptr && widget->isVisible() && widget->isEnabled();
}

bool within(const QWidget* widget) {
    // The window's own focus: it holds even while another window is active.
    const QWidget* focused = widget->window()->focusWidget();
    return focused != nullptr && (focused == widget || widget->isAncestorOf(focused));
}

std::vector<QWidget*> stops(const QWidget* region) {
    // The window's chain holds each subtree in its own order; where a view built again put it in
    // the chain is no concern here.
    std::vector<QWidget*> found;
    for (QWidget* at = region->nextInFocusChain(); at != nullptr && at != region; at = at->nextInFocusChain())
        if (region->isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && usable(at) &&
            at->focusProxy() == nullptr)
            found.push_back(at);
    return found;
}

namespace {

// The stop after (or before) `current`. From a view that holds stops, such as a page, Tab goes into
// it and Shift+Tab to the stop before it; from anywhere else, to the first (or last) stop.
QWidget* stopFrom(const std::vector<QWidget*>& stops, const QWidget* current, bool next) {
    const auto at = std::find(stops.begin(), stops.end(), current);
    if (at != stops.end()) {
        if (next) return at + 1 == stops.end() ? stops.front() : *(at + 1);
        return at == stops.begin() ? stops.back() : *(at - 1);
    }
    const auto inside = std::find_if(stops.begin(), stops.end(), [current](const QWidget* stop) {
        return current != nullptr && current->isAncestorOf(stop);
    });
    if (inside == stops.end()) return next ? stops.front() : stops.back();
    if (next) return *inside;
    return inside == stops.begin() ? stops.back() : *(inside - 1);
}

} // namespace

void step(const std::vector<QWidget*>& stops, bool next) {
    if (stops.empty()) return;
    QWidget* target = stopFrom(stops, stops.front()->window()->focusWidget(), next);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* above = target->parentWidget(); above != nullptr; above = above->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(above)) scroll->ensureWidgetVisible(target, 8, 8);
}

namespace {

// Set on a view while the keyboard waits on it for one of its controls: it shows no ring meanwhile.
const char* const parkedProperty = "hushmarkFocusParked";
// How far a focus ring reaches past its shape, rounded up.
constexpr double ringReach = 4;

// A control's focus ring, drawn by a widget over the control and what is around it. The widget goes
// into the nearest view from the frame up that holds the whole ring, but never above what a scroll
// area scrolls, so the ring scrolls with its control and the view's edge clips it.
class Ring : public QObject {
public:
    Ring(QWidget* control, QWidget* frame, double radius, double grow)
        : QObject(control), control_(control), frame_(frame), radius_(radius), grow_(grow) {
        control->installEventFilter(this);
        if (frame != control) frame->installEventFilter(this);
    }
    ~Ring() override { delete overlay_.data(); }

    /// Whether the ring shows: the control is a stop, and the keyboard moved to it and stays there.
    bool shows() const {
        return style::showsFocus(control_) && (control_->focusPolicy() & Qt::TabFocus) &&
               !control_->property(parkedProperty).toBool();
    }
    /// The ring's shape in the coordinates of `in`, an ancestor of the frame or the frame itself.
    QPainterPath shape(const QWidget* in) const {
        const QPointF at = frame_->mapTo(in, QPoint());
        return style::rounded(QRectF(frame_->rect()).translated(at).adjusted(-grow_, -grow_, grow_, grow_),
                              radius_);
    }
    /// Follows the control: shown over it while it has the keyboard, hidden otherwise.
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* holder(QRect& reach) const;

    QWidget* control_;
    QWidget* frame_;
    double radius_;
    double grow_;
    QPointer<QWidget> overlay_;
};

class RingOverlay : public QWidget {
public:
    RingOverlay(const Ring& ring, QWidget* parent) : QWidget(parent), ring_(ring) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!ring_.shows()) return;
        QPainter painter(this);
        painter.translate(-pos());
        style::drawFocusRing(painter, ring_.shape(parentWidget()));
    }

private:
    const Ring& ring_;
};

bool isViewport(const QWidget* widget) {
    const auto* area =
        widget != nullptr ? qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()) : nullptr;
    return area != nullptr && area->viewport() == widget;
}

QWidget* Ring::holder(QRect& reach) const {
    const double out = grow_ + ringReach;
    reach = QRectF(frame_->rect()).adjusted(-out, -out, out, out).toAlignedRect();
    QWidget* at = frame_;
    while (!at->isWindow() && !at->rect().contains(reach)) {
        QWidget* above = at->parentWidget();
        // A splitter takes every child widget as a pane of its own.
        if (above == nullptr || isViewport(above) || qobject_cast<QSplitter*>(above) != nullptr) break;
        reach.translate(at->pos());
        at = above;
    }
    return at;
}

void Ring::follow() {
    if (!control_->hasFocus() || !control_->isVisible()) {
        if (overlay_ != nullptr) overlay_->hide();
        return;
    }
    QRect reach;
    QWidget* into = holder(reach);
    if (overlay_ == nullptr) overlay_ = new RingOverlay(*this, into);
    if (overlay_->parentWidget() != into) overlay_->setParent(into);
    overlay_->setGeometry(reach);
    overlay_->show();
    overlay_->raise();
    overlay_->update();
}

bool Ring::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusOut:
        // The keyboard no longer waits here once it has gone elsewhere.
        if (watched == control_ && control_->property(parkedProperty).toBool())
            control_->setProperty(parkedProperty, false);
        follow();
        break;
    case QEvent::FocusIn:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        follow();
        break;
    case QEvent::DynamicPropertyChange:
        if (watched == control_ && overlay_ != nullptr) overlay_->update();
        break;
    default:
        break;
    }
    return false;
}

// Tab reaches the scroll area while its content overflows it; the keys scroll it.
class KeyScrolling : public QObject {
public:
    KeyScrolling(QAbstractScrollArea* area, Ring* ring) : QObject(area), area_(area), ring_(ring) {
        area->installEventFilter(this);
        QScrollBar* bar = area->verticalScrollBar();
        follow(bar->maximum());
        connect(bar, &QScrollBar::rangeChanged, this, [this](int, int most) { follow(most); });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The arrow and page keys the area takes itself; Home and End as well, as on the Mac.
        if (event->type() != QEvent::KeyPress || !area_->hasFocus()) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        if (key->key() != Qt::Key_Home && key->key() != Qt::Key_End) return false;
        area_->verticalScrollBar()->triggerAction(key->key() == Qt::Key_Home ? QScrollBar::SliderToMinimum
                                                                             : QScrollBar::SliderToMaximum);
        return true;
    }

private:
    void follow(int most) {
        area_->setFocusPolicy(most > 0 ? Qt::TabFocus : Qt::NoFocus);
        ring_->follow();
    }

    QAbstractScrollArea* area_;
    Ring* ring_;
};

} // namespace

void ringAround(QWidget* control, double radius, double grow) {
    new Ring(control, control, radius, grow);
}

void scrollByKeys(QAbstractScrollArea* area, QWidget* frame, double radius) {
    // Inside the area's edge, when it has no frame around it: it fills its view.
    auto* ring = new Ring(area, frame != nullptr ? frame : area, radius, frame != nullptr ? 0 : -ringReach);
    new KeyScrolling(area, ring);
}

} // namespace focus

void FocusKeeper::save() {
    QWidget* focused = root_->window()->focusWidget();
    if (focused == root_) {
        // Parked for a control that was disabled: try it again, unless the keyboard went elsewhere
        // meanwhile and came back to the view itself.
        held_ = !key_.isEmpty() && root_->property(focus::parkedProperty).toBool();
        if (!held_) {
            key_.clear();
            near_.clear();
        }
        return;
    }
    held_ = focused != nullptr && root_->isAncestorOf(focused);
    key_ = held_ ? focus::keyOf(focused, root_) : QString();
    near_.clear();
    if (!held_) return;
    // The stops around it, for when it goes: those after it first, then those before.
    constexpr std::ptrdiff_t each = 3;
    const auto stops = focus::stops(root_);
    if (const auto at = std::find(stops.begin(), stops.end(), focused); at != stops.end()) {
        for (auto after = at + 1; after != stops.end() && after - at <= each; ++after)
            near_ << focus::keyOf(*after, root_);
        for (auto before = at; before != stops.begin() && at - before < each;)
            near_ << focus::keyOf(*--before, root_);
    }
    // Before the control goes: the toolkit would otherwise hand the focus on to whatever comes next.
    root_->setFocus(Qt::OtherFocusReason);
}

void FocusKeeper::restore() {
    if (!held_ || root_->window()->focusWidget() != root_) return;
    held_ = false;
    QStringList places = near_;
    places.prepend(key_);
    key_.clear();
    near_.clear();
    for (qsizetype at = 0; at < places.size(); ++at) {
        QWidget* again = focus::find(root_, places[at]);
        if (again == nullptr) continue;
        if (!focus::usable(again)) {
            // Disabled for now: it gets the keyboard once it is enabled again.
            key_ = places[at];
            near_ = places.mid(at + 1);
            return park(true);
        }
        park(false);
        again->setFocus(Qt::OtherFocusReason);
        return;
    }
    park(false);
}

void FocusKeeper::park(bool parked) {
    if (root_->property(focus::parkedProperty).toBool() != parked)
        root_->setProperty(focus::parkedProperty, parked);
}

} // namespace hushmark::window
