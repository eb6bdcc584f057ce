#include "core/RunLocks.hpp"

namespace hushmark {

const Profile::Held* RunLocks::profile() {
    if (!profile_) {
        // Never a wait for the profile's lock while holding the journal's: the run holding the
        // profile's may be waiting for the journal's.
        const bool hadJournal = journal_.has_value();
        journal_.reset();
        profile_.emplace(cancelled_);
        if (!profile_->held() || (hadJournal && !journal())) {
            release();
            return nullptr;
        }
    }
    return profile_->held();
}

bool RunLocks::journal() {
    if (!journal_) journal_.emplace(cancelled_);
    if (journal_->held()) return true;
    release();
    return false;
}

std::optional<Plan> RunLocks::plan(const std::function<Plan()>& planner, Needs needs) {
    if (needs == Needs::nothing) return planner();
    if (needs == Needs::profile) return profile() ? std::optional(planner()) : std::nullopt;
    if (needs == Needs::both) return profile() && journal() ? std::optional(planner()) : std::nullopt;
    if (!journal()) return std::nullopt;
    Plan plan = planner();
    if (plan.profile && !profile_) {
        if (!profile()) return std::nullopt;
        plan = planner();
    }
    return plan;
}

void RunLocks::release() {
    journal_.reset();
    profile_.reset();
}

} // namespace hushmark
