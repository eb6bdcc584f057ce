/*
 * Draws a small System Settings window as a guide and lets two strokes pulse over it, one on the
 * profile row and one round the dialog's main button. The first show starts a timeline, unless
 * Reduce Motion is on; its ticks set the phase and ask for a repaint of the bands from pulsed()
 * alone. paintEvent() keeps the motionless picture in a pixmap, so text and shapes are not laid
 * out again for each frame, and strokes the pulse over it. Picture and pulse take their two
 * rectangles from places(), and a resize or an appearance change drops both caches.
 */
#include "app/window/SettingsGuide.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Style.hpp"
#include "platform/Preferences.hpp"

#include <QApplication>
#include <QEasingCurve>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimeLine>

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
    // The face grows leftwards from `right`, so a longer translation keeps its right edge: text 40
    // points wide ending at 322 gives a face 56 wide that starts at 266.
    const double width = metrics.horizontalAdvance(text) + 16;
    return {right - width, top, width, metrics.height() + 6.0};
}

// The fonts the picture is drawn in.
struct Fonts {
    // The order of the members matters: they are initialised as declared, and the bold fonts and
    // the metrics are built from members above them.
    QFont caption = style::caption(), caption2 = style::caption2();
    QFont captionBold = style::weighted(caption, QFont::DemiBold);
    QFont caption2Bold = style::weighted(caption2, QFont::DemiBold);
    QFontMetrics captionMetrics{caption}, caption2Metrics{caption2}, caption2BoldMetrics{caption2Bold};
};

// The main button's text.
QString mainText(bool remove) {
    // places() measures this text and paintStill() draws it; taken from two sources, the face
    // might not fit its words.
    return remove ? key("Remove") : key("Install\xe2\x80\xa6");
}

} // namespace

const SettingsGuide::Places& SettingsGuide::places() const {
    // Measured on first use and kept until a resize or an appearance change resets it, so a
    // returned reference must not be held beyond the current call.
    if (places_) return *places_;
    const Fonts fonts;
    // At the hinted width of 340 the pane runs from 130 to 330.
    const double left = sidebarWidth + 10, right = width() - 10.0, paneWidth = right - left;
    const double line = fonts.captionMetrics.height();
    // Adds up what paintStill() draws above the row: 10 points of margin, the path line, 9, the
    // section heading and 9. Spacing changed there must be changed here too, or the row drifts
    // from its heading.
    const double rowTop = titleBarHeight + 10 + line + 9 + fonts.caption2BoldMetrics.height() + 9;
    const double textHeight = line + 1 + fonts.caption2Metrics.height();
    const QRectF row(left, rowTop, paneWidth, textHeight + 16);
    // Below the row come the 9 points to the dialog, its 8 of padding, its line of text and 8
    // more.
    const double facesTop = row.bottom() + 9 + 8 + fonts.caption2Metrics.height() + 8;
    places_ = Places{row, faceRect(fonts.caption2BoldMetrics, mainText(remove_), right - 8, facesTop)};
    return *places_;
}

QRegion SettingsGuide::pulsed() const {
    // The bands the outline (up to 3 points, centred on the row's edge) and the ring (up to 4
    // points, 3 outside the face) can reach, with a pixel for the smoothing; the rounded corners
    // reach further in.
    const Places& at = places();
    // The outer rectangle less the inner one leaves a hollow frame, so the words inside are not
    // painted again at every tick. A row from 100 to 150 gives 97 to 153 without 110 to 140.
    const auto band = [](const QRectF& shape, double out, double in) {
        return QRegion(shape.adjusted(-out, -out, out, out).toAlignedRect()) -
               QRegion(shape.adjusted(in, in, -in, -in).toAlignedRect());
    };
    return band(at.row, 3, 10) + band(at.mainFace, 7, 2);
}

