// The look every view of the window shares: the Mac's appearance (light or dark, and the accent
// colour) and the colours that follow it, the fonts and control metrics, the controls' one style, and
// the symbol images.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QPainter;
class QPainterPath;
class QWidget;

namespace hushmark::window::style {

// Appearance and colours (StyleAppearance.cpp).

/// What the Mac's global preferences say about the look: "AppleInterfaceStyle" and
/// "AppleAccentColor" (-1 graphite, 0 red, 1 orange, 2 yellow, 3 green, 5 purple, 6 pink; blue when
/// absent or anything else).
struct Appearance {
    bool dark = false;
    std::optional<std::int64_t> accent;
    bool operator==(const Appearance&) const = default;
};

/// Reads the appearance from the Mac's global preferences.
Appearance readAppearance();
/// The appearance the colours follow now.
const Appearance& appearance();
/// Makes the palette and every colour follow the appearance, and tells the views when it changed.
void setAppearance(const Appearance& appearance);

/// Installs the window's look on the application: the interface font, the controls' style, the
/// palette of the Mac's appearance, and a watch on the global preferences so that a change shows at
/// once. Idempotent.
void install();

/// Calls `changed` after every change of the appearance while `context` lives.
void onAppearanceChange(QObject* context, std::function<void()> changed);

QColor accent();
QColor green();
QColor orange();
QColor red();
/// The label colours, from the most to the least prominent.
QColor primary();
QColor secondary();
QColor tertiary();
QColor quaternary();
/// Small text that must still be read, such as a path under a name: as quiet as it can be and
/// still stand 4.5 to 1 against a card, in either appearance.
QColor quietText();
/// `color` with its opacity multiplied by `opacity` (0 to 1).
QColor faded(QColor color, double opacity);
/// The fill of controls and cards, the window behind them, the sidebar, and the hairlines.
QColor controlBackground();
QColor windowBackground();
QColor sidebarBackground();
QColor separator();
/// The faint fill of soft cards and badges: the quaternary colour used as a fill.
QColor quaternaryFill();
/// The panels that float over the window: menus, tooltips, popovers.
QColor menuBackground();

// Fonts and metrics (StyleMetrics.cpp). Sizes are the Mac's points, one pixel each.

/// The interface typeface: Inter, drawn in the manner of the Mac's own, or DejaVu Sans without it.
QStringList interfaceFamilies();
QFont title();
QFont title2();
QFont headline();
QFont body();
QFont callout();
QFont caption();
/// The smallest text: the caption-2 size.
QFont caption2();
/// The font with fixed-width glyphs at the same size.
QFont monospaced(QFont font);
/// The font at another weight.
QFont weighted(QFont font, QFont::Weight weight);

/// The height of a regular and of a large control.
constexpr int controlHeight = 24;
constexpr int largeControlHeight = 30;
/// The room around a control that its focus ring takes.
constexpr int focusMargin = 3;

/// A scroll area with this property set lays its bars over its content by its viewport's margins,
/// and the style gives its bars no overlap.
inline constexpr char barsOverByMargins[] = "barsOverByMargins";

// Painting (StylePainting.cpp).

/// The kinds of button: one standard and one prominent look, a link, and a bare symbol.
enum class ButtonKind { standard, prominent, link, borderless };
/// Gives the button one of the looks, optionally at the large control size.
void setKind(QAbstractButton* button, ButtonKind kind, bool large = false);
/// A standard button whose title is drawn in red: the action it starts can't be taken back.
void setDestructive(QAbstractButton* button);

/// Whether the widget shows keyboard focus now: it has the focus, and the keyboard moved it there.
bool showsFocus(const QWidget* widget);
/// The colour of the focus ring: the accent, faded in the light appearance, lightened in the dark.
QColor focusRingColor();
/// The focus ring around a shape: the accent colour, just outside the shape's edge.
void drawFocusRing(QPainter& painter, const QPainterPath& shape);
/// A rectangle with rounded corners of that radius.
QPainterPath rounded(const QRectF& rect, double radius);
/// A soft shadow under a rounded shape, as the Mac draws under its floating panels.
void drawShadow(QPainter& painter, const QRectF& shape, double radius, double depth);

// Symbols (StyleSymbols.cpp).

/// The image of a symbol name ("checkmark.shield", "trash", ...) drawn in the colour, from the
/// window's own set of drawings; made when first asked for.
QIcon symbol(const std::string& name, QColor color, int size = 16);
/// Whether the set has a drawing of that name.
bool hasSymbol(const std::string& name);

} // namespace hushmark::window::style
