// The controls' one style, over Fusion: buttons in their looks, check boxes, tool buttons, scroll
// bars, menus and tooltips as the Mac draws them, and the focus ring around what has the keyboard.
#include "app/window/Style.hpp"
#include "app/window/StyleParts.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

namespace hushmark::window::style {

using parts::dark;
using parts::ink;

namespace {

// Measures and paints the controls through a proxy style, with what it does not handle passed on
// to Fusion. setKind() and setDestructive() store a button's look in dynamic properties, and the
// sizing and drawing code reads them back from the widget. Sizes include a margin of focusMargin
// on each side, which the painting takes off again, so that the focus ring has room inside the
// widget's bounds. Menus and tooltips get their shadow room or their round mask when they are
// polished, and drawPanel() paints to match.
const char* const kindProperty = "hushmarkButtonKind";
const char* const largeProperty = "hushmarkLargeControl";
const char* const destructiveProperty = "hushmarkDestructive";
// The width kept for a toolbar button's chevron. sizeFromContents() adds it and
// drawToolbarButton() takes it away, so both have to use the same value.
constexpr int menuRoom = 14;

// A null widget and a button that never went through setKind() both give an empty string, which
// matches no named kind and so gets the standard look.
QString kindOf(const QWidget* widget) {
    return widget != nullptr ? widget->property(kindProperty).toString() : QString();
}

bool largeOf(const QWidget* widget) {
    return widget != nullptr && widget->property(largeProperty).toBool();
}

// Both flags are needed: having the focus is not enough, the window must also have last moved it
// by keyboard. A control focused in another way thus shows no ring.
bool keyboardFocus(const QStyleOption* option) {
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange);
}

// Undoes the margin that the size functions add, leaving the visible face; the ring is painted in
// the strip between the two.
QRectF inFocusMargin(const QRect& rect) {
    return QRectF(rect).adjusted(focusMargin, focusMargin, -focusMargin, -focusMargin);
}

// The face of a standard or prominent control: a rounded fill, a hairline, and the focus ring.
void drawFace(QPainter* painter, const QRectF& face, bool prominent, const QStyleOption* option) {
    const bool enabled = option->state & QStyle::State_Enabled;
    // A checked button counts as pressed, so a toggle keeps the darker face while it is on.
    const bool pressed = option->state & (QStyle::State_Sunken | QStyle::State_On);
    const double radius = face.height() >= largeControlHeight ? 7 : 6;
    const QPainterPath shape = rounded(face, radius);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (prominent && enabled) {
        painter->fillPath(shape, pressed ? accent().darker(118) : accent());
    } else if (prominent) {
        // A disabled prominent button loses the accent and gets a plain faint fill, with no
        // hairline.
        painter->fillPath(shape, quaternaryFill());
    } else {
        // A copy of the shape 0.6 lower gives a thin shade under the face. It must be painted
        // first, since the face covers all but its lower edge; in the dark look it is left out.
        if (!dark()) painter->fillPath(rounded(face.translated(0, 0.6), radius), ink(0.1, 0));
        painter->fillPath(shape, dark() ? ink(0, pressed ? 0.26 : 0.16)
                                        : (pressed ? QColor(230, 230, 230) : Qt::white));
        // The pen is centred on its path, so a 0.8 wide line inset by 0.4 stays just inside the
        // face.
        painter->setPen(QPen(ink(0.14, 0.08), 0.8));
        painter->drawPath(rounded(face.adjusted(0.4, 0.4, -0.4, -0.4), radius));
    }
    // Drawn last, and from the full shape, so that neither fill nor hairline covers it.
    if (keyboardFocus(option)) drawFocusRing(*painter, shape);
    painter->restore();
}

// The order of the tests decides: disabled wins over everything, and the prominent and link kinds
// win over destructive. A destructive prominent button therefore keeps its white label, and red
// shows on the standard and borderless kinds.
QColor labelColor(const QStyleOption* option, const QWidget* widget) {
    const bool enabled = option->state & QStyle::State_Enabled;
    const QString kind = kindOf(widget);
    if (!enabled) return tertiary();
    if (kind == QLatin1String("prominent")) return Qt::white;
    if (kind == QLatin1String("link")) return accent();
    if (widget != nullptr && widget->property(destructiveProperty).toBool()) return red();
    return primary();
}

void drawBevel(const QStyleOption* option, QPainter* painter, const QWidget* widget) {
    const QString kind = kindOf(widget);
    // A link's ring stands around it, outside its bounds; the view draws it (see focus::ringAround).
    if (kind == QLatin1String("link")) return;
    // A borderless button has no face at all; the ring is its one sign, set 2 inside the bounds
    // because its size carries no focus margin.
    if (kind == QLatin1String("borderless")) {
        if (keyboardFocus(option)) {
            painter->save();
            drawFocusRing(*painter, rounded(QRectF(option->rect).adjusted(2, 2, -2, -2), 4));
            painter->restore();
        }
        return;
    }
    drawFace(painter, inFocusMargin(option->rect), kind == QLatin1String("prominent"), option);
}

void drawCheckBox(const QStyleOption* option, QPainter* painter) {
    // A fixed box of 14, centred in the larger indicator that pixelMetric() reports as 14 plus the
    // focus margins.
    const QRectF box = QRectF(option->rect.center() - QPointF(6.5, 6.5), QSizeF(14, 14));
    const QPainterPath shape = rounded(box, 3.5);
    const bool on = option->state & QStyle::State_On;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(option->state & QStyle::State_Enabled)) painter->setOpacity(0.45);
    if (on) {
        painter->fillPath(shape, accent());
        QPen pen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        // The tick's points are offsets into the box of 14: down from the left to the low point at
        // (6, 9.9), then up to the right. They have to change with the box's size.
        const QPointF at = box.topLeft();
        painter->drawPolyline(
            QPolygonF{at + QPointF(3.4, 7.3), at + QPointF(6, 9.9), at + QPointF(10.7, 4.4)});
    } else {
        painter->fillPath(shape, dark() ? ink(0, 0.1) : QColor(Qt::white));
        painter->setPen(QPen(ink(0.28, 0.28), 0.9));
        painter->drawPath(rounded(box.adjusted(0.45, 0.45, -0.45, -0.45), 3.2));
    }
    // Back to full opacity, so that the dimming above does not reach the ring.
    painter->setOpacity(1);
    if (keyboardFocus(option)) drawFocusRing(*painter, shape);
    painter->restore();
}

