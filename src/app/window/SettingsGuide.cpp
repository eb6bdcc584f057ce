#include "app/window/SettingsGuide.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Style.hpp"
#include "platform/Preferences.hpp"

#include <QApplication>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

namespace hushmark::window {

namespace {

constexpr int titleBarHeight = 28;
constexpr int bodyHeight = 200;
constexpr int sidebarWidth = 120;

QString key(const char* text) {
    return QString::fromStdString(L(text));
}

// A face of a dialog button: its text with 8 points of margin left and right and 3 above and below.
QRectF faceRect(const QFontMetrics& metrics, const QString& text, double right, double top) {
    const double width = metrics.horizontalAdvance(text) + 16;
    return {right - width, top, width, metrics.height() + 6.0};
}

} // namespace

SettingsGuide::SettingsGuide(bool remove, QWidget* parent) : QWidget(parent), remove_(remove) {
    setFixedHeight(titleBarHeight + bodyHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(
        remove ? key("System Settings, General, Device Management. Select the Hushmark profile and click the "
                     "minus button to remove it.")
               : key("System Settings, General, Device Management. Double-click the Hushmark profile under "
                     "Downloaded, then click Install."));
}

QSize SettingsGuide::sizeHint() const {
    return {340, titleBarHeight + bodyHeight};
}

bool SettingsGuide::reduceMotion() {
    const std::string domain = "com.apple.universalaccess";
    platform::preferences::appSynchronize(domain);
    const auto value = platform::preferences::copyAppValue("reduceMotion", domain);
    return value && value->boolean() && *value->boolean();
}

void SettingsGuide::showEvent(QShowEvent*) {
    if (shown_) return;
    shown_ = true;
    if (reduceMotion()) return;
    // 1.1 seconds out and 1.1 seconds back, eased both ways, for as long as the guide lives.
    animation_ = new QSequentialAnimationGroup(this);
    for (const auto& [from, to] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}}) {
        auto* half = new QVariantAnimation(animation_);
        half->setStartValue(from);
        half->setEndValue(to);
        half->setDuration(1100);
        half->setEasingCurve(QEasingCurve::InOutSine);
        connect(half, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            phase_ = value.toDouble();
            update();
        });
        animation_->addAnimation(half);
    }
    animation_->setLoopCount(-1);
    animation_->start();
}

