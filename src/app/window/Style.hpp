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
QColor red();
QColor secondary();
QColor tertiary();
/// `color` at the given opacity (0 to 1).
QColor faded(QColor color, double opacity);
QColor orange();
/// The fill of controls and cards, the window behind them, and the hairlines between rows.
QColor controlBackground();
QColor windowBackground();
QColor separator();
/// The faint fill of soft cards.
QColor quaternaryFill();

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
/// The font with fixed-width glyphs at the same size.
QFont monospaced(QFont font);
/// The font at another weight.
QFont weighted(QFont font, QFont::Weight weight);

/// The image of a symbol name ("checkmark.shield", "trash", ...) drawn in the colour.
QIcon symbol(const std::string& name, QColor color, int size = 16);

/// A data text through the localisation lookup, as a QString.
QString text(const std::string& data);

/// A style-sheet colour, "rgba(r, g, b, a)".
QString css(const QColor& color);

} // namespace hushmark::window::style
