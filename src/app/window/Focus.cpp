#include "app/window/Focus.hpp"

#include <QScrollArea>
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

} // namespace focus

void FocusKeeper::save() {
    QWidget* focused = root_->window()->focusWidget();
    if (focused == root_) {
        // Parked for a control that was disabled: try it again.
        held_ = !key_.isEmpty();
        return;
    }
    held_ = focused != nullptr && root_->isAncestorOf(focused);
    key_ = held_ ? focus::keyOf(focused, root_) : QString();
    // Before the control goes: the toolkit would otherwise hand the focus on to whatever comes next.
    if (held_) root_->setFocus(Qt::OtherFocusReason);
}

void FocusKeeper::restore() {
    if (!held_ || root_->window()->focusWidget() != root_) return;
    held_ = false;
    QWidget* again = focus::find(root_, key_);
    if (again == nullptr) key_.clear();
    if (!focus::usable(again)) return;
    key_.clear();
    again->setFocus(Qt::OtherFocusReason);
}

} // namespace hushmark::window