// A toolbar button: its face, and its symbol and title centred together in it, with the menu's
// chevron at the trailing end when it opens one.
void drawToolbarButton(const QStyleOptionToolButton* tool, QPainter* painter) {
    const QRectF face = inFocusMargin(tool->rect);
    drawFace(painter, face, false, tool);
    const bool menu = tool->features & QStyleOptionToolButton::HasMenu;
    const bool enabled = tool->state & QStyle::State_Enabled;
    // The title keeps 8 from each side, or 14 + 4 = 18 at the trailing end when there is a
    // chevron. sizeFromContents() makes the face 22 wider than the contents, 36 with a menu, which
    // leaves 6 or 10 to spare here.
    const QRectF room = face.adjusted(8, 0, menu ? -menuRoom - 4 : -8, 0);
    const QFontMetrics metrics(tool->font);
    const int icon = tool->icon.isNull() ? 0 : tool->iconSize.width();
    // The gap counts only between a symbol and a title; with one of them missing, the other is
    // centred alone.
    const int gap = icon > 0 && !tool->text.isEmpty() ? 5 : 0;
    const double width = icon + gap + metrics.horizontalAdvance(tool->text);
    // Centres symbol and title as one block: in a room of 60, a symbol of 16, a gap of 5 and a
    // title of 30 make 51 and start 4.5 in. Contents wider than the room start at its leading edge
    // instead of running out to the left.
    double x = room.left() + std::max(0.0, (room.width() - width) / 2);
    painter->save();
    if (icon > 0) {
        const QPixmap image = tool->icon.pixmap(tool->iconSize, enabled ? QIcon::Normal : QIcon::Disabled);
        painter->drawPixmap(QPointF(x, face.center().y() - tool->iconSize.height() / 2.0), image);
        x += icon + gap;
    }
    painter->setFont(tool->font);
    painter->setPen(enabled ? primary() : tertiary());
    painter->drawText(QRectF(x, face.top(), room.right() - x, face.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, tool->text);
    // The chevron is 9 square: half of that, 4.5, centres it vertically, and the 14 kept for it
    // leave 5 free to its right.
    if (menu)
        painter->drawPixmap(QPointF(face.right() - menuRoom, face.center().y() - 4.5),
                            symbol("chevron.down", enabled ? secondary() : tertiary(), 9).pixmap(9, 9));
    painter->restore();
}

// A menu's item: a hairline for a separator; otherwise its title and shortcut, on a rounded accent
// highlight while the pointer or the keyboard is on it.
void drawMenuItem(const QStyleOptionMenuItem* item, QPainter* painter) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF area = item->rect;
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        painter->fillRect(QRectF(area.left() + 10, area.center().y(), area.width() - 20, 1), separator());
        painter->restore();
        return;
    }
    const bool enabled = item->state & QStyle::State_Enabled;
    // A disabled item can be selected too, by pointer or keyboard, but gets no highlight.
    const bool lit = enabled && (item->state & QStyle::State_Selected);
    if (lit) painter->fillPath(rounded(area, 4), accent());
    // This local hides the ink() function for the rest of the method.
    const QColor ink = lit ? QColor(Qt::white) : enabled ? primary() : tertiary();
    QString title = item->text, keys;
    // Qt passes title and shortcut in one text, parted by a tab: "Copy\tCtrl+C" becomes "Copy" and
    // "Ctrl+C". Without a tab the whole text is the title.
    if (const auto tab = title.indexOf(QLatin1Char('\t')); tab >= 0) {
        keys = title.mid(tab + 1);
        title.truncate(tab);
    }
    painter->setFont(item->font);
    painter->setPen(ink);
    const QRectF text = area.adjusted(14, 0, -12, 0);
    // The flag makes an ampersand in the title a mnemonic mark rather than a character to draw.
    // The shortcut below is drawn without the flag and keeps its ampersand.
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, title);
    if (!keys.isEmpty()) {
        painter->setPen(lit ? QColor(Qt::white) : secondary());
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, keys);
    }
    painter->restore();
}

