// The Mac's appearance, the colours that follow it and the palette made of them.
#include "app/window/Style.hpp"
#include "app/window/StyleParts.hpp"
#include "platform/Paths.hpp"
#include "platform/Preferences.hpp"

#include <QApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QTimer>
#include <utility>
#include <vector>

namespace hushmark::window::style {

namespace parts {

namespace {

// Holds the appearance now shown and turns it into colours, an application palette and calls to
// listeners. install() sets the font and style, reads the preferences, hands the result to
// setAppearance() and starts the watch; a later change on disk comes back through the same read
// and set. The colour functions look up the shared state at each call, through pick() and ink(),
// so setAppearance() has to store the new state before it builds the palette or tells a listener.
Appearance& current() {
    static Appearance shown;
    return shown;
}

} // namespace

bool dark() {
    return current().dark;
}

QColor pick(QColor light, QColor dim) {
    return dark() ? dim : light;
}

// Black in the light look and white in the dark one, each at its own opacity: ink(0.12, 0.14) is
// black at 12 % or white at 14 %. The result is translucent and takes on the tone of what it is
// drawn over.
QColor ink(double lightOpacity, double darkOpacity) {
    return dark() ? QColor::fromRgbF(1, 1, 1, static_cast<float>(darkOpacity))
                  : QColor::fromRgbF(0, 0, 0, static_cast<float>(lightOpacity));
}

} // namespace parts

using parts::ink;
using parts::pick;

namespace {

// The accent colours of the Mac's General settings, by their "AppleAccentColor" number.
QColor accentFor(std::optional<std::int64_t> number) {
    // A missing setting counts as 4, which has no case of its own, so it ends at the default blue
    // like any number not listed.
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

// The opaque colour that `color` makes over `behind`.
QColor over(const QColor& color, const QColor& behind) {
    // Each channel is mixed by the alpha and the alpha is then dropped, so `behind` has to be
    // opaque itself. Black at 0.85 over white gives 0 * 0.85 + 1 * 0.15 = 0.15, a grey of about
    // 38.
    const double a = color.alphaF();
    return QColor::fromRgbF(static_cast<float>(color.redF() * a + behind.redF() * (1 - a)),
                            static_cast<float>(color.greenF() * a + behind.greenF() * (1 - a)),
                            static_cast<float>(color.blueF() * a + behind.blueF() * (1 - a)));
}

QPalette paletteNow() {
    QPalette palette;
    const QColor window = windowBackground(), base = controlBackground();
    // The text inks are translucent; they are flattened against the control background once here,
    // so that the palette's text roles are opaque.
    const QColor text = over(primary(), base), soft = over(secondary(), base), faint = over(tertiary(), base);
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
        // A selection in a disabled view gives up the accent for a faint grey.
        palette.setColor(group, QPalette::Highlight, off ? over(quaternary(), base) : accent());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, accent());
        palette.setColor(group, QPalette::LinkVisited, accent());
        palette.setColor(group, QPalette::ToolTipBase, menuBackground());
        palette.setColor(group, QPalette::ToolTipText, over(primary(), menuBackground()));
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

// Drops the entries whose context is gone, then calls the rest from a copy, since an addition to
// the list during the loop could move its storage.
void tellListeners() {
    auto& list = listeners();
    std::erase_if(list, [](const auto& entry) { return entry.first.isNull(); });
    const auto now = list; // a listener may add others while it runs
    // The context is tested again just before its call, because an earlier listener in the same
    // round may have deleted it.
    for (const auto& [context, changed] : now)
        if (!context.isNull()) changed();
}

// Reads the appearance again and applies it when it changed; many file events come as one.
void watchAppearance() {
    // The watcher is a child of the application and goes with it; the QPointer then reads null
    // instead of dangling. Both statics are shared by all calls, so calling again only brings the
    // watched paths up to date.
    static QPointer<QFileSystemWatcher> watcher;
    static bool scheduled = false;
    const QString folder = QString::fromStdString((platform::home() / "Library" / "Preferences").string());
    const QString file = folder + QStringLiteral("/") +
                         QString::fromStdString(platform::preferences::anyApplication) +
                         QStringLiteral(".plist");
    if (watcher.isNull()) {
        watcher = new QFileSystemWatcher(QCoreApplication::instance());
        const auto reread = [] {
            // The first event starts the timer and those that follow within its 30 ms are dropped,
            // as the pending read will see their changes too.
            if (scheduled) return;
            scheduled = true;
            QTimer::singleShot(30, watcher, [] {
                // Cleared before the read, so that an event arriving from here on schedules
                // another one.
                scheduled = false;
                setAppearance(readAppearance());
                watchAppearance(); // a file replaced by a rename is a new file to watch
            });
        };
        QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, reread);
        QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, reread);
    }
    // Only paths that exist can be watched. The folder is watched beside the file, so the file's
    // later creation or replacement is noticed as well.
    QStringList wanted;
    for (const QString& path : {folder, file})
        if (QFile::exists(path)) wanted << path;
    QStringList stale = watcher->files() + watcher->directories();
    for (const QString& path : wanted) stale.removeAll(path);
    // Qt prints a warning when it is given an empty list, hence the test here and before
    // addPaths().
    if (!stale.isEmpty()) watcher->removePaths(stale);
    QStringList missing;
    for (const QString& path : wanted)
        if (!watcher->files().contains(path) && !watcher->directories().contains(path)) missing << path;
    if (!missing.isEmpty()) watcher->addPaths(missing);
}

// Whether an appearance was ever applied. Without it a first appearance equal to the default one
// would count as unchanged, and the palette would never be set.
bool& applied() {
    static bool once = false;
    return once;
}

} // namespace

