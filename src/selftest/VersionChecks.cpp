/*
 * Checks the ordering of version texts and which texts count as versions at all, using fixed
 * examples and no network.
 */
#include "core/Updates.hpp"
#include "selftest/Families.hpp"

namespace hushmark::selftest {

void versionChecks(Runner& runner) {
    {
        const struct {
            const char* version;
            const char* than;
            bool newer;
        } table[] = {
            {"1.2.0", "1.2.0-beta.1", true},
            {"1.1.4", "1.2.0-beta.1", false},
            {"1.2.0-beta.10", "1.2.0-beta.9", true},
            {"1.2.0-beta.1", "1.2.0", false},
            {"1.10.0", "1.9.9", true},
            {"1.1.4", "1.1.4", false},
        };
        bool held = true;
        // Each row reads "is version newer than than". 1.10.0 beats 1.9.9 because 10 is compared
        // with 9 as a number; as text, "1" would sort before "9". Equal versions give false.
        for (const auto& row : table) held = held && Updates::isNewer(row.version, row.than) == row.newer;
        runner.check(held,
                     "update checks treat a beta as older than its release and compare numbers as numbers");
    }

    runner.check(Updates::isVersion("1.2.0") && Updates::isVersion("1.2.0-beta.1") &&
                     !Updates::isVersion("") && !Updates::isVersion("latest") &&
                     !Updates::isVersion("1.2.") && !Updates::isNewer("", "1.2.0"),
                 "an update check only accepts version numbers, and an empty one can't crash it");
}

} // namespace hushmark::selftest
