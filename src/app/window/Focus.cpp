#include "app/window/Focus.hpp"

#include <QStringList>
#include <QWidget>

namespace hushmark::window {

namespace focus {

namespace {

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
    return parts.join(QLatin1Char('/'));
}

QWidget* find(QWidget* root, const QString& key) {
    if (root == nullptr || key.isEmpty()) return nullptr;
    QWidget* at = root;
    for (const QString& part : key.split(QLatin1Char('/'))) {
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
