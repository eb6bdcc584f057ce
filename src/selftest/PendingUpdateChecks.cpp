/*
 * Feeds made-up update lists to the search for a pending macOS version, then checks when a slowed
 * update is worth a warning. The second part runs the decision given by the caller, or
 * PendingUpdate::slowed if none is given, against several installed profiles and counts how often
 * it looks for an update.
 */
#include "core/Catalog.hpp"
#include "core/PendingUpdate.hpp"
#include "selftest/Families.hpp"

namespace hushmark::selftest {

void pendingUpdateChecks(Runner& runner, const SlowedUpdate& given) {
    using platform::Plist;
    const Plist macOS = Plist::Dictionary{{"Display Name", "macOS 27.2"}, {"Display Version", "27.2"}};
    // It carries the same version as the macOS item, 27.2, so the version alone can't tell the two
    // apart.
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
    {
        // The update is there; only the installed profile decides, and it is asked about first.
        const SlowedUpdate slowed = given ? given : [](const auto& marker, const auto& lookup) {
            return PendingUpdate::slowed(marker, lookup);
        };
        int lookups = 0;
        const auto lookup = [&] {
            ++lookups;
            return std::optional<std::string>("macOS 27.2");
        };
        const Profile::Installed none{};
        // The second field is what differs from `aiOff` below: this profile holds a tweak but
        // doesn't turn Apple Intelligence off.
        const Profile::Installed aiLeftAlone{true, false, {}, {"analytics"}, std::nullopt};
        const Profile::Installed aiOff{true, true, {}, {}, std::nullopt};
        // Worked out before `expected`, which may call `lookup` itself and would spoil the count
        // of zero.
        const bool quiet = !slowed(none, lookup) && !slowed(aiLeftAlone, lookup) && lookups == 0;
        // A macOS without model sets blocks no download, so it has nothing to warn about either.
        const auto expected = Catalog::setsToRemove({}).empty() ? std::nullopt : lookup();
        runner.check(quiet && slowed(aiOff, lookup) == expected, "no update warning without the profile");
    }
}

} // namespace hushmark::selftest
