#include "core/ProfileStep.hpp"

#include "core/EngineJournal.hpp"
#include "platform/Clock.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"
#include "platform/Workspace.hpp"

namespace hushmark::Profile {

namespace {

SharedLock::Place& profileLock() {
    static SharedLock::Place place;
    return place;
}

// Beside the journal: the folder is the user's own, and the self-test's replacement of it covers both.
std::filesystem::path lockFile() {
    return Engine::folder() / "profile.lock";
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

Lock::Lock(const Cancel& cancelled) : SharedLock(profileLock(), lockFile(), true, cancelled) {}

std::optional<std::string> lockRefused() {
    const auto& place = profileLock();
    if (!place.heldHere() || place.refused.empty()) return std::nullopt;
    return platform::shown(lockFile()) + " can't be locked (" + place.refused +
           "), so Hushmark leaves the profile as it is until it is moved or fixed.";
}

StepOutcome install(const Contents& contents, const Approval& approval) {
    if (auto refused = lockRefused()) return {false, false, std::nullopt, refused};
    const auto path = file();
    std::string problem;
    try {
        problem = platform::writeFileAtomically(path, data(contents));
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

StepOutcome remove(const Approval& approval) {
    if (auto refused = lockRefused()) return {false, false, std::nullopt, refused};
    return waitUntil([] { return !installed().on; }, approval);
}

} // namespace hushmark::Profile
