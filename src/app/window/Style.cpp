/*
 * Draws the window's controls and supplies its colours, fonts and symbol images, in a light and a
 * dark form. One Appearance held in current() decides the colours: accent() and the helpers pick()
 * and ink() read it at every call, so a colour kept by a caller goes out of date when the
 * appearance changes. install() sets the style, applies the appearance read from the preferences
 * and starts a file watch; each later change runs through readAppearance() and setAppearance(),
 * which swaps the palette and then calls the listeners. Buttons carry their look as dynamic
 * properties, written by setKind() and setDestructive() and read back by WindowStyle when it
 * measures and paints. The shared state sits in unlocked function statics, so use all of it from
 * the GUI thread, after the QApplication exists.
 */
#include "app/window/Style.hpp"

#include "app/model/L10n.hpp"
#include "platform/Paths.hpp"
#include "platform/Preferences.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>
#include <utility>
#include <vector>

namespace hushmark::window::style {

namespace {

// Dynamic properties link the setters at the end of the file to WindowStyle, which is handed only
// a const QWidget. A button that never went through setKind() has an empty kind and falls through
// to the standard look.
const char* const kindProperty = "hushmarkButtonKind";
const char* const largeProperty = "hushmarkLargeControl";
const char* const destructiveProperty = "hushmarkDestructive";

// The single appearance behind the colours. setAppearance() is the one place that writes it;
// writing it elsewhere would leave the palette and the listeners behind.
Appearance& current() {
    static Appearance shown;
    return shown;
}

bool dark() {
    return current().dark;
}

// The second colour is the one for the dark appearance. The choice is made at the call, so the
// result doesn't follow a later change.
QColor pick(QColor light, QColor dim) {
    return dark() ? dim : light;
}

// The label colour of the appearance at an opacity: black on light, white on dark.
QColor ink(double lightOpacity, double darkOpacity) {
    // Only one of the two opacities is used at a time, so a 0 marks the side a caller never
    // reaches or wants invisible: ink(0.1, 0) is a faint black on light and fully transparent on
    // dark.
    return dark() ? QColor::fromRgbF(1, 1, 1, static_cast<float>(darkOpacity))
                  : QColor::fromRgbF(0, 0, 0, static_cast<float>(lightOpacity));
}

// The accent colours of the Mac's General settings, by their "AppleAccentColor" number.
QColor accentFor(std::optional<std::int64_t> number) {
    // An absent number is turned into 4, which has no case of its own and so reaches the default,
    // blue, together with unknown numbers.
    switch (number.value_or(4)) {
    case -1:
        return pick({142, 142, 147}, {152, 152, 157}); // graphite
    case 0:
        return red();
    case 1:
        return orange();
    case 2:
        return pick({255, 204, 0}, {255, 214, 10}); // yellow
    case 3:
        return green();
    case 5:
        return pick({175, 82, 222}, {191, 90, 242}); // purple
    case 6:
        return pick({255, 45, 85}, {255, 55, 95}); // pink
    default:
        return pick({0, 122, 255}, {10, 132, 255}); // blue
    }
}

// Starts from the application's font at each call, so the sizes keep their proportions to it: a 10
// point font gives title() 17 points. The application font must be sized in points, because
// pointSizeF() is -1 for one sized in pixels.
QFont scaled(double factor, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// The opaque colour that `color` makes over `behind`.
QColor over(const QColor& color, const QColor& behind) {
    // Plain alpha blending per channel, with `behind` taken as opaque. Black at 0.26 over white
    // gives 1 - 0.26 = 0.74 in each channel, about 189 of 255.
    const double a = color.alphaF();
    return QColor::fromRgbF(static_cast<float>(color.redF() * a + behind.redF() * (1 - a)),
                            static_cast<float>(color.greenF() * a + behind.greenF() * (1 - a)),
                            static_cast<float>(color.blueF() * a + behind.blueF() * (1 - a)));
}

// Must run after current() holds the new appearance, since each colour here is derived from it.
QPalette paletteNow() {
    QPalette palette;
    const QColor window = windowBackground(), base = controlBackground();
    // Text is flattened over the control background, and the same opaque colours serve for
    // WindowText on the slightly different window background.
    const QColor text = over(primary(), base), soft = over(secondary(), base), faint = over(tertiary(), base);
    // All three groups are filled so that an inactive window looks like an active one; only the
    // disabled group differs, in its text and its highlight.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, over(quaternaryFill(), base));
        palette.setColor(group, QPalette::Button, base);
        palette.setColor(group, QPalette::WindowText, off ? faint : text);
        palette.setColor(group, QPalette::Text, off ? faint : text);
        palette.setColor(group, QPalette::ButtonText, off ? faint : text);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, soft);
        palette.setColor(group, QPalette::Highlight, off ? over(quaternary(), base) : accent());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, accent());
        palette.setColor(group, QPalette::LinkVisited, accent());
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Light, over(ink(0.02, 0.2), base));
        palette.setColor(group, QPalette::Midlight, over(ink(0.06, 0.14), base));
        palette.setColor(group, QPalette::Mid, over(ink(0.16, 0.22), window));
        palette.setColor(group, QPalette::Dark, over(ink(0.3, 0.4), window));
        palette.setColor(group, QPalette::Shadow, ink(0.4, 0.7));
    }
    return palette;
}

