// The interface's typeface and its text sizes, in the Mac's points.
#include "app/window/Style.hpp"
#include "app/window/StyleParts.hpp"

#include <QApplication>
#include <QToolTip>

namespace hushmark::window::style {

namespace {

QFont sized(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setFamilies(interfaceFamilies());
    font.setStyleHint(QFont::SansSerif);
    // Latin text is laid out from the character map and advances alone: shaping it with Inter's
    // kerning and contextual tables was a third of the window's own start. Scripts that need
    // shaping still get it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

void parts::installFont() {
    QApplication::setFont(body());
    QToolTip::setFont(callout());
}

QStringList interfaceFamilies() {
    return {QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")};
}

QFont title() {
    return sized(22);
}
QFont title2() {
    return sized(17);
}
QFont headline() {
    return sized(13, QFont::DemiBold);
}
QFont body() {
    return sized(13);
}
QFont callout() {
    return sized(12);
}
QFont caption() {
    return sized(10);
}
QFont caption2() {
    return sized(10);
}

QFont monospaced(QFont font) {
    font.setFamilies({QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

QFont weighted(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

} // namespace hushmark::window::style
