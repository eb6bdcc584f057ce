// The locks a run that changes the Mac holds while it plans and changes, always taken in one order
// (the profile's, then the journal's) so two runs never wait for each other.
#pragma once

#include "core/Engine.hpp"
#include "core/ProfileStep.hpp"

#include <functional>
#include <optional>

namespace hushmark {

class RunLocks {
public:
    /// `cancelled` can give up the waits for the locks (the window's Cancel, or its quitting).
    explicit RunLocks(SharedLock::Cancel cancelled = {}) : cancelled_(std::move(cancelled)) {}

    /// Takes the journal's lock and makes the plan. A plan that changes the profile is made again
    /// with the profile's lock taken first, so its contents build on the marker no other run can change
    /// until this one's wait ends. A run that changes no profile never waits for another's approval.
    /// Nothing when a wait was given up: then no lock is held and nothing may change.
    std::optional<Plan> plan(const std::function<Plan()>& planner);
    /// Lets other runs change the journal, for instance while this one waits for the user.
    void releaseJournal() { journal_.reset(); }
    /// Lets go of everything.
    void release();

private:
    bool takeJournal();

    SharedLock::Cancel cancelled_;
    std::optional<Profile::Lock> profile_;
    std::optional<Engine::JournalLock> journal_;
};

} // namespace hushmark