void drawMenuBarItem(const QStyleOptionMenuItem* item, QPainter* painter) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Each item paints its own piece of the bar's background, because PE_PanelMenuBar draws
    // nothing in this style.
    painter->fillRect(item->rect, windowBackground());
    // Selection alone, as when the pointer passes over, does not light the title; the item must
    // also be pressed or the bar have the focus.
    const bool lit = (item->state & QStyle::State_Selected) &&
                     (item->state & (QStyle::State_Sunken | QStyle::State_HasFocus));
    if (lit) painter->fillPath(rounded(QRectF(item->rect).adjusted(1, 2, -1, -2), 4), accent());
    painter->setFont(item->font);
    painter->setPen(lit ? QColor(Qt::white) : primary());
    painter->drawText(item->rect, Qt::AlignCenter | Qt::TextShowMnemonic, item->text);
    painter->restore();
}

// A linear progress bar: a faint rounded track, filled from the leading end in the bar's highlight.
void drawProgress(const QStyleOptionProgressBar* bar, QPainter* painter) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF track = bar->rect;
    const double radius = track.height() / 2;
    painter->fillPath(rounded(track, radius), faded(secondary(), 0.2));
    // At least 1, so that an empty range does not divide by zero.
    const double span = std::max(1, bar->maximum - bar->minimum);
    // A value of 50 in a range of 0 to 200 gives 0.25; values outside the range are held to 0 or
    // 1.
    const double part = std::clamp((bar->progress - bar->minimum) / span, 0.0, 1.0);
    if (part > 0) {
        // Never narrower than the track is high, so that both ends stay round: 1 % of a track 100
        // wide and 6 high is drawn 6 wide, not 1.
        const QRectF filled(track.left(), track.top(), std::max(track.height(), track.width() * part),
                            track.height());
        painter->fillPath(rounded(filled, radius), bar->palette.color(QPalette::Highlight));
    }
    painter->restore();
}

