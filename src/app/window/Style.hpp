// The look every view of the window shares: colours, fonts and the symbol images of the pages.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <string>

namespace hushmark::window::style {

QColor accent();
QColor green();
QColor yellow();
QColor red();
QColor secondary();
QColor tertiary();
/// `color` at the given opacity (0 to 1).
QColor faded(QColor color, double opacity);

QFont title();
QFont title2();
QFont title3();
QFont headline();
QFont body();
QFont callout();
QFont caption();
/// The smallest text: the caption-2 size.
QFont caption2();
QFont largeTitle();

/// The window's plain background, and the secondary one a level behind it.
QColor background();
QColor secondaryBackground();
/// The thin lines between areas.
QColor separator();
/// The faintest fill of controls and bars.
QColor quaternaryFill();

/// The image of a symbol name ("checkmark.shield", "trash", ...) drawn in the colour.
QIcon symbol(const std::string& name, QColor color, int size = 16);

/// A data text through the localisation lookup, as a QString.
QString text(const std::string& data);

} // namespace hushmark::window::style