SettingsGuide::SettingsGuide(bool remove, QWidget* parent) : QWidget(parent), remove_(remove) {
    setFixedHeight(titleBarHeight + bodyHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // It paints every pixel of its own, the sheet's colour in its corners: a frame of the pulse
    // paints the guide alone, nothing behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The words are painted, not held in labels, so this name is what assistive software can read
    // out.
    setAccessibleName(
        remove ? key("System Settings, General, Device Management. Select the Hushmark profile and click the "
                     "minus button to remove it.")
               : key("System Settings, General, Device Management. Double-click the Hushmark profile under "
                     "Downloaded, then click Install."));
    style::onAppearanceChange(this, [this] {
        // The colours are fixed in the pixmap and the font heights in the places, so both must go
        // before the repaint.
        still_ = QPixmap();
        places_.reset();
        update();
    });
}

QSize SettingsGuide::sizeHint() const {
    return {340, titleBarHeight + bodyHeight};
}

bool SettingsGuide::reduceMotion() {
    const std::string domain = "com.apple.universalaccess";
    platform::preferences::appSynchronize(domain);
    const auto value = platform::preferences::copyAppValue("reduceMotion", domain);
    // A missing value, or one that is not a boolean, counts as Reduce Motion being off.
    return value && value->boolean() && *value->boolean();
}

void SettingsGuide::showEvent(QShowEvent*) {
    // The flag is set before the setting is read, so the choice is made once: showing the guide
    // again neither starts a second timeline nor asks again. With motion reduced the phase stays 0
    // and the row keeps its thin outline.
    if (shown_) return;
    shown_ = true;
    if (reduceMotion()) return;
    // 1.1 seconds out and 1.1 seconds back, eased both ways, for as long as the guide lives; 30
    // frames a second are smooth for strokes this thin and cost half of what 60 would.
    pulse_ = new QTimeLine(2 * 1100, this);
    // Zero loops means without end.
    pulse_->setLoopCount(0);
    // A timeline eases by default; the handler below eases each half itself and needs plain time.
    pulse_->setEasingCurve(QEasingCurve::Linear);
    pulse_->setUpdateInterval(1000 / 30);
    connect(pulse_, &QTimeLine::valueChanged, this, [this](qreal time) {
        const QEasingCurve ease(QEasingCurve::InOutSine);
        // Folds one run into out and back: times 0.25 and 0.75 both give 0.5, and 0.5 gives 1.
        // Start and end both give 0, so the loop has no jump.
        phase_ = ease.valueForProgress(time < 0.5 ? 2 * time : 2 - 2 * time);
        update(pulsed());
    });
    pulse_->start();
}

void SettingsGuide::resizeEvent(QResizeEvent*) {
    // Qt repaints the widget after a resize by itself, so dropping what was made for the old size
    // is enough.
    still_ = QPixmap();
    places_.reset();
}

void SettingsGuide::paintEvent(QPaintEvent* event) {
    const double ratio = devicePixelRatioF();
    // The ratio is compared too, because a move to another screen can change it without a resize.
    if (still_.isNull() || still_.devicePixelRatio() != ratio) {
        // The pixmap is sized in device pixels, 680 by 456 for 340 by 228 points at ratio 2; with
        // the ratio set on it, paintStill() can go on counting in points.
        still_ = QPixmap((QSizeF(size()) * ratio).toSize());
        still_.setDevicePixelRatio(ratio);
        QPainter picture(&still_);
        paintStill(picture);
    }
    QPainter painter(this);
    for (const QRect& area : event->region()) painter.drawPixmap(area, still_, QRectF(area));
    paintPulse(painter);
}

// Everything but the two strokes of the pulse, drawn once.
void SettingsGuide::paintStill(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor primary = QApplication::palette().color(QPalette::WindowText);
    const QColor accent = style::accent();
    const Fonts fonts;
    const QFontMetrics& captionMetrics = fonts.captionMetrics;
    const QFontMetrics& caption2Metrics = fonts.caption2Metrics;
    const QFontMetrics& caption2BoldMetrics = fonts.caption2BoldMetrics;
    const Places& at = places();

    // The sheet's colour around the window's rounded corners.
    painter.fillRect(rect(), style::windowBackground());
    // The window: a rounded shape that clips everything inside it.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath window = style::rounded(frame, 10);
    painter.fillPath(window, style::windowBackground());
    // The clip lasts until restore(). The edge is stroked after that, since this same path would
    // cut away the outer half of its line.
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
    painter.setFont(fonts.caption);
    painter.setPen(style::secondary());
    // After the three buttons x is 58, so the title starts at 64 and ends 10 points before the
    // right edge.
    painter.drawText(QRectF(x + 6, 0, width() - x - 16, titleBarHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     key("System Settings"));

    // Sidebar, with General selected.
    const double bodyTop = titleBarHeight;
    painter.fillRect(QRectF(0, bodyTop, sidebarWidth, bodyHeight),
                     style::faded(style::quaternaryFill(), 0.35));
    double y = bodyTop + 10;
    const double line = captionMetrics.height();
    // Draws at y and then moves y on, so the order of the calls is the order in the sidebar.
    // General is drawn between the two loops because its filled shape is 4 points taller than a
    // line.
    const auto sidebarRow = [&](const QString& text) {
        painter.setPen(primary);
        painter.drawText(QRectF(10, y, sidebarWidth - 20, line), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += line + 7;
    };
    painter.setFont(fonts.caption);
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
    painter.setFont(fonts.caption);
    painter.setPen(style::secondary());
    painter.drawText(QRectF(left, y, paneWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                     key("General \xe2\x80\xba Device Management"));
    y += line + 9;
    painter.setFont(fonts.caption2Bold);
    painter.drawText(QRectF(left, y, paneWidth, caption2BoldMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, remove_ ? key("Profiles") : key("Downloaded"));

    // The profile row: the first place the user acts.
    const QRectF& row = at.row;
    // From here the positions hang on the shared rectangle, not on the y added up above, so the
    // pulse's outline lies exactly on this row.
    y = row.top();
    painter.fillPath(style::rounded(row, 7), style::controlBackground());
    const int iconSize = captionMetrics.height();
    painter.drawPixmap(QPointF(left + 8, row.center().y() - iconSize / 2.0),
                       style::symbol("checkmark.shield", primary, iconSize).pixmap(iconSize, iconSize));
    const double textLeft = left + 8 + iconSize + 8;
    painter.setFont(fonts.captionBold);
    painter.setPen(primary);
    painter.drawText(QRectF(textLeft, y + 8, right - textLeft - 8, captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, key("Hushmark"));
    painter.setFont(fonts.caption2);
    painter.setPen(style::secondary());
    painter.drawText(
        QRectF(textLeft, y + 8 + captionMetrics.height() + 1, right - textLeft - 8, caption2Metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        remove_ ? key("Select, then click \xe2\x88\x92") : key("Double-click to review"));
    y = row.bottom() + 9;

    // The dialog with its two button faces.
    const double dialogHeight = 8 + caption2Metrics.height() + 8 + caption2Metrics.height() + 6 + 8;
    const QRectF dialog(left, y, paneWidth, dialogHeight);
    painter.fillPath(style::rounded(dialog, 7), style::controlBackground());
    painter.setFont(fonts.caption2);
    painter.setPen(style::secondary());
    painter.drawText(QRectF(left + 8, y + 8, paneWidth - 16, caption2Metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     remove_ ? key("Remove \xe2\x80\x9cHushmark\xe2\x80\x9d?")
                             : key("\xe2\x80\x9cHushmark\xe2\x80\x9d wants to install"));
    const QRectF& mainFace = at.mainFace;
    const QString cancelText = key("Cancel");
    // Placed from the main face leftwards with a gap of 6, and measured in the regular font that
    // is set at this point; the main face was measured in the bold one set below.
    const QRectF cancelFace = faceRect(caption2Metrics, cancelText, mainFace.left() - 6, mainFace.top());
    QPen cancelPen(style::tertiary());
    cancelPen.setWidthF(1);
    painter.strokePath(style::rounded(cancelFace.adjusted(0.5, 0.5, -0.5, -0.5), 5), cancelPen);
    painter.setPen(primary);
    painter.drawText(cancelFace, Qt::AlignCenter, cancelText);
    painter.fillPath(style::rounded(mainFace, 5), accent);
    painter.setFont(fonts.caption2Bold);
    painter.setPen(Qt::white);
    painter.drawText(mainFace, Qt::AlignCenter, mainText(remove_));
    painter.restore();

    QPen edge(style::separator());
    edge.setWidthF(1);
    painter.strokePath(window, edge);
}

// The pulse's two strokes in the accent colour: the row's outline and the ring round the main button.
void SettingsGuide::paintPulse(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = style::accent();
    const Places& at = places();
    QPen outline(accent);
    outline.setWidthF(1.5 + 1.5 * phase_);
    painter.strokePath(style::rounded(at.row, 7), outline);
    // A pen of width 0 is a hairline in Qt, not nothing, so the ring must be skipped at phase 0.
    if (phase_ > 0) {
        QPen ring(style::faded(accent, 0.5));
        ring.setWidthF(4 * phase_);
        // The stroke is centred 3 points outside the face, so at full width it covers 1 to 5
        // points outside. A wider stroke here needs a wider band in pulsed().
        painter.strokePath(style::rounded(at.mainFace.adjusted(-3, -3, 3, 3), 7), ring);
    }
}

} // namespace hushmark::window