// Menus and tooltips float over everything, rounded, on a soft shadow, where the window system shows
// what lies behind a window's clear pixels. X11 needs a compositor for that, which may not run: there
// their corners are cut round instead, and the window system gives the shadow when it can.
bool clearBehindPanels() {
    return QGuiApplication::platformName() != QLatin1String("xcb");
}

// The room around a floating panel that its shadow takes: the sides, above and below.
const QMargins shadowRoom(6, 3, 6, 8);
// Tied to the margins above. At depth 6 drawShadow() spreads 6 to the sides, 6 * 0.5 = 3 upward
// and 6 * 1.25 = 7.5 downward, which fits in 6, 3 and 8. A deeper shadow needs larger margins, or
// the window's edge cuts it off.
constexpr double shadowDepth = 6;

bool floatingPanel(const QWidget* widget) {
    // Qt's tooltip label is a private class, so it can be recognised only by its class name. A
    // null widget is no panel.
    return qobject_cast<const QMenu*>(widget) != nullptr ||
           (widget != nullptr && widget->inherits("QTipLabel"));
}

// Shared by drawPanel() and the mask in eventFilter(), so that the painted corners and the cut
// ones agree.
double panelRadius(const QWidget* widget) {
    return qobject_cast<const QMenu*>(widget) != nullptr ? 6 : 4;
}

