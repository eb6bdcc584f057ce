/*
 * Carries one plan through its local, profile and model steps and lets each lock go once its step
 * is over. plan() has to return non-null first, since the later steps use the stored plan and the
 * held locks unchecked.
 */
#include "core/Run.hpp"

#include "core/Catalog.hpp"

#include <algorithm>
#include <iterator>

namespace hushmark {

// The pointer is valid until the next call replaces the stored plan.
const Plan* Run::plan(const std::function<Plan()>& planner, RunLocks::Needs needs) {
    plan_ = locks_.plan(planner, needs);
    return plan_ ? &*plan_ : nullptr;
}

Engine::Problems Run::local() {
    Engine::Problems problems;
    switch (plan_->local) {
    case Plan::Local::tweaks:
        problems = Engine::runLocal(*locks_.heldJournal(), *plan_);
        break;
    case Plan::Local::everything:
        problems = Engine::revertAll(*locks_.heldJournal());
        break;
    case Plan::Local::nothing:
        break;
    }
    locks_.releaseJournal();
    return problems;
}

std::optional<std::string> Run::profileRefusal() const {
    if (!plan_->profile) return std::nullopt;
    return locks_.heldProfile()->refusal();
}

std::optional<Profile::StepOutcome> Run::profile(const Profile::Approval& approval,
                                                 const std::string* document) {
    std::optional<Profile::StepOutcome> outcome;
    if (plan_->profile) {
        const Profile::Held& lock = *locks_.heldProfile();
        outcome = plan_->removesProfile() ? Profile::remove(lock, approval)
                                          : Profile::install(lock, *plan_->profile, approval, document);
    }
    locks_.release();
    return outcome;
}

std::optional<std::vector<std::string>> Run::models() {
    // A caller may have skipped the profile step, so locks can still be held here.
    locks_.release();
    const auto installed = Profile::installed();
    if (!installed.on || !installed.ai) return std::nullopt;
    const auto off = Catalog::setsToRemove(installed.kept);
    std::vector<std::string> sets;
    // With A and B planned and B and C to remove, B is left; the plan's order is kept.
    std::copy_if(
        plan_->models.begin(), plan_->models.end(), std::back_inserter(sets),
        [&](const std::string& name) { return std::find(off.begin(), off.end(), name) != off.end(); });
    return sets;
}

} // namespace hushmark
