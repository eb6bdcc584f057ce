#include "core/RunLocks.hpp"

namespace hushmark {

Plan RunLocks::plan(const std::function<Plan()>& planner) {
    if (!journal_) journal_.emplace();
    Plan plan = planner();
    if (plan.profile && !profile_) {
        journal_.reset();
        profile_.emplace();
        journal_.emplace();
        plan = planner();
    }
    return plan;
}

void RunLocks::release() {
    journal_.reset();
    profile_.reset();
}

} // namespace hushmark
