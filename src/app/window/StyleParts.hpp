// What the style's parts share among themselves, not with the views.
#pragma once

#include <QColor>
#include <QPainterPath>

class QStyle;

namespace hushmark::window::style::parts {

/// Whether the dark appearance is in force.
bool dark();
/// The colour of the appearance in force.
QColor pick(QColor light, QColor dim);
/// The label colour of the appearance at an opacity: black on light, white on dark.
QColor ink(double lightOpacity, double darkOpacity);
/// The controls' style, made once for the application.
QStyle* makeWindowStyle();
/// Gives the application its interface font.
void installFont();

} // namespace hushmark::window::style::parts
