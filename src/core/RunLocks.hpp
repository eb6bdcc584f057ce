// The locks a run that changes the Mac holds while it plans and changes, always taken in one order
// (the profile's, then the journal's) so two runs never wait for each other. Every run of both front
// ends takes its locks here.
#pragma once

#include "core/Engine.hpp"
#include "core/ProfileStep.hpp"

#include <functional>
#include <optional>

namespace hushmark {

class RunLocks {
public:
    /// `cancelled` can give up the waits for the locks (the window's Cancel, or its quitting); without
    /// it every wait ends holding its lock.
    explicit RunLocks(SharedLock::Cancel cancelled = {}) : cancelled_(std::move(cancelled)) {}

    /// For a run that changes the profile whatever it finds: the profile's lock, and what its steps
    /// take. A journal's lock held already is let go first and taken again after. Nothing when a wait
    /// was given up: then no lock is held and nothing may change.
    const Profile::Held* profile();
    /// The journal's lock, after the profile's when the run holds that one. False when the wait was
    /// given up: then no lock is held.
    bool journal();
    /// The locks a run's plan is made under.
    enum class Needs {
        journal, ///< the journal's, and the profile's first when the plan changes the profile
        both,    ///< the profile's whatever the plan, then the journal's: what the plan reads of the
                 ///< profile stays so until the run's wait ends
        profile, ///< only the profile's: the run never touches the journal
        nothing, ///< none: the run changes neither (a dry run, a model deletion)
    };
    /// Takes the locks and makes the plan. Under the journal's lock, a plan that changes the profile is
    /// made again with the profile's lock taken first, so its contents build on the marker no other run
    /// can change until this one's wait ends; a run that changes no profile never waits for another's
    /// approval. Nothing when a wait was given up: then no lock is held and nothing may change.
    std::optional<Plan> plan(const std::function<Plan()>& planner, Needs needs = Needs::journal);
    /// What the profile steps take while the run holds the profile's lock: always after a plan that
    /// changes the profile.
    const Profile::Held* heldProfile() const { return profile_ ? profile_->held() : nullptr; }
    /// What the journal's steps take while the run holds the journal's lock.
    const Engine::HeldJournal* heldJournal() const { return journal_ ? journal_->held() : nullptr; }

    /// Lets other runs change the journal, for instance while this one waits for the user.
    void releaseJournal() { journal_.reset(); }
    /// Lets go of everything.
    void release();

private:
    SharedLock::Cancel cancelled_;
    std::optional<Profile::Lock> profile_;
    std::optional<Engine::JournalLock> journal_;
};

} // namespace hushmark
