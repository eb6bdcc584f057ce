// The keyboard's place in views that build their content again: where a control stands, how to find
// the one at the same place after a rebuild, and a keeper that holds the focus there meanwhile.
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace hushmark::window {

namespace focus {

/// Where the widget stands under `root`: at each level its name, or its class, and its place among
/// its siblings of the same kind.
QString keyOf(const QWidget* widget, const QWidget* root);
/// The widget at that place under `root`, or nothing.
QWidget* find(QWidget* root, const QString& key);
/// Whether the keyboard can be given to the widget: it is shown and enabled.
bool usable(const QWidget* widget);
/// Whether the keyboard is on the widget or inside it.
bool within(const QWidget* widget);

/// The controls inside `region` that Tab stops at, in the order it visits them: every control shown
/// and enabled that takes the keyboard from Tab.
std::vector<QWidget*> stops(const QWidget* region);
/// Moves the keyboard one stop on (or back) from the control that has it, round the stops, and
/// brings the control it lands on into view; the first (or last) when the keyboard is on none.
void step(const std::vector<QWidget*>& stops, bool next);

} // namespace focus

/// Keeps the keyboard on "the same" control while a view replaces its content: `save()` before
/// notes the control and parks the focus on the root, so nothing else takes it; `restore()` after
/// gives it to the control at that place. A control that is disabled now gets it back once it is
/// enabled again, as long as the focus stayed parked.
class FocusKeeper {
public:
    explicit FocusKeeper(QWidget* root) : root_(root) {}
    void save();
    void restore();

private:
    QWidget* root_;
    QString key_;
    bool held_ = false;
};

} // namespace hushmark::window
