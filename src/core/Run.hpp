// One run from a user's choice to the Mac, as both front ends carry it out: its plan made under the
// locks it needs, then the local step, the profile step and the model step, in that order. Nothing
// here prints: each front end shows the steps its own way.
#pragma once

#include "core/Engine.hpp"
#include "core/ProfileStep.hpp"
#include "core/RunLocks.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hushmark {

class Run {
public:
    /// `cancelled` can give up the waits for the locks (the window's Cancel, or its quitting); without
    /// it every wait ends holding its lock.
    explicit Run(SharedLock::Cancel cancelled = {}) : locks_(std::move(cancelled)) {}

    /// Makes the plan from the Mac of this moment under the locks it needs. Nothing when a wait was
    /// given up: then no lock is held and nothing may change.
    const Plan* plan(const std::function<Plan()>& planner, RunLocks::Needs needs = RunLocks::Needs::journal);
    /// Lets every lock go, as while a question waits for the user; the next plan takes them again.
    void release() { locks_.release(); }

    /// The local step: the plan's tweaks, or every change the journal records, under the journal's
    /// lock, which is let go after, so the wait for the user holds no other run's changes up. Its
    /// problem lines; none when the plan changes nothing local.
    Engine::Problems local();

    /// The line that refuses the plan's profile step: a file at the profile lock's name couldn't be
    /// locked. The step then does nothing, and no approval needs asking for.
    std::optional<std::string> profileRefusal() const;
    /// The profile step: installs the plan's profile, or waits for its removal, the front end following
    /// the wait through `approval`; `document` is the profile already built for the plan's contents.
    /// Every lock is let go after. Nothing when the plan leaves the profile alone.
    std::optional<Profile::StepOutcome> profile(const Profile::Approval& approval,
                                                const std::string* document = nullptr);

    /// The model step's sets, once the profile step is over: the plan's sets that no feature the
    /// installed profile, read now, keeps on needs. Nothing when no installed profile turns Apple
    /// Intelligence off, so after an approval that was refused or timed out the profile it left in
    /// place decides. No lock is held from here on.
    std::optional<std::vector<std::string>> models();

private:
    RunLocks locks_;
    std::optional<Plan> plan_;
};

} // namespace hushmark
