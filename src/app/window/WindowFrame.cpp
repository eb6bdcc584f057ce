/*
 * Keeps the window's inner rectangle in one user default as four integers and works out where such
 * a rectangle can go on a screen. save writes the text that saved parses back. screenOf chooses a
 * screen by shared area, and fitted caps the size by room before it moves the rectangle.
 */
#include "app/window/WindowFrame.hpp"

#include "app/model/Defaults.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <sstream>

namespace hushmark::window::frame {

namespace {

// "x y width height": the window's inside, in screen coordinates.
const std::string key = "WindowFrame";

} // namespace

std::optional<QRect> saved() {
    const auto value = defaultValue(key);
    if (!value || value->text() == nullptr) return std::nullopt;
    std::istringstream words(*value->text());
    int x = 0, y = 0, width = 0, height = 0;
    std::string rest;
    // A fifth word makes the whole value void, so "10 20 800 600 x" gives nothing, as does a zero
    // width.
    if (!(words >> x >> y >> width >> height) || (words >> rest) || width <= 0 || height <= 0)
        return std::nullopt;
    return QRect(x, y, width, height);
}

void save(const QRect& inside) {
    const std::string text = std::to_string(inside.x()) + " " + std::to_string(inside.y()) + " " +
                             std::to_string(inside.width()) + " " + std::to_string(inside.height());
    setDefault(key, platform::Plist(text));
}

QScreen* screenOf(const QRect& inside) {
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 most = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->geometry() & inside;
        const qint64 area = qint64(shared.width()) * shared.height();
        // A screen that shares nothing has area 0 and can't win, and on equal areas the earlier
        // one stays.
        if (area > most) {
            most = area;
            best = screen;
        }
    }
    return best;
}

QSize room(const QMargins& frame, const QRect& available) {
    return {std::max(1, available.width() - frame.left() - frame.right()),
            std::max(1, available.height() - frame.top() - frame.bottom())};
}

QRect fitted(const QRect& inside, const QMargins& frame, const QRect& available) {
    const QSize most = room(frame, available);
    QRect fit(inside.topLeft(), inside.size().boundedTo(most));
    // The frame's edges within the available area's, the leading and top ones first.
    const QRect outer = fit.marginsAdded(frame);
    // With 0 to 999 available and an outer span of 900 to 1099, dx is max(-900, -100) = -100.
    const int dx = std::max(available.left() - outer.left(), std::min(0, available.right() - outer.right()));
    const int dy = std::max(available.top() - outer.top(), std::min(0, available.bottom() - outer.bottom()));
    return fit.translated(dx, dy);
}

} // namespace hushmark::window::frame