void SettingsGuide::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor primary = QApplication::palette().color(QPalette::WindowText);
    const QColor accent = style::accent();
    const QFont caption = style::caption(), caption2 = style::caption2();
    const QFontMetrics captionMetrics(caption), caption2Metrics(caption2);
    const QFont captionBold = style::weighted(caption, QFont::DemiBold);
    const QFont caption2Bold = style::weighted(caption2, QFont::DemiBold);
    const QFontMetrics caption2BoldMetrics(caption2Bold);

    // The window: a rounded shape that clips everything inside it.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath window = style::rounded(frame, 10);
    painter.fillPath(window, style::windowBackground());
    painter.save();
    painter.setClipPath(window);

    // Title bar: the three window buttons and the title.
    painter.fillRect(QRectF(0, 0, width(), titleBarHeight), style::faded(style::quaternaryFill(), 0.6));
    const QColor lights[] = {QColor::fromRgbF(1.0f, 0.37f, 0.34f), QColor::fromRgbF(1.0f, 0.74f, 0.18f),
                             QColor::fromRgbF(0.16f, 0.78f, 0.25f)};
    double x = 10;
    painter.setPen(Qt::NoPen);
    for (const QColor& light : lights) {
        painter.setBrush(light);
        painter.drawEllipse(QRectF(x, (titleBarHeight - 10) / 2.0, 10, 10));
        x += 16;
    }
    painter.setFont(caption);
    painter.setPen(style::secondary());
    painter.drawText(QRectF(x + 6, 0, width() - x - 16, titleBarHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     key("System Settings"));

    // Sidebar, with General selected.
    const double bodyTop = titleBarHeight;
    painter.fillRect(QRectF(0, bodyTop, sidebarWidth, bodyHeight),
                     style::faded(style::quaternaryFill(), 0.35));
    double y = bodyTop + 10;
    const double line = captionMetrics.height();
    const auto sidebarRow = [&](const QString& text) {
        painter.setPen(primary);
        painter.drawText(QRectF(10, y, sidebarWidth - 20, line), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += line + 7;
    };
    painter.setFont(caption);
    for (const char* item : {"Wi-Fi", "Bluetooth", "Network"}) sidebarRow(key(item));
    const QString general = key("General");
    const QRectF selected(10, y, captionMetrics.horizontalAdvance(general) + 12, line + 4);
    painter.fillPath(style::rounded(selected, 5), accent);
    painter.setPen(Qt::white);
    painter.drawText(selected, Qt::AlignCenter, general);
    y += selected.height() + 7;
    for (const char* item : {"Appearance", "Privacy & Security"}) sidebarRow(key(item));

    // The pane.
    const double left = sidebarWidth + 10, right = width() - 10.0, paneWidth = right - left;
    y = bodyTop + 10;
    painter.setFont(caption);
    painter.setPen(style::secondary());
    painter.drawText(QRectF(left, y, paneWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                     key("General \xe2\x80\xba Device Management"));
    y += line + 9;
    painter.setFont(caption2Bold);
    painter.drawText(QRectF(left, y, paneWidth, caption2BoldMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, remove_ ? key("Profiles") : key("Downloaded"));
    y += caption2BoldMetrics.height() + 9;

    // The profile row, outlined in the accent colour: the first place the user acts.
    const double textHeight = captionMetrics.height() + 1 + caption2Metrics.height();
    const QRectF row(left, y, paneWidth, textHeight + 16);
    const QPainterPath rowShape = style::rounded(row, 7);
    painter.fillPath(rowShape, style::controlBackground());
    const int iconSize = captionMetrics.height();
    painter.drawPixmap(QPointF(left + 8, row.center().y() - iconSize / 2.0),
                       style::symbol("checkmark.shield", primary, iconSize).pixmap(iconSize, iconSize));
    const double textLeft = left + 8 + iconSize + 8;
    painter.setFont(captionBold);
    painter.setPen(primary);
    painter.drawText(QRectF(textLeft, y + 8, right - textLeft - 8, captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, key("Hushmark"));
    painter.setFont(caption2);
    painter.setPen(style::secondary());
    painter.drawText(
        QRectF(textLeft, y + 8 + captionMetrics.height() + 1, right - textLeft - 8, caption2Metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        remove_ ? key("Select, then click \xe2\x88\x92") : key("Double-click to review"));
    QPen outline(accent);
    outline.setWidthF(1.5 + 1.5 * phase_);
    painter.strokePath(rowShape, outline);
    y = row.bottom() + 9;

    // The dialog with its two button faces; the main one carries the ring.
    const double dialogHeight = 8 + caption2Metrics.height() + 8 + caption2Metrics.height() + 6 + 8;
    const QRectF dialog(left, y, paneWidth, dialogHeight);
    painter.fillPath(style::rounded(dialog, 7), style::controlBackground());
    painter.setFont(caption2);
    painter.setPen(style::secondary());
    painter.drawText(QRectF(left + 8, y + 8, paneWidth - 16, caption2Metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     remove_ ? key("Remove \xe2\x80\x9cHushmark\xe2\x80\x9d?")
                             : key("\xe2\x80\x9cHushmark\xe2\x80\x9d wants to install"));
    const double facesTop = y + 8 + caption2Metrics.height() + 8;
    const QString mainText = remove_ ? key("Remove") : key("Install\xe2\x80\xa6");
    const QRectF mainFace = faceRect(caption2BoldMetrics, mainText, right - 8, facesTop);
    const QString cancelText = key("Cancel");
    const QRectF cancelFace = faceRect(caption2Metrics, cancelText, mainFace.left() - 6, facesTop);
    QPen cancelPen(style::tertiary());
    cancelPen.setWidthF(1);
    painter.strokePath(style::rounded(cancelFace.adjusted(0.5, 0.5, -0.5, -0.5), 5), cancelPen);
    painter.setPen(primary);
    painter.drawText(cancelFace, Qt::AlignCenter, cancelText);
    painter.fillPath(style::rounded(mainFace, 5), accent);
    painter.setFont(caption2Bold);
    painter.setPen(Qt::white);
    painter.drawText(mainFace, Qt::AlignCenter, mainText);
    if (phase_ > 0) {
        QPen ring(style::faded(accent, 0.5));
        ring.setWidthF(4 * phase_);
        painter.strokePath(style::rounded(mainFace.adjusted(-3, -3, 3, 3), 7), ring);
    }
    painter.restore();

    QPen edge(style::separator());
    edge.setWidthF(1);
    painter.strokePath(window, edge);
}

} // namespace hushmark::window
