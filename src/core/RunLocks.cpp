#include "core/RunLocks.hpp"

namespace hushmark {

std::optional<Plan> RunLocks::plan(const std::function<Plan()>& planner) {
    if (!takeJournal()) return std::nullopt;
    Plan plan = planner();
    if (plan.profile && !profile_) {
        journal_.reset();
        profile_.emplace(cancelled_);
        if (!profile_->held() || !takeJournal()) {
            release();
            return std::nullopt;
        }
        plan = planner();
    }
    return plan;
}

bool RunLocks::takeJournal() {
    if (!journal_) journal_.emplace(cancelled_);
    if (journal_->held()) return true;
    journal_.reset();
    return false;
}

void RunLocks::release() {
    journal_.reset();
    profile_.reset();
}

} // namespace hushmark
