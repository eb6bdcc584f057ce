// Where the main window opens: at the size and place it was left at, a user default as the others
// are, and always inside the screen it opens on, never larger than that screen's free area.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>

class QScreen;

namespace hushmark::window::frame {

/// The window's inside (without the frame around it), in screen coordinates, as last saved; nothing
/// when none was saved or the value isn't one.
std::optional<QRect> saved();
void save(const QRect& inside);

/// The screen a window at `inside` is on: the one that holds most of it, else the primary screen.
QScreen* screenOf(const QRect& inside);

/// `inside`, made to fit with its frame (`inside` grown by `frame`) into `available`: as large as it
/// was up to the room there is, and moved in across every edge it crossed.
QRect fitted(const QRect& inside, const QMargins& frame, const QRect& available);

/// The largest inside that fits with its frame into `available`.
QSize room(const QMargins& frame, const QRect& available);

} // namespace hushmark::window::frame
