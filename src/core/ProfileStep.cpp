#include "core/ProfileStep.hpp"

#include "core/EngineJournal.hpp"
#include "platform/Clock.hpp"
#include "platform/Files.hpp"
#include "platform/Workspace.hpp"

namespace hushmark::Profile {

namespace {

// Beside the journal: the folder is the user's own, and the self-test's replacement of it covers both.
SharedLock::Place& profileLock() {
    static SharedLock::Place place([] { return Engine::folder() / "profile.lock"; },
                                   "leaves the profile as it is");
    return place;
}

void call(const std::function<void()>& hook) {
    if (hook) hook();
}

StepOutcome waitUntil(const std::function<bool()>& condition, const Approval& approval) {
    call(approval.openSettings);
    call(approval.waiting);
    StepOutcome outcome;
    outcome.done = platform::poll(
        condition, approvalDeadline, approval.pause,
        [&] {
            outcome.cancelled = approval.cancelled && approval.cancelled();
            return outcome.cancelled;
        },
        approval.pass);
    return outcome;
}

} // namespace

Lock::Lock(const Cancel& cancelled) : SharedLock(profileLock(), true, cancelled) {}

StepOutcome install(const Held& lock, const Contents& contents, const Approval& approval,
                    const std::string* document) {
    if (auto refused = lock.refusal()) return {false, false, std::nullopt, refused};
    const auto path = file();
    std::string problem;
    try {
        problem = platform::writeFileAtomically(path, document != nullptr ? *document : data(contents));
    } catch (const std::exception& error) {
        problem = error.what();
    }
    if (!problem.empty() && !approval.waitUnwritten) return {false, false, problem, std::nullopt};
    if (problem.empty()) platform::workspace::open(path);
    // macOS needs a moment to take the file in before the pane can list it.
    platform::sleepFor(1.0);
    // Only the profile this run wrote counts: the marker must show exactly its contents.
    auto outcome = waitUntil([&] { return installed().contents() == contents; }, approval);
    if (!problem.empty()) outcome.unwritten = problem;
    return outcome;
}

StepOutcome remove(const Held& lock, const Approval& approval) {
    if (auto refused = lock.refusal()) return {false, false, std::nullopt, refused};
    return waitUntil([] { return !installed().on; }, approval);
}

} // namespace hushmark::Profile