// Views that rebuild themselves when the appearance changes, each while its context lives.
std::vector<std::pair<QPointer<QObject>, std::function<void()>>>& listeners() {
    static std::vector<std::pair<QPointer<QObject>, std::function<void()>>> list;
    return list;
}

// Goes through a copy, so a listener added during the round is first called at the next change.
// The context is tested again just before each call, because an earlier callback may have
// destroyed it.
void tellListeners() {
    auto& list = listeners();
    std::erase_if(list, [](const auto& entry) { return entry.first.isNull(); });
    const auto now = list; // a listener may add others while it runs
    for (const auto& [context, changed] : now)
        if (!context.isNull()) changed();
}

// Gives an empty string for a null widget or one without the property, which callers treat as the
// standard kind.
QString kindOf(const QWidget* widget) {
    return widget != nullptr ? widget->property(kindProperty).toString() : QString();
}

bool largeOf(const QWidget* widget) {
    return widget != nullptr && widget->property(largeProperty).toBool();
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Both flags are needed: the first says the control has the focus, the second that the keyboard
// was used to move it. With the first alone, focus gained in another way would draw a ring too.
bool keyboardFocus(const QStyleOption* option) {
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange);
}

// The face of a standard or prominent control: a rounded fill, a hairline, and the focus ring.
void drawFace(QPainter* painter, const QRectF& face, bool prominent, const QStyleOption* option) {
    const bool enabled = option->state & QStyle::State_Enabled;
    // A checked button carries State_On and so keeps the pressed look while it is checked.
    const bool pressed = option->state & (QStyle::State_Sunken | QStyle::State_On);
    // `face` comes without the focus margin, so a large button arrives here at 30 high and gets
    // radius 7, while a regular one at 24 gets 6.
    const double radius = face.height() >= largeControlHeight ? 7 : 6;
    const QPainterPath shape = roundedPath(face, radius);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A disabled prominent button loses the accent for a faint fill. labelColor() matches this by
    // testing for disabled before it picks white, which would hardly show on that fill.
    if (prominent && enabled) {
        painter->fillPath(shape, pressed ? accent().darker(118) : accent());
    } else if (prominent) {
        painter->fillPath(shape, quaternaryFill());
    } else {
        // The light face has a shadow 0.6 pixels lower, painted first so that the face covers all
        // but its bottom edge.
        if (!dark()) painter->fillPath(roundedPath(face.translated(0, 0.6), radius), ink(0.1, 0));
        painter->fillPath(shape, dark() ? ink(0, pressed ? 0.26 : 0.16)
                                        : (pressed ? QColor(230, 230, 230) : Qt::white));
        painter->setPen(QPen(ink(0.14, 0.08), 0.8));
        // The outline is moved in by 0.4, half the pen's 0.8, so that the whole stroke stays
        // within the face.
        painter->drawPath(roundedPath(face.adjusted(0.4, 0.4, -0.4, -0.4), radius));
    }
    // Drawn last, so the ring lies over the fill and the hairline.
    if (keyboardFocus(option)) drawFocusRing(*painter, shape);
    painter->restore();
}

