#include "app/window/Style.hpp"

#include "app/model/L10n.hpp"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <map>

namespace hushmark::window::style {

namespace {

QFont scaled(double factor, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// The platform's symbol images aren't here; a glyph of the same meaning that the bundled fonts hold
// stands in for each.
const std::map<std::string, QString>& glyphs() {
    static const std::map<std::string, QString> table{
        {"apple.intelligence", QString::fromUtf8("\xe2\x9c\xa6")},
        {"arrow.clockwise", QString::fromUtf8("\xe2\x86\xbb")},
        {"arrow.uturn.backward", QString::fromUtf8("\xe2\x86\xa9")},
        {"arrow.uturn.backward.circle.fill", QString::fromUtf8("\xe2\x86\xa9")},
        {"bell.slash", QString::fromUtf8("\xe2\x8a\x98")},
        {"checklist", QString::fromUtf8("\xe2\x98\xb0")},
        {"checkmark", QString::fromUtf8("\xe2\x9c\x93")},
        {"checkmark.seal", QString::fromUtf8("\xe2\x9c\xaa")},
        {"checkmark.shield", QString::fromUtf8("\xe2\x9c\x94")},
        {"checkmark.shield.fill", QString::fromUtf8("\xe2\x9c\x94")},
        {"circle", QString::fromUtf8("\xe2\x97\x8b")},
        {"circle.fill", QString::fromUtf8("\xe2\x97\x8f")},
        {"largecircle.fill.circle", QString::fromUtf8("\xe2\x97\x89")},
        {"dock.rectangle", QString::fromUtf8("\xe2\x96\xad")},
        {"exclamationmark.triangle", QString::fromUtf8("\xe2\x9a\xa0")},
        {"exclamationmark.triangle.fill", QString::fromUtf8("\xe2\x9a\xa0")},
        {"eye", QString::fromUtf8("\xe2\x97\x8e")},
        {"folder", QString::fromUtf8("\xe2\x96\xa4")},
        {"gauge.with.dots.needle.33percent", QString::fromUtf8("\xe2\x97\xb4")},
        {"gearshape.2", QString::fromUtf8("\xe2\x9a\x99")},
        {"hand.raised", QString::fromUtf8("\xe2\x98\x9d")},
        {"info.circle", QString::fromUtf8("\xe2\x84\xb9")},
        {"internaldrive", QString::fromUtf8("\xe2\x96\xa3")},
        {"keyboard", QString::fromUtf8("\xe2\x8c\xa8")},
        {"lock.fill", QString::fromUtf8("\xe2\x98\x92")},
        {"minus.circle", QString::fromUtf8("\xe2\x8a\x96")},
        {"plus.circle.fill", QString::fromUtf8("\xe2\x8a\x95")},
        {"questionmark.circle", QString::fromUtf8("?")},
        {"questionmark.folder", QString::fromUtf8("?")},
        {"square.grid.2x2", QString::fromUtf8("\xe2\x96\xa6")},
        {"trash", QString::fromUtf8("\xe2\x9c\x95")},
        {"wifi.slash", QString::fromUtf8("\xe2\x8a\x98")},
    };
    return table;
}

} // namespace

QColor accent() {
    return QApplication::palette().color(QPalette::Highlight);
}
QColor green() {
    return QColor(52, 199, 89);
}
QColor red() {
    return QColor(255, 59, 48);
}
QColor secondary() {
    return QApplication::palette().color(QPalette::PlaceholderText);
}
QColor tertiary() {
    return faded(secondary(), 0.6);
}

QColor faded(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor orange() {
    return QColor(255, 149, 0);
}
QColor controlBackground() {
    return QApplication::palette().color(QPalette::Base);
}
QColor windowBackground() {
    return QApplication::palette().color(QPalette::Window);
}
QColor separator() {
    return QApplication::palette().color(QPalette::Mid);
}
QColor quaternaryFill() {
    return faded(secondary(), 0.12);
}

QFont title() {
    return scaled(1.7);
}
QFont title2() {
    return scaled(1.35);
}
QFont title3() {
    return scaled(1.2);
}
QFont headline() {
    return scaled(1.0, QFont::DemiBold);
}
QFont body() {
    return scaled(1.0);
}
QFont callout() {
    return scaled(0.93);
}
QFont caption() {
    return scaled(0.8);
}
QFont caption2() {
    return scaled(0.73);
}
QFont largeTitle() {
    return scaled(2.2, QFont::Bold);
}

QFont monospaced(QFont font) {
    font.setFamily(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    return font;
}

QFont weighted(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

QIcon symbol(const std::string& name, QColor color, int size) {
    auto found = glyphs().find(name);
    const QString glyph = found != glyphs().end() ? found->second : QStringLiteral("\u2022");
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = QApplication::font();
    font.setPixelSize(size * 2 * 3 / 4);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    painter.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

QString text(const std::string& data) {
    return QString::fromStdString(L(data));
}

QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

} // namespace hushmark::window::style
