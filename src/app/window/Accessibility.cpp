#include "app/window/Accessibility.hpp"

#include <QAccessible>
#include <atomic>
#include <dlfcn.h>

namespace hushmark::window::accessibility {

namespace {

std::atomic<long long> seen{0};

} // namespace

Update toolkitUpdate() {
    // The next definition after this one in the loader's order: the toolkit's, in the library that
    // declares it, which every library calling it links to.
    static const auto update = reinterpret_cast<Update>(
        ::dlsym(RTLD_NEXT, "_ZN11QAccessible19updateAccessibilityEP16QAccessibleEvent"));
    return update;
}

void install() {
    toolkitUpdate();
}

long long noticesSeen() {
    return seen.load(std::memory_order_relaxed);
}

} // namespace hushmark::window::accessibility

// Qt's widgets tell of each change here: a label given its text, a widget shown or enabled. Qt's
// own definition makes an accessibility interface for the widget and keeps it in a cache before it
// asks whether an assistive technology listens, and the cache's tables never shrink. Over a page of
// 5,000 rows their pieces came to lie among the rows' memory, and 15 MB of it stayed in use once
// the page was left. The window's libraries find this definition before the toolkit's, so their
// calls come here: passed on while an assistive technology listens, dropped while none does, when
// Qt's own would only fill its cache. One that starts later asks for the interfaces it reads.
void QAccessible::updateAccessibility(QAccessibleEvent* event) {
    using namespace hushmark::window::accessibility;
    seen.fetch_add(1, std::memory_order_relaxed);
    if (!QAccessible::isActive()) return;
    if (const Update update = toolkitUpdate()) update(event);
}