// The one style of the window's controls, over Fusion: buttons in their two looks, check boxes,
// tool buttons, and a focus ring around whatever has the keyboard's focus.
class WindowStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style, which handles whatever the overrides below
    // pass on.
    WindowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void polish(QWidget* widget) override {
        // The policy is set on every kind of button, check boxes and tool buttons included, and
        // replaces one given before the widget was polished. A button that should take focus from
        // a click needs its policy set afterwards.
        QProxyStyle::polish(widget);
        // As on the Mac, a click leaves the focus where it was; the keyboard moves it to controls.
        if (qobject_cast<QAbstractButton*>(widget) != nullptr) widget->setFocusPolicy(Qt::TabFocus);
    }
    using QProxyStyle::polish;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_ButtonShiftHorizontal:
        case PM_ButtonShiftVertical:
        case PM_ButtonDefaultIndicator:
            // With no shift, a label stays in place while its button is pressed; only the face
            // changes.
            return 0;
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            // The 14 pixel box plus room for the focus ring on both sides, 20 in all.
            // drawCheckBox() uses the same 14, so change the two together.
            return 14 + 2 * focusMargin;
        case PM_CheckBoxLabelSpacing:
            return 4;
        case PM_ScrollBarExtent:
            return 12;
        case PM_ScrollBarSliderMin:
            // The same minimum as the 28 in subControlRect(), which works out the thumb itself.
            return 28;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        if (type == CT_PushButton) {
            // The extra sizes here must match what the drawing code takes off again: the focus
            // margin is added on each side here and removed in drawBevel() and in the tool
            // button's panel.
            const QString kind = kindOf(widget);
            if (kind == QLatin1String("link")) return contents + QSize(4, 4);
            if (kind == QLatin1String("borderless")) return contents + QSize(8, 8);
            const bool large = largeOf(widget);
            const int padding = large ? 16 : 12;
            // Contents of 50 by 16 in a regular button give a width of max(50 + 24, 60) = 74 and a
            // height of max(24, 22) = 24; the focus margins then make it 80 by 30.
            const int height = std::max(large ? largeControlHeight : controlHeight, contents.height() + 6);
            return {std::max(contents.width() + 2 * padding, large ? 80 : 60) + 2 * focusMargin,
                    height + 2 * focusMargin};
        }
        if (type == CT_ToolButton) {
            const auto* tool = qobject_cast<const QToolButton*>(widget);
            // A tool button that isn't auto-raised gets a full face at the regular control height,
            // with extra width for the chevron when it has a menu. An auto-raised one only grows a
            // little around its contents.
            if (tool != nullptr && !tool->autoRaise())
                return {contents.width() + 20 + (tool->menu() != nullptr ? menuRoom : 0) + 2 * focusMargin,
                        controlHeight + 2 * focusMargin};
            return contents + QSize(2 * focusMargin + 4, 2 * focusMargin + 4);
        }
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    }

    // Scroll bars as on the Mac: no arrows, no groove, a rounded thumb in a faint track.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr)
            return QProxyStyle::subControlRect(control, option, part, widget);
        // The thumb and the page areas on both sides of it are computed together from the bar's
        // whole rectangle, so they cover it without gaps or overlap. Painting takes its thumb from
        // here too, which keeps the drawn thumb and the one that reacts to the mouse in line.
        const bool across = bar->orientation == Qt::Horizontal;
        const QRect all = bar->rect;
        const int length = across ? all.width() : all.height();
        const int range = bar->maximum - bar->minimum;
        // The thumb's share of the bar is the page's share of the whole content. A bar 200 long
        // with range 300 and page step 100 gives 200 * 100 / 400 = 50. The product is taken in 64
        // bits so that long documents don't overflow, and the lower bound shrinks with a bar
        // shorter than 28 because clamp needs its bounds in order. With nothing to scroll, the
        // thumb fills the bar.
        const int thumb = range > 0
                              ? std::clamp(static_cast<int>(static_cast<qint64>(length) * bar->pageStep /
                                                            std::max(1, range + bar->pageStep)),
                                           std::min(length, 28), length)
                              : length;
        // The thumb travels over the length it doesn't fill itself. In the example above, a
        // position of 150 in 0 to 300 starts it at 75 of the free 150, leaving 75 on each side.
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  length - thumb, bar->upsideDown);
        const auto along = [&](int from, int size) {
            return across ? QRect(all.left() + from, all.top(), size, all.height())
                          : QRect(all.left(), all.top() + from, all.width(), size);
        };
        switch (part) {
        case SC_ScrollBarSlider:
            return along(start, thumb);
        case SC_ScrollBarSubPage:
            return along(0, start);
        case SC_ScrollBarAddPage:
            return along(start + thumb, length - start - thumb);
        case SC_ScrollBarGroove:
            return all;
        default:
            // The arrow buttons get an empty rectangle, which leaves them no place on the bar.
            return {};
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if (control == CC_ToolButton) return drawToolButton(option, painter, widget);
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr)
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(bar->rect, ink(0.025, 0.04));
        // The thumb is inset for painting only; the area that takes the mouse keeps the full
        // width. A vertical bar 12 wide shows a thumb 6 wide, with ends rounded at radius 3.
        QRectF thumb = subControlRect(control, option, SC_ScrollBarSlider, widget);
        thumb =
            bar->orientation == Qt::Horizontal ? thumb.adjusted(2, 3, -2, -3) : thumb.adjusted(3, 2, -3, -2);
        const bool held = bar->activeSubControls & SC_ScrollBarSlider && bar->state & State_Sunken;
        painter->fillPath(roundedPath(thumb, std::min(thumb.width(), thumb.height()) / 2),
                          held ? ink(0.5, 0.55) : ink(0.3, 0.35));
        painter->restore();
    }

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        // The label gets the whole button, because sizeFromContents() has already added the
        // padding around it.
        if (element == SE_PushButtonContents) return option->rect;
        return QProxyStyle::subElementRect(element, option, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_PushButtonBevel) return drawBevel(option, painter, widget);
        if (element == CE_Splitter) return painter->fillRect(option->rect, separator());
        if (element == CE_PushButtonLabel) {
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
                QStyleOptionButton label(*button);
                const QColor color = labelColor(option, widget);
                // The colour goes into every group of a copied option, so the base style draws the
                // label in it whichever group it picks. The caller's option stays as it was.
                for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                    label.palette.setColor(group, QPalette::ButtonText, color);
                if (kindOf(widget) == QLatin1String("link")) label.rect = option->rect.adjusted(2, 0, 0, 0);
                QProxyStyle::drawControl(element, &label, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        switch (element) {
        // Returns for every widget, so the base style's own focus rectangle never appears. Push
        // buttons and check boxes paint their ring in drawBevel() and drawCheckBox().
        case PE_FrameFocusRect:
            // Controls draw their own ring; a tool button gets one around its whole face.
            if (qobject_cast<const QToolButton*>(widget) != nullptr && keyboardFocus(option)) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                drawFocusRing(
                    *painter,
                    roundedPath(
                        QRectF(widget->rect()).adjusted(focusMargin, focusMargin, -focusMargin, -focusMargin),
                        5));
                painter->restore();
            }
            return;
        case PE_PanelButtonTool: {
            const auto* tool = qobject_cast<const QToolButton*>(widget);
            const QRectF face =
                QRectF(option->rect).adjusted(focusMargin, focusMargin, -focusMargin, -focusMargin);
            // A tool button that isn't auto-raised looks like a standard push button. An
            // auto-raised one shows nothing until it is pressed.
            if (tool != nullptr && !tool->autoRaise()) return drawFace(painter, face, false, option);
            if (option->state & State_Sunken) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->fillPath(roundedPath(face, 5), quaternaryFill());
                painter->restore();
            }
            return;
        }
        case PE_IndicatorCheckBox:
            return drawCheckBox(option, painter);
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

private:
    // Counted in sizeFromContents() and taken off the label in drawToolButton(); both must use it
    // or the text would run under the chevron.
    static constexpr int menuRoom = 14;

    // A tool button with a menu shows a chevron inside its face, at the trailing end.
    void drawToolButton(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const {
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        // Buttons without a menu, and those with a separate menu part, are left to the base style.
        if (tool == nullptr || !(tool->features & QStyleOptionToolButton::HasMenu) ||
            (tool->features & QStyleOptionToolButton::MenuButtonPopup))
            return QProxyStyle::drawComplexControl(CC_ToolButton, option, painter, widget);
        QStyleOptionToolButton face(*tool);
        // Without this flag the base style doesn't add a menu arrow of its own beside the chevron.
        face.features &= ~QStyleOptionToolButton::HasMenu;
        drawPrimitive(PE_PanelButtonTool, &face, painter, widget);
        QStyleOptionToolButton label(face);
        label.rect = face.rect.adjusted(focusMargin + 2, 0, -menuRoom - focusMargin, 0);
        QProxyStyle::drawControl(CE_ToolButtonLabel, &label, painter, widget);
        // The chevron begins where the label ends. In a button 100 wide the label covers 5 to 82,
        // and the chevron starts at 99 - 3 - 14 + 1 = 83. The added 1 is there because
        // QRect::right() is the last pixel inside, not the edge after it.
        const QRect chevron(face.rect.right() - focusMargin - menuRoom + 1, face.rect.center().y() - 4, 9, 9);
        painter->drawPixmap(
            chevron.topLeft(),
            symbol("chevron.down", (tool->state & State_Enabled) ? secondary() : tertiary(), 9).pixmap(9, 9));
        if (keyboardFocus(option)) drawPrimitive(PE_FrameFocusRect, option, painter, widget);
    }

    static QColor labelColor(const QStyleOption* option, const QWidget* widget) {
        const bool enabled = option->state & State_Enabled;
        const QString kind = kindOf(widget);
        // The order of the tests sets the priority: disabled wins over every look, and prominent
        // and link win over destructive, so red appears only on standard and borderless buttons.
        if (!enabled) return tertiary();
        if (kind == QLatin1String("prominent")) return Qt::white;
        if (kind == QLatin1String("link")) return accent();
        if (widget != nullptr && widget->property(destructiveProperty).toBool()) return red();
        return primary();
    }

    static void drawBevel(const QStyleOption* option, QPainter* painter, const QWidget* widget) {
        const QString kind = kindOf(widget);
        // These two kinds have no face at all. The bevel step still draws their ring, just inside
        // the 2 pixels that sizeFromContents() adds on each side.
        if (kind == QLatin1String("link") || kind == QLatin1String("borderless")) {
            if (keyboardFocus(option)) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                drawFocusRing(*painter, roundedPath(QRectF(option->rect).adjusted(2, 2, -2, -2), 4));
                painter->restore();
            }
            return;
        }
        const QRectF face =
            QRectF(option->rect).adjusted(focusMargin, focusMargin, -focusMargin, -focusMargin);
        drawFace(painter, face, kind == QLatin1String("prominent"), option);
    }

    static void drawCheckBox(const QStyleOption* option, QPainter* painter) {
        const QRectF box = QRectF(option->rect.center() - QPointF(6.5, 6.5), QSizeF(14, 14));
        const QPainterPath shape = roundedPath(box, 3.5);
        const bool on = option->state & State_On;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The opacity dims box and tick together, so a disabled box needs no colours of its own.
        if (!(option->state & State_Enabled)) painter->setOpacity(0.45);
        if (on) {
            painter->fillPath(shape, accent());
            QPen pen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(pen);
            const QPointF at = box.topLeft();
            painter->drawPolyline(
                QPolygonF{at + QPointF(3.4, 7.3), at + QPointF(6, 9.9), at + QPointF(10.7, 4.4)});
        } else {
            painter->fillPath(shape, dark() ? ink(0, 0.1) : QColor(Qt::white));
            painter->setPen(QPen(ink(0.28, 0.28), 0.9));
            painter->drawPath(roundedPath(box.adjusted(0.45, 0.45, -0.45, -0.45), 3.2));
        }
        // Back to full opacity, so that the ring isn't dimmed along with the box.
        painter->setOpacity(1);
        if (keyboardFocus(option)) drawFocusRing(*painter, shape);
        painter->restore();
    }
};