// A floating panel: a menu or a tooltip, on the panel colour with a hairline edge.
void drawPanel(QPainter* painter, const QRect& rect, const QWidget* widget) {
    const double radius = panelRadius(widget);
    QRectF face(rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A translucent panel is larger than its face by the shadow's room, the same margins that
    // floatPanel() gives its contents. An opaque panel fills the whole rectangle and has its
    // corners cut by the mask.
    if (widget != nullptr && widget->testAttribute(Qt::WA_TranslucentBackground)) {
        face = QRectF(rect.marginsRemoved(shadowRoom));
        // The shadow goes first: its layers also darken the area of the face, which the fill then
        // covers.
        drawShadow(*painter, face, radius, shadowDepth);
    }
    painter->fillPath(rounded(face, radius), menuBackground());
    painter->setPen(QPen(dark() ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 46), 1));
    painter->drawPath(rounded(face.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    painter->restore();
}

// Whether the scroll bar, or the scroll area it is asked for, belongs to an area that lays its bars
// over its content itself.
bool barsOverByItself(const QWidget* widget) {
    // The bar, the container Qt keeps it in, the scroll area.
    for (int up = 0; widget != nullptr && up < 3; ++up, widget = widget->parentWidget())
        if (widget->property(barsOverByMargins).toBool()) return true;
    return false;
}

// The proxy over Fusion. Measuring and painting rely on each other here: a change to a size in
// pixelMetric(), sizeFromContents() or scrollBarPart() usually needs the matching change in the
// drawing method for the same control. The proxy owns the Fusion style it is given.
class WindowStyle : public QProxyStyle {
public:
    WindowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // Qt calls this for a widget before it is first shown, and again when the style is set anew. A
    // focus policy that a button was given before then is replaced.
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        // As on the Mac, a click leaves the focus where it was; the keyboard moves it to controls.
        if (qobject_cast<QAbstractButton*>(widget) != nullptr) widget->setFocusPolicy(Qt::TabFocus);
        if (floatingPanel(widget)) floatPanel(widget);
    }
    using QProxyStyle::polish;

    // Sees the events of the panels that floatPanel() registered, and adjusts the panel without
    // consuming the event: each path ends in the base class.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* panel = qobject_cast<QWidget*>(watched);
        if (panel == nullptr || !floatingPanel(panel)) return QProxyStyle::eventFilter(watched, event);
        // The mask depends on the size, so it is cut anew at each resize. A translucent panel
        // needs none, as its corners are simply left unpainted.
        if (event->type() == QEvent::Resize && !panel->testAttribute(Qt::WA_TranslucentBackground))
            panel->setMask(
                QRegion(rounded(QRectF(panel->rect()), panelRadius(panel)).toFillPolygon().toPolygon()));
        // The menu's face, not its shadow, where it was asked to open.
        if (event->type() == QEvent::Show && qobject_cast<QMenu*>(panel) != nullptr &&
            panel->testAttribute(Qt::WA_TranslucentBackground))
            panel->move(panel->pos() - QPoint(shadowRoom.left(), shadowRoom.top()));
        return QProxyStyle::eventFilter(watched, event);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_ButtonShiftHorizontal:
        case PM_ButtonShiftVertical:
        case PM_ButtonDefaultIndicator:
            return 0;
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
            // 14 is the box that drawCheckBox() paints; the rest is room for its ring.
            return 14 + 2 * focusMargin;
        case PM_CheckBoxLabelSpacing:
            return 4;
        case PM_ScrollBarExtent:
            return 12;
        case PM_ScrollBarSliderMin:
            // The same least length that scrollBarPart() gives the thumb; keep the two equal.
            return 28;
        case PM_ScrollView_ScrollBarOverlap:
            // Over the content, as the Mac's scroll bars lie: a view keeps its width when it scrolls.
            return barsOverByItself(widget) ? 0 : pixelMetric(PM_ScrollBarExtent, option, widget);
        case PM_MenuPanelWidth:
            // Room for the hairline that drawPanel() puts around the panel.
            return 1;
        case PM_MenuHMargin:
        case PM_MenuVMargin:
            return 5;
        case PM_MenuBarItemSpacing:
            return 2;
        case PM_MenuBarHMargin:
            return 6;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_Menu_FlashTriggeredItem || hint == SH_UnderlineShortcut) return 0;
        if (hint == SH_ScrollBar_Transient) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        // The menu bar's overflow button, made with every menu bar: the window's own chevrons, not
        // a search through the desktop's icon themes.
        if (icon == SP_ToolBarHorizontalExtensionButton) return symbol("chevron.right", secondary(), 12);
        if (icon == SP_ToolBarVerticalExtensionButton) return symbol("chevron.down", secondary(), 12);
        return QProxyStyle::standardIcon(icon, option, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        // Every size given here has to hold what the matching drawing method takes off again:
        // focus margin, padding and the chevron's room.
        switch (type) {
        case CT_PushButton:
            return pushButtonSize(contents, widget);
        case CT_ToolButton: {
            // A framed tool button has a fixed height and a padded face: contents 40 wide with a
            // menu make 40 + 22 + 14 = 76, plus the focus margins. An auto-raise one just gets 2
            // more on each side beyond its margins.
            const auto* tool = qobject_cast<const QToolButton*>(widget);
            if (tool != nullptr && !tool->autoRaise())
                return {contents.width() + 22 + (tool->menu() != nullptr ? menuRoom : 0) + 2 * focusMargin,
                        controlHeight + 2 * focusMargin};
            return contents + QSize(2 * focusMargin + 4, 2 * focusMargin + 4);
        }
        // Rows are 22 high whatever the contents, separators 11. The base class still works out
        // the width, and 12 are added for the insets of drawMenuItem().
        case CT_MenuItem: {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            const QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
            if (item != nullptr && item->menuItemType == QStyleOptionMenuItem::Separator)
                return {size.width(), 11};
            return {size.width() + 12, 22};
        }
        default:
            return QProxyStyle::sizeFromContents(type, option, contents, widget);
        }
    }

    // Scroll bars as on the Mac: no arrows, no groove, a rounded thumb in a faint track.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        // Qt uses these rectangles to find what the pointer is on, and the thumb is painted from
        // the same scrollBarPart(), so a press lands on what is seen.
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr)
            return QProxyStyle::subControlRect(control, option, part, widget);
        return scrollBarPart(bar, part);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if (control == CC_ToolButton) return drawToolButton(option, painter, widget);
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || bar == nullptr)
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        // The thumb alone, no track: it lies over the content.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QRectF thumb = scrollBarPart(bar, SC_ScrollBarSlider);
        // Inset by 3 on each side across the bar and 2 at the ends: in a bar 12 wide the thumb is
        // 6 thick, with a radius of 3.
        thumb =
            bar->orientation == Qt::Horizontal ? thumb.adjusted(2, 3, -2, -3) : thumb.adjusted(3, 2, -3, -2);
        // Pressing elsewhere in the bar leaves the thumb pale; it deepens while it is itself the
        // part held down.
        const bool held = bar->activeSubControls & SC_ScrollBarSlider && bar->state & State_Sunken;
        painter->fillPath(rounded(thumb, std::min(thumb.width(), thumb.height()) / 2),
                          held ? ink(0.5, 0.55) : ink(0.3, 0.35));
        painter->restore();
    }

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override {
        // The label gets the whole button. pushButtonSize() has added padding and margin evenly on
        // both sides, so a centred label lies in the middle of the face.
        if (element == SE_PushButtonContents) return option->rect;
        return QProxyStyle::subElementRect(element, option, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // Null unless the option is a menu item's. The cases that need a particular option type
        // leave the switch when the cast fails, and the base class draws instead.
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        switch (element) {
        case CE_PushButtonBevel:
            return drawBevel(option, painter, widget);
        case CE_Splitter:
            return painter->fillRect(option->rect, separator());
        case CE_PushButtonLabel:
            return drawPushButtonLabel(option, painter, widget);
        case CE_MenuItem:
            if (item != nullptr) return drawMenuItem(item, painter);
            break;
        case CE_MenuBarItem:
            if (item != nullptr) return drawMenuBarItem(item, painter);
            break;
        case CE_ProgressBar:
            if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option))
                return drawProgress(bar, painter);
            break;
        case CE_MenuEmptyArea:
            return; // the panel under it is drawn already, round
        case CE_MenuBarEmptyArea:
            painter->fillRect(option->rect, windowBackground());
            // QRect::bottom() is the last row inside the rectangle, so the hairline lies within
            // the bar and not below it.
            painter->fillRect(QRect(option->rect.left(), option->rect.bottom(), option->rect.width(), 1),
                              separator());
            return;
        default:
            break;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        switch (element) {
        case PE_FrameFocusRect:
            // Controls draw their own ring; a tool button gets one around its whole face.
            if (qobject_cast<const QToolButton*>(widget) != nullptr && keyboardFocus(option))
                drawFocusRing(*painter, rounded(inFocusMargin(widget->rect()), 5));
            // Returning without the base class keeps Fusion's own focus frame from appearing
            // beside the ring.
            return;
        case PE_PanelButtonTool:
            return drawToolPanel(option, painter, widget);
        case PE_IndicatorCheckBox:
            return drawCheckBox(option, painter);
        case PE_PanelMenu:
        case PE_PanelTipLabel:
            return drawPanel(painter, option->rect, widget);
        // Nothing to draw: the menu's edge comes with drawPanel(), and the menu bar is filled by
        // its items and its empty area.
        case PE_FrameMenu:
        case PE_PanelMenuBar:
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }

private:
    // Gives a menu or tooltip its clear corners and the room for its shadow, or its round mask.
    void floatPanel(QWidget* panel) {
        // Polishing can happen more than once; removing the filter first leaves it installed a
        // single time.
        panel->removeEventFilter(this);
        panel->installEventFilter(this);
        // Without clear pixels the panel stays opaque, gets no shadow room and is cut round by
        // eventFilter().
        if (!clearBehindPanels()) return;
        // This attribute is also the mark that drawPanel() and eventFilter() test to tell the two
        // kinds of panel apart, so it has to be set together with the margins below.
        panel->setAttribute(Qt::WA_TranslucentBackground);
        panel->setAutoFillBackground(false);
        panel->setContentsMargins(shadowRoom);
    }

    static QSize pushButtonSize(const QSize& contents, const QWidget* widget) {
        const QString kind = kindOf(widget);
        if (kind == QLatin1String("link")) return contents + QSize(4, 4);
        if (kind == QLatin1String("borderless")) return contents + QSize(8, 8);
        const bool large = largeOf(widget);
        const int padding = large ? 16 : 12;
        // The contents keep 3 above and below them, and the button grows past its standard height
        // when they need it.
        const int height = std::max(large ? largeControlHeight : controlHeight, contents.height() + 6);
        // The least width applies to the face, before the focus margin is added: contents of 30
        // make 30 + 2 * 12 = 54, raised to 60 for a normal button. A large one would have 30 + 2 *
        // 16 = 62, raised to 80.
        return {std::max(contents.width() + 2 * padding, large ? 80 : 60) + 2 * focusMargin,
                height + 2 * focusMargin};
    }

    QRect scrollBarPart(const QStyleOptionSlider* bar, SubControl part) const {
        const bool across = bar->orientation == Qt::Horizontal;
        const QRect all = bar->rect;
        const int length = across ? all.width() : all.height();
        const int range = bar->maximum - bar->minimum;
        // The thumb's share of the bar is the page's share of the whole. With a length of 200, a
        // range of 300 and a page of 100 it is 200 * 100 / 400 = 50. The product is taken in 64
        // bits because length times page can pass the range of an int. The lower bound is
        // min(length, 28), as a bar shorter than 28 would otherwise give std::clamp a lower bound
        // above its upper one. With nothing to scroll the thumb fills the bar.
        const int thumb = range > 0
                              ? std::clamp(static_cast<int>(static_cast<qint64>(length) * bar->pageStep /
                                                            std::max(1, range + bar->pageStep)),
                                           std::min(length, 28), length)
                              : length;
        // The thumb travels over the length it does not cover itself: in the example above 200 -
        // 50 = 150, so position 150 of 300 puts its start at 75.
        const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                  length - thumb, bar->upsideDown);
        // Lays a stretch along the bar's direction at its full thickness, so the parts below need
        // no case for each orientation.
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
            // What is left after the thumb. In the example the parts are 0 to 75, 75 to 125 and
            // 125 to 200, so they meet without gap or overlap.
            return along(start + thumb, length - start - thumb);
        case SC_ScrollBarGroove:
            return all;
        default:
            // The arrow buttons and the other parts get an empty rectangle, which leaves nothing
            // to draw or to press.
            return {};
        }
    }

    void drawPushButtonLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (button == nullptr) return QProxyStyle::drawControl(CE_PushButtonLabel, option, painter, widget);
        // The option is const, so the colour goes into a copy; the base class then lays out and
        // draws the text with it.
        QStyleOptionButton label(*button);
        const QColor color = labelColor(option, widget);
        // Set in all three groups, since labelColor() has already allowed for the disabled state
        // and the group that the base class picks must not matter.
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            label.palette.setColor(group, QPalette::ButtonText, color);
        if (kindOf(widget) == QLatin1String("link")) label.rect = option->rect.adjusted(2, 0, 0, 0);
        QProxyStyle::drawControl(CE_PushButtonLabel, &label, painter, widget);
    }

    void drawToolButton(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const {
        const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
        const auto* button = qobject_cast<const QToolButton*>(widget);
        // Auto-raise buttons and those with a separate menu part are left to the base class, which
        // asks drawPrimitive() for their panel and so still reaches drawToolPanel().
        if (tool == nullptr || button == nullptr || button->autoRaise() ||
            (tool->features & QStyleOptionToolButton::MenuButtonPopup))
            return QProxyStyle::drawComplexControl(CC_ToolButton, option, painter, widget);
        drawToolbarButton(tool, painter);
    }

    static void drawToolPanel(const QStyleOption* option, QPainter* painter, const QWidget* widget) {
        const auto* tool = qobject_cast<const QToolButton*>(widget);
        const QRectF face = inFocusMargin(option->rect);
        if (tool != nullptr && !tool->autoRaise()) return drawFace(painter, face, false, option);
        // An auto-raise button shows a fill just while it is held down; at rest it has no face.
        if (option->state & State_Sunken) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->fillPath(rounded(face, 5), quaternaryFill());
            painter->restore();
        }
    }
};

} // namespace

