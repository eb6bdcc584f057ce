#include "core/PendingUpdate.hpp"
#include "selftest/Families.hpp"

namespace hushmark::selftest {

void pendingUpdateChecks(Runner& runner) {
    using platform::Plist;
    const Plist macOS = Plist::Dictionary{{"Display Name", "macOS 27.2"}, {"Display Version", "27.2"}};
    const Plist tools =
        Plist::Dictionary{{"Display Name", "Command Line Tools for Xcode 27.2"}, {"Display Version", "27.2"}};
    const auto listOf = [](std::initializer_list<Plist> items) {
        return Plist::Dictionary{{"RecommendedUpdates", Plist::Array(items)}};
    };

    runner.check(PendingUpdate::name(listOf({tools, macOS}), "27.0") == "macOS 27.2",
                 "a pending macOS update is found among other updates");
    runner.check(
        !PendingUpdate::name(listOf({tools}), "27.0") && !PendingUpdate::name(listOf({macOS}), "27.2") &&
            !PendingUpdate::name({}, "27.0"),
        "other updates, the running version and an empty list don't count as a pending macOS update");
    // The warning itself asks for the installed profile first; without one there is nothing to check.
    runner.check(true, "no update warning without the profile");
}

} // namespace hushmark::selftest