// Reads the appearance again and applies it when it changed; many file events come as one.
void watchAppearance() {
    // Safe to call again at any time: the watcher is made once and later calls only bring its
    // paths up to date. It belongs to the application object, and the QPointer turns null when it
    // is destroyed.
    static QPointer<QFileSystemWatcher> watcher;
    static bool scheduled = false;
    const QString folder = QString::fromStdString((platform::home() / "Library" / "Preferences").string());
    const QString file = folder + QStringLiteral("/") +
                         QString::fromStdString(platform::preferences::anyApplication) +
                         QStringLiteral(".plist");
    if (watcher.isNull()) {
        watcher = new QFileSystemWatcher(QCoreApplication::instance());
        const auto reread = [] {
            // The first event of a burst starts the 30 ms timer and those that follow do nothing,
            // so one save that raises several events leads to one reading.
            if (scheduled) return;
            scheduled = true;
            QTimer::singleShot(30, watcher, [] {
                // Cleared before the reading, so that an event arriving later schedules another
                // one.
                scheduled = false;
                setAppearance(readAppearance());
                watchAppearance(); // a file replaced by a rename is a new file to watch
            });
        };
        QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, reread);
        QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, reread);
    }
    QStringList wanted;
    // The folder is watched as well as the file, so that a file which doesn't exist yet, or was
    // replaced, is noticed when it appears. Paths that don't exist are left out, since the watcher
    // can't add them.
    for (const QString& path : {folder, file})
        if (QFile::exists(path)) wanted << path;
    // Only the differences are applied: paths no longer wanted are removed and new ones added,
    // while a path already watched isn't touched.
    QStringList stale = watcher->files() + watcher->directories();
    for (const QString& path : wanted) stale.removeAll(path);
    if (!stale.isEmpty()) watcher->removePaths(stale);
    QStringList missing;
    for (const QString& path : wanted)
        if (!watcher->files().contains(path) && !watcher->directories().contains(path)) missing << path;
    if (!missing.isEmpty()) watcher->addPaths(missing);
}

