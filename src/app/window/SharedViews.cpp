#include "app/window/SharedViews.hpp"

#include "app/window/Style.hpp"

#include <QPainter>

namespace hushmark::window {

StepBadge::StepBadge(int number, bool done, bool active, QWidget* parent)
    : QWidget(parent), number_(number), done_(done), active_(active) {
    setFixedSize(22, 22);
}

void StepBadge::setState(bool done, bool active) {
    done_ = done;
    active_ = active;
    update();
}

QSize StepBadge::sizeHint() const {
    return {22, 22};
}

void StepBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(done_     ? style::green()
                     : active_ ? style::accent()
                               : style::faded(style::secondary(), 0.25));
    painter.drawEllipse(rect());
    painter.setPen(done_ || active_ ? QColor(Qt::white) : style::secondary());
    QFont font = style::caption();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter,
                     done_ ? QString::fromUtf8("\xe2\x9c\x93") : QString::number(number_));
}

InfoButton::InfoButton(std::string title, std::string text, QWidget* parent)
    : QToolButton(parent), title_(std::move(title)), text_(std::move(text)) {
    setAutoRaise(true);
    setIcon(style::symbol("info.circle", style::secondary()));
    setToolTip(style::text(title_));
}

} // namespace hushmark::window