// The caller takes over the object; install() passes it to QApplication::setStyle(), which then
// owns it.
QStyle* parts::makeWindowStyle() {
    return new WindowStyle;
}

void setKind(QAbstractButton* button, ButtonKind kind, bool large) {
    // Indexed by the value of `kind`, so the names have to stay in the order of ButtonKind.
    // kindOf() hands the same texts to the comparisons above, so a name changed here must change
    // there too.
    static const char* const names[] = {"standard", "prominent", "link", "borderless"};
    button->setProperty(kindProperty, QString::fromLatin1(names[static_cast<int>(kind)]));
    button->setProperty(largeProperty, large);
    if (auto* push = qobject_cast<QPushButton*>(button))
        push->setFlat(kind == ButtonKind::link || kind == ButtonKind::borderless);
    // The fixed size policy keeps a layout from stretching the link, so that just the text and its
    // small margin react to the pointer.
    if (kind == ButtonKind::link) {
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Setting a property neither lays out nor repaints by itself in this style: the size depends
    // on the kind, so the layout is told first and the repaint follows.
    button->updateGeometry();
    button->update();
}

// Changes the label's colour and not the size, so a repaint is enough.
void setDestructive(QAbstractButton* button) {
    button->setProperty(destructiveProperty, true);
    button->update();
}

// The counterpart of keyboardFocus() for code that has a widget but no style option. The widget
// must not be null.
bool showsFocus(const QWidget* widget) {
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QColor focusRingColor() {
    // On dark grey the accent at half strength is dark: the Mac's dark ring is a lighter, stronger tint.
    if (!dark()) return faded(accent(), 0.55);
    const QColor tint = accent();
    // Moves a channel 35 % of the way to 255, in whole numbers: 10 becomes 10 + 245 * 35 / 100 =
    // 95, 132 becomes 175, and 255 stays. The result cannot pass 255.
    const auto lighten = [](int channel) { return channel + (255 - channel) * 35 / 100; };
    return QColor(lighten(tint.red()), lighten(tint.green()), lighten(tint.blue()), 220);
}

void drawFocusRing(QPainter& painter, const QPainterPath& shape) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen ring(focusRingColor(), 3.5);
    ring.setJoinStyle(Qt::RoundJoin);
    painter.setPen(ring);
    // The path is closed, so a brush left on the painter would fill the control under the ring.
    painter.setBrush(Qt::NoBrush);
    // Outside the shape: the stroke is centred on a path grown by half its width.
    QPainterPathStroker grow;
    // A stroke 3 wide reaches 1.5 beyond the shape. The 3.5 wide pen centred there covers from
    // 0.25 inside the shape's edge to 3.25 outside it, so no gap shows between control and ring.
    grow.setWidth(3);
    grow.setJoinStyle(Qt::RoundJoin);
    // Joining the stroke with the shape fills the middle, which leaves just the outer outline to
    // draw; the stroke alone would give a second ring inside.
    painter.drawPath((grow.createStroke(shape) + shape).simplified());
    painter.restore();
}

// Paints under the whole shape as well as around it, so the caller has to draw its face
// afterwards. A depth below 1 still gives one layer.
void drawShadow(QPainter& painter, const QRectF& shape, double radius, double depth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Layers of a faint shade, each a little larger; where they overlap the shade deepens.
    const int layers = std::max(1, static_cast<int>(depth));
    const double strength = dark() ? 0.55 : 0.28;
    // The strength is divided among the layers: 0.28 over 6 layers is about 0.047 each. Where all
    // six overlap they build up to about 0.25.
    const QColor shade = QColor::fromRgbF(0, 0, 0, static_cast<float>(strength / layers));
    for (int layer = layers; layer >= 1; --layer) {
        // Each layer grows by its number to the sides, by half of that upward and by 1.25 times
        // that downward, so the shadow falls below the panel. The radius grows along with it to
        // keep the corners round.
        const double grow = layer;
        painter.fillPath(rounded(shape.adjusted(-grow, -grow * 0.5, grow, grow * 1.25), radius + grow),
                         shade);
    }
    painter.restore();
}

} // namespace hushmark::window::style