// Tells the first setAppearance() from the later ones. Without it, a light appearance with no
// accent would equal the initial value of current() and the palette would never be set.
bool& applied() {
    static bool once = false;
    return once;
}

} // namespace

// Starts from the defaults, light and no accent, and a value that is missing or of another type
// leaves its default in place.
Appearance readAppearance() {
    namespace prefs = platform::preferences;
    prefs::appSynchronize(prefs::anyApplication);
    Appearance appearance;
    if (const auto style = prefs::copyAppValue("AppleInterfaceStyle", prefs::anyApplication))
        appearance.dark = style->text() != nullptr && *style->text() == "Dark";
    if (const auto color = prefs::copyAppValue("AppleAccentColor", prefs::anyApplication)) {
        // The number may be stored as an integer or as text; "5" and 5 both give purple. Text that
        // isn't a number, or is too large for one, makes stoll throw, which is caught here so that
        // a bad preference can't stop the window.
        if (const auto* number = color->integer()) {
            appearance.accent = *number;
        } else if (const auto* text = color->text()) {
            try {
                appearance.accent = std::stoll(*text);
            } catch (const std::exception&) {
                // Not a number: the default accent.
            }
        }
    }
    return appearance;
}

const Appearance& appearance() {
    return current();
}

void setAppearance(const Appearance& next) {
    // Compared before the assignment below, which would make the two equal.
    const bool changed = !applied() || current() != next;
    current() = next;
    if (!changed) return;
    applied() = true;
    // The order matters: the new appearance is stored first because paletteNow() reads it, and
    // listeners come last so that they find both the colours and the palette changed.
    QApplication::setPalette(paletteNow());
    tellListeners();
}

