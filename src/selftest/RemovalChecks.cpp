// The command line's removal decision, held to honest reporting with fake steps.
#include "cli/Commands.hpp"
#include "selftest/Families.hpp"

#include <stdexcept>

namespace hushmark::selftest {

namespace {

using Bytes = std::optional<std::int64_t>;
using Names = std::vector<std::string>;
using Probe = std::function<bool()>;

// Without both sizes there is no figure at all, so an unknown size can't pass for zero bytes
// freed. With 100 before and 40 after it gives 60.
Bytes freed(const ModelRemovalResult& result) {
    if (!result.before || !result.after) return std::nullopt;
    return *result.before - *result.after;
}

// removeModels with a fixed failure list, a fixed reading and a wait that asks the probe once.
ModelRemovalResult decide(Bytes before, SetReasons failures, Bytes reading) {
    // After the names and the starting size come three steps: the reset, which returns the reasons
    // for failure by set, the measuring, and the wait. This wait returns the probe's first answer,
    // so a reading other than zero ends as a timeout would.
    return Commands::removeModels(
        {"first", "second"}, before, [=](const Names&) { return failures; },
        [=](const Names&) { return reading; }, [](const Probe& probe) { return probe(); });
}

} // namespace

void removalReportingChecks(Runner& runner) {
    runner.guarded("model removal reporting works with fake dependencies: ", [&] {
        {
            // The starting size is unknown but the final reading is zero: removal is proven, while
            // the amount freed stays unknown.
            const auto result = decide(std::nullopt, {}, 0);
            runner.check(result.complete() && !freed(result),
                         "removal can be verified without inventing the initial size");
        }
        {
            // With no reading the result has to stay open: `after` is empty and nothing counts as
            // removed.
            const auto result = decide(100, {}, std::nullopt);
            runner.check(!result.complete() && !result.after,
                         "failed verification does not claim removal or freed space");
        }
        {
            const auto result = decide(100, {}, 0);
            runner.check(result.complete() && freed(result) == 100,
                         "verified zero reports the measured removal");
        }
        {
            // The first reading is unknown and the second is zero. The wait asks again only
            // because the first answer is false, and a count of exactly 2 shows that the size
            // isn't measured once more after the wait.
            int readings = 0;
            const auto result = Commands::removeModels(
                {"first", "second"}, 100, [](const Names&) { return SetReasons{}; },
                [&](const Names&) { return ++readings == 1 ? Bytes() : Bytes(0); },
                [](const Probe& probe) { return probe() || probe(); });
            runner.check(result.complete() && freed(result) == 100 && readings == 2,
                         "verification waits through an unknown reading and keeps the final snapshot");
        }
        {
            // One set of two is refused and 40 of 100 bytes remain, so the 60 freed are reported
            // along with the single failure.
            const auto result = decide(100, {{"second", "reset rejected"}}, 40);
            runner.check(!result.complete() && freed(result) == 60 && result.failures.size() == 1,
                         "partial reset failures preserve measured progress without claiming success");
        }
        // `confirmed` follows the zero reading alone, while complete() also needs an empty failure
        // list, whatever the reason for the failure was.
        for (const char* reason : {"reset rejected", "no answer in 120 seconds"}) {
            const auto result = decide(100, {{"second", reason}}, 0);
            runner.check(!result.complete() && result.confirmed,
                         std::string("a reset failure stays incomplete after zero is observed: ") + reason);
        }
        {
            const auto result = decide(100, {}, 40);
            runner.check(!result.complete() && !result.confirmed && freed(result) == 60,
                         "verification timeout reports incomplete removal with known progress");
        }
        {
            const auto result = Commands::removeModels(
                {"first", "second"}, 100, [](const Names&) { return SetReasons{}; },
                [](const Names&) { return Bytes(0); },
                [](const Probe& probe) {
                    // The probe does see zero here, but its answer is dropped: what the wait
                    // returns decides whether the removal is confirmed.
                    probe();
                    return false;
                });
            runner.check(!result.complete() && !result.confirmed,
                         "a failed wait cannot become a successful removal");
        }
        // Two cases with nothing to do: no names with an unknown size, and two names whose size is
        // already known to be zero.
        for (const auto& [names, before] :
             {std::pair<Names, Bytes>{{}, std::nullopt}, {{"first", "second"}, 0}}) {
            // All three steps raise the same counter, so zero at the end proves that none of them
            // ran. The final size of 0 therefore can't come from a reading.
            int calls = 0;
            const auto result = Commands::removeModels(
                names, before,
                [&](const Names&) {
                    ++calls;
                    return SetReasons{};
                },
                [&](const Names&) {
                    ++calls;
                    return Bytes();
                },
                [&](const Probe&) {
                    ++calls;
                    return false;
                });
            runner.check(result.complete() && result.after == 0 && calls == 0,
                         "empty selections and known zero sizes need no removal or verification");
        }
        {
            int calls = 0;
            bool threw = false;
            try {
                // The return type of the reset step has to be spelled out, because a lambda that
                // only throws would otherwise return void.
                Commands::removeModels(
                    {"first", "second"}, std::nullopt,
                    [](const Names&) -> SetReasons { throw std::runtime_error("reset failed"); },
                    [&](const Names&) {
                        ++calls;
                        return Bytes(0);
                    },
                    [&](const Probe&) {
                        ++calls;
                        return true;
                    });
            } catch (const std::exception&) {
                // Caught here and not left to the guard around the family, so that the check can
                // also confirm that nothing was measured or waited for after the throw.
                threw = true;
            }
            runner.check(threw && calls == 0, "throwing resets propagate before verification");
        }
    });
}

} // namespace hushmark::selftest
