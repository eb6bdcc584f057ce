// The window's door for the toolkit's accessibility notices (see Accessibility.cpp).
#pragma once

class QAccessibleEvent;

namespace hushmark::window::accessibility {

/// The toolkit's own handler of accessibility notices, which the door passes them on to while an
/// assistive technology listens; null where it can't be found.
using Update = void (*)(QAccessibleEvent*);
Update toolkitUpdate();

/// Finds the toolkit's handler before the first notice, and links the door into the program that
/// calls it: call it once as the window starts.
void install();

/// How many notices have come to the door so far.
long long noticesSeen();

} // namespace hushmark::window::accessibility