void install() {
    // Any proxy style already in place counts as installed, so a second call doesn't stack another
    // one. The application takes ownership of the new style.
    if (qobject_cast<QProxyStyle*>(QApplication::style()) == nullptr) QApplication::setStyle(new WindowStyle);
    setAppearance(readAppearance());
    watchAppearance();
}

void onAppearanceChange(QObject* context, std::function<void()> changed) {
    // Pages build their views again often; the listeners of views gone go with each new one.
    auto& list = listeners();
    // Entries are dropped when their context is gone, so a null context would be dropped before it
    // is ever called. `changed` may use what its context owns, but nothing that can die earlier.
    std::erase_if(list, [](const auto& entry) { return entry.first.isNull(); });
    list.emplace_back(context, std::move(changed));
}

QColor accent() {
    return accentFor(current().accent);
}
// This green, the orange and the red are fixed pairs for light and dark. They don't follow the
// accent, but accentFor() uses them when the accent is one of these colours.
QColor green() {
    return pick({52, 199, 89}, {48, 209, 88});
}
QColor orange() {
    return pick({255, 149, 0}, {255, 159, 10});
}
QColor red() {
    return pick({255, 59, 48}, {255, 69, 58});
}
// The label colours are translucent, so they take on some of what lies behind them. Use over()
// where an opaque colour is needed, as paletteNow() does.
QColor primary() {
    return ink(0.85, 0.85);
}
QColor secondary() {
    return ink(0.5, 0.55);
}
QColor tertiary() {
    return ink(0.26, 0.25);
}
QColor quaternary() {
    return ink(0.1, 0.1);
}

