#include "app/window/SettingsGuide.hpp"

#include <QPainter>

namespace hushmark::window {

SettingsGuide::SettingsGuide(bool remove, QWidget* parent) : QWidget(parent), remove_(remove) {}

QSize SettingsGuide::sizeHint() const {
    return {340, 220};
}

void SettingsGuide::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 10, 10);
    painter.drawText(rect(), Qt::AlignCenter, remove_ ? QStringLiteral("Remove") : QStringLiteral("Install"));
}

} // namespace hushmark::window