Appearance readAppearance() {
    namespace prefs = platform::preferences;
    prefs::appSynchronize(prefs::anyApplication);
    Appearance appearance;
    // Dark needs the exact text "Dark"; a missing value leaves the default, and a value that is
    // not text counts as light.
    if (const auto style = prefs::copyAppValue("AppleInterfaceStyle", prefs::anyApplication))
        appearance.dark = style->text() != nullptr && *style->text() == "Dark";
    if (const auto color = prefs::copyAppValue("AppleAccentColor", prefs::anyApplication)) {
        if (const auto* number = color->integer()) {
            appearance.accent = *number;
        } else if (const auto* text = color->text()) {
            // The number may be stored as text. std::stoll throws both for text without a leading
            // number and for one out of range, and either way the accent stays unset.
            try {
                appearance.accent = std::stoll(*text);
            } catch (const std::exception&) {
                // Not a number: the default accent.
            }
        }
    }
    return appearance;
}

// A reference to the shared state, not a snapshot: what it shows changes with the next
// setAppearance().
const Appearance& appearance() {
    return parts::current();
}

// The first call takes effect whatever it brings; after that an equal appearance returns early, so
// repeated file events cost no repaint. The palette is set before the listeners run, so they build
// their views on the new colours.
void setAppearance(const Appearance& next) {
    const bool changed = !applied() || parts::current() != next;
    parts::current() = next;
    if (!changed) return;
    applied() = true;
    QApplication::setPalette(paletteNow());
    tellListeners();
}

void install() {
    // A proxy style already in place means the font and style were installed, so a further call
    // just reads the appearance again.
    if (qobject_cast<QProxyStyle*>(QApplication::style()) == nullptr) {
        parts::installFont();
        QApplication::setStyle(parts::makeWindowStyle());
    }
    setAppearance(readAppearance());
    watchAppearance();
}

// Adds `changed` for as long as `context` lives. An entry with a null context is dropped before it
// could be called.
void onAppearanceChange(QObject* context, std::function<void()> changed) {
    // Pages build their views again often; the listeners of views gone go with each new one.
    auto& list = listeners();
    std::erase_if(list, [](const auto& entry) { return entry.first.isNull(); });
    list.emplace_back(context, std::move(changed));
}

// Worked out at each call, so a colour kept by a caller goes stale when the appearance changes;
// onAppearanceChange() is the place to fetch it again.
QColor accent() {
    return accentFor(parts::current().accent);
}
QColor green() {
    return pick({52, 199, 89}, {48, 209, 88});
}
QColor orange() {
    return pick({255, 149, 0}, {255, 159, 10});
}
QColor red() {
    return pick({255, 59, 48}, {255, 69, 58});
}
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
QColor quietText() {
    return ink(0.56, 0.52);
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Scales the alpha the colour already has instead of replacing it: secondary() at 0.5, faded by
// 0.2, ends at 0.1.
QColor faded(QColor color, double opacity) {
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
QColor menuBackground() {
    return pick({246, 246, 246}, {42, 42, 44});
}

} // namespace hushmark::window::style
