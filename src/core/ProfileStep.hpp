// The steps around the user's click in System Settings, shared by both front ends: the profile lock,
// installing a profile (write, open, System Settings, wait) and waiting for its removal. Nothing here
// prints; each front end shows the step its own way through the hooks it passes.
#pragma once

#include "core/Profile.hpp"
#include "core/SharedLock.hpp"

#include <functional>
#include <optional>
#include <string>

namespace hushmark::Profile {

class Lock;

/// What only a held `Lock` gives: the profile steps below take it, so a step called without the lock
/// does not compile. That is the compiler's check, not a test's: no test can write such a call.
class Held {
public:
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    /// The line that refuses the profile step while the lock is no lock: a file at its name (a planted
    /// link) couldn't be locked, so another run could change the profile meanwhile.
    std::optional<std::string> refusal() const { return lock_.refusal(); }

private:
    friend class Lock;
    explicit Held(const SharedLock& lock) : lock_(lock) {}

    const SharedLock& lock_;
};

/// Held from reading the installed profile's marker until the run's wait for the installed profile
/// ends, so no two runs build a profile on the same marker and one replaces the other's. Take it before
/// the journal's lock, never while holding that one (`RunLocks` keeps that order).
class Lock : SharedLock {
public:
    /// A wait that `cancelled` gives up holds nothing.
    explicit Lock(const Cancel& cancelled = {});

    /// What the profile steps take; nothing after the wait was given up.
    const Held* held() const { return SharedLock::held() ? &held_ : nullptr; }

private:
    Held held_{*this};
};

/// How a front end follows a profile step.
struct Approval {
    /// Between two readings of the marker.
    double pause = 0.5;
    /// Opens the Profiles pane of System Settings.
    std::function<void()> openSettings;
    /// System Settings is open: the front end tells the user what to click.
    std::function<void()> waiting;
    /// After each reading that did not match, with its number (the terminal's spinner).
    std::function<void(unsigned)> pass;
    /// The user stopped waiting.
    std::function<bool()> cancelled;
    /// Wait for the user even when the file couldn't be written (a matching profile may come all the same).
    bool waitUnwritten = false;
};

struct StepOutcome {
    /// The marker showed what was waited for before the deadline.
    bool done = false;
    /// The wait ended because the user stopped it.
    bool cancelled = false;
    /// Why the profile file could not be built or written.
    std::optional<std::string> unwritten;
    /// The step did nothing: `Held::refusal()`.
    std::optional<std::string> refused;
};

/// The longest wait for the user, in seconds.
inline constexpr double approvalDeadline = 600;

/// Writes the profile to `file()`, opens it, and after 1 s System Settings, then waits until the
/// installed profile's marker shows exactly these contents. Neither step runs while the lock is refused.
/// `document` is the profile, `data(contents)`, when the caller built it already.
StepOutcome install(const Held& lock, const Contents& contents, const Approval& approval,
                    const std::string* document = nullptr);

/// Opens System Settings and waits until no profile of the program is installed.
StepOutcome remove(const Held& lock, const Approval& approval);

} // namespace hushmark::Profile