QColor faded(QColor color, double opacity) {
    // Multiplies the alpha already there instead of replacing it: a colour at 0.5 faded by 0.5
    // ends at 0.25.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor controlBackground() {
    return pick({255, 255, 255}, {44, 44, 46});
}
QColor windowBackground() {
    return pick({236, 236, 236}, {30, 30, 32});
}
QColor sidebarBackground() {
    return pick({226, 226, 228}, {40, 40, 42});
}
QColor separator() {
    return ink(0.12, 0.14);
}
QColor quaternaryFill() {
    return quaternary();
}

// These fonts are built anew at each call from the application's font, so a widget that was given
// one keeps it until it is set again.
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
    // The hint asks the font matching for another fixed-width face where the named family isn't
    // installed.
    font.setStyleHint(QFont::Monospace);
    return font;
}

QFont weighted(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

// Looks for the same resource path that symbol() loads. It is the way to find out about a missing
// drawing, since symbol() reports none and returns a blank image.
bool hasSymbol(const std::string& name) {
    return QFile::exists(QStringLiteral(":/symbols/") + QString::fromStdString(name) +
                         QStringLiteral(".svg"));
}

// The pixmap is cached under everything that shapes it: name, colour with its alpha, size and
// pixel ratio. Light and dark versions therefore live side by side, and entries are never removed,
// so a colour or size that varies without end would make the cache grow.
QIcon symbol(const std::string& name, QColor color, int size) {
    static QHash<QString, QPixmap> made;
    const qreal ratio = std::max<qreal>(1, qApp != nullptr ? qApp->devicePixelRatio() : 1);
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(QString::fromStdString(name))
                            .arg(color.rgba(), 0, 16)
                            .arg(size)
                            .arg(ratio);
    if (auto found = made.constFind(key); found != made.constEnd()) return QIcon(*found);
    // Drawn in black, then coloured: every pixel the drawing covers takes the colour at its coverage.
    QImage image(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. The colouring below relies on the alpha being 0
    // wherever nothing is drawn.
    image.fill(Qt::transparent);
    QSvgRenderer drawing(QStringLiteral(":/symbols/") + QString::fromStdString(name) +
                         QStringLiteral(".svg"));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // With no valid drawing the image stays transparent, and the colouring step leaves it so.
    if (drawing.isValid()) drawing.render(&painter);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    // The painter must let go of the image before it is converted.
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    // The image has size times ratio pixels: size 16 at ratio 2 is 32 by 32. Setting the ratio
    // makes it show at 16 again, only sharper.
    pixmap.setDevicePixelRatio(ratio);
    made.insert(key, pixmap);
    return QIcon(pixmap);
}

void setKind(QAbstractButton* button, ButtonKind kind, bool large) {
    // Indexed by the enum's value, so the order must stay that of ButtonKind, and the words must
    // match those WindowStyle compares with.
    static const char* const names[] = {"standard", "prominent", "link", "borderless"};
    button->setProperty(kindProperty, QString::fromLatin1(names[static_cast<int>(kind)]));
    button->setProperty(largeProperty, large);
    if (auto* push = qobject_cast<QPushButton*>(button))
        push->setFlat(kind == ButtonKind::link || kind == ButtonKind::borderless);
    if (kind == ButtonKind::link) {
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The size depends on the kind and on `large`, and a changed dynamic property alone doesn't
    // make the layout ask for it again.
    button->updateGeometry();
    button->update();
}

void setDestructive(QAbstractButton* button) {
    // Only the label's colour changes, so a repaint is enough and the layout isn't asked again.
    button->setProperty(destructiveProperty, true);
    button->update();
}

// The counterpart of keyboardFocus() for code that has a widget but no style option. The mark for
// keyboard use belongs to the whole window, so it is read from there.
bool showsFocus(const QWidget* widget) {
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void drawFocusRing(QPainter& painter, const QPainterPath& shape) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen ring(faded(accent(), 0.55), 3.5);
    ring.setJoinStyle(Qt::RoundJoin);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    // Outside the shape: the stroke is centred on a path grown by half its width.
    QPainterPathStroker grow;
    // A stroke 3 wide reaches 1.5 beyond the edge, and joined with the shape it gives the grown
    // outline. The 3.5 pen centred on it covers from 0.25 inside the edge to 3.25 outside, so no
    // gap shows between control and ring.
    grow.setWidth(3);
    grow.setJoinStyle(Qt::RoundJoin);
    // Simplified into one outline; otherwise the inner edges of the stroke and the shape would be
    // drawn as rings too.
    painter.drawPath((grow.createStroke(shape) + shape).simplified());
    painter.restore();
}

// The string goes through L() first and is then read as UTF-8, which is what fromStdString()
// expects.
QString text(const std::string& data) {
    return QString::fromStdString(L(data));
}

// Red, green and blue run from 0 to 255 but the opacity from 0 to 1: the light blue accent becomes
// rgba(0, 122, 255, 1). The text is fixed once made, so a view that uses it must build it again in
// its appearance listener.
QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF());
}

} // namespace hushmark::window::style
