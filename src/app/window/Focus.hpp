// The keyboard's place in views that build their content again: where a control stands, how to find
// the one at the same place after a rebuild, and a keeper that holds the focus there meanwhile. And
// the two things every view gets the same way: a focus ring that may stand outside its control, and
// scroll areas that the keyboard reaches and scrolls.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QAbstractScrollArea;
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

/// Draws the control's focus ring from a widget laid over it, so the ring may stand outside the
/// control's bounds: around the control grown by `grow` (inside its edge when negative), with
/// corners of `radius`. It shows while the control is a stop and the keyboard moved to it.
void ringAround(QWidget* control, double radius, double grow = 0);
/// Makes the scroll area a stop of the keyboard while its content is taller than it, and no stop
/// while it isn't: Tab reaches it, it shows its ring (inside its edge, or around `frame`), and the
/// arrow, page, Home and End keys scroll it.
void scrollByKeys(QAbstractScrollArea* area, QWidget* frame = nullptr, double radius = 6);

} // namespace focus

/// Keeps the keyboard on "the same" control while a view replaces its content: `save()` before
/// notes the control and parks the focus on the root, so nothing else takes it; `restore()` after
/// gives it to the control at that place, or, when that one is gone, to the nearest stop of those
/// after it and then before it. A control that is disabled now gets it back once it is enabled
/// again, as long as the focus stayed parked; meanwhile the root shows no ring.
class FocusKeeper {
public:
    explicit FocusKeeper(QWidget* root) : root_(root) {}
    void save();
    void restore();

private:
    void park(bool parked);

    QWidget* root_;
    QString key_;
    /// The places of the stops near the control, nearest first.
    QStringList near_;
    bool held_ = false;
};

} // namespace hushmark::window
