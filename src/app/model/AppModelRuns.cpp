// The application model's runs: apply, the deletion of leftover models and undo everything, each a
// background job that the run sheet follows.
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "core/Catalog.hpp"
#include "core/Failure.hpp"
#include "core/Profile.hpp"
#include "core/ProfileStep.hpp"
#include "core/Run.hpp"
#include "platform/Clock.hpp"
#include "platform/Workspace.hpp"

#include <algorithm>
#include <utility>

namespace hushmark {

namespace {

const char* const notApproved =
    "The profile wasn't approved, so the locked settings and Apple Intelligence didn't change.";
const char* const stillInstalled =
    "The profile is still installed. Remove Hushmark in System Settings > General > Device Management.";

std::string displayTitle(const std::string& set) {
    auto row = Catalog::modelSet(set);
    return L(row ? row->title : set);
}

// The window's view of a profile step: System Settings opened from the main thread, the user's Cancel.
Profile::Approval windowApproval(const std::shared_ptr<Executor>& executor,
                                 const std::shared_ptr<std::atomic<bool>>& cancelled) {
    Profile::Approval approval;
    approval.pause = 0.7;
    approval.openSettings = [executor] {
        executor->main([] { platform::workspace::openProfileSettings(); });
    };
    approval.cancelled = [cancelled] { return cancelled->load(); };
    approval.waitUnwritten = true;
    return approval;
}

// What a run's background job shows in the run sheet, from the main thread: its states, and a wait for
// another Hushmark's locks, which the window shows there rather than on the terminal.
class RunShown {
public:
    RunShown(AppModel& model, std::shared_ptr<std::atomic<bool>> alive, std::shared_ptr<Executor> executor,
             std::string working)
        : model_(model), alive_(std::move(alive)), executor_(std::move(executor)),
          working_(std::move(working)), notice_([this] {
              waited_ = true;
              show(run::Working{std::string(run::waitingForAnother)});
          }) {}
    RunShown(const RunShown&) = delete;
    RunShown& operator=(const RunShown&) = delete;

    void show(RunState state) const {
        executor_->main([model = &model_, alive = alive_, state = std::move(state)] {
            if (alive->load()) model->setRun(state);
        });
    }
    /// The locks are held: the run's own text again, where the wait was shown.
    void locked() {
        if (std::exchange(waited_, false)) show(run::Working{working_});
    }
    /// The user gave the wait for another Hushmark up: the run ends having changed nothing, and the
    /// pending choices stay for another try.
    void givenUp() const {
        executor_->main([model = &model_, alive = alive_] {
            if (!alive->load()) return;
            model->setRun(run::Finished{{L("Nothing changed.")}, std::nullopt});
            model->reload(false);
        });
    }

private:
    AppModel& model_;
    std::shared_ptr<std::atomic<bool>> alive_;
    std::shared_ptr<Executor> executor_;
    std::string working_;
    bool waited_ = false;
    SharedLock::WaitNotice notice_;
};

} // namespace

void AppModel::apply() {
    const Choices choices = this->choices();
    setReviewing(false);
    setRun(run::Working{"Changing settings"});
    setCancelWait(false);
    executor_->background([this, choices, alive = alive_, executor = executor_, cancelled = cancelled_] {
        RunShown shown(*this, alive, executor, "Changing settings");
        // Planned again from the Mac of this moment, under the locks: the review was a preview.
        Run job([cancelled] { return cancelled->load(); });
        const Plan* plan = job.plan([&] { return choices.planNow(); });
        if (plan == nullptr) return shown.givenUp();
        shown.locked();
        auto problems = choices.unmet(*plan);
        const auto local = job.local();
        problems.insert(problems.end(), local.begin(), local.end());

        // A profile lock that is no lock: the step doesn't run, and no approval is asked for.
        if (auto refused = job.profileRefusal()) {
            problems.push_back(*refused);
        } else if (plan->profile) {
            const bool removal = plan->removesProfile();
            shown.show(run::ApproveProfile{removal});
            const auto outcome = *job.profile(windowApproval(executor, cancelled));
            if (outcome.unwritten)
                problems.push_back(localizedFormat("Could not write the profile: %@", {*outcome.unwritten}));
            if (!outcome.done) problems.push_back(L(removal ? stillInstalled : notApproved));
        }

        // Also after a cancelled or refused approval: the profile it left in place decides.
        std::optional<std::int64_t> freed;
        if (const auto sets = job.models(); sets && !sets->empty()) {
            shown.show(run::Working{"Deleting Apple Intelligence models"});
            auto deletion = deleteModels(*sets);
            problems.insert(problems.end(), deletion.problems.begin(), deletion.problems.end());
            freed = deletion.freed;
        }
        executor->main([this, alive, problems, freed] {
            if (!alive->load()) return;
            setRun(run::Finished{problems, freed});
            reload(true);
        });
    });
}

void AppModel::deleteLeftoverModels() {
    if (!currentAI()) return;
    setRun(run::Working{"Deleting Apple Intelligence models"});
    executor_->background([this, alive = alive_, executor = executor_] {
        Run job;
        job.plan(Plan::leftovers, RunLocks::Needs::nothing);
        // The kept features as the installed profile holds them now, not as the page last read them.
        Deletion deletion;
        if (const auto sets = job.models())
            deletion = deleteModels(*sets);
        else
            deletion.problems.push_back(L("Apple Intelligence is on again, so no model was deleted."));
        executor->main([this, alive, deletion] {
            if (!alive->load()) return;
            setRun(run::Finished{deletion.problems, deletion.freed});
            reload(false);
        });
    });
}

void AppModel::undoEverything() {
    setRun(run::Working{"Undoing changes"});
    setCancelWait(false);
    settleJournal();
    auto unusable = std::exchange(journalUnusable_, std::nullopt);
    executor_->background(
        [this, unusable = std::move(unusable), alive = alive_, executor = executor_, cancelled = cancelled_] {
            RunShown shown(*this, alive, executor, "Undoing changes");
            // The profile that goes is the one read here: no other run changes it until this one's ends.
            Run job([cancelled] { return cancelled->load(); });
            const Plan* plan =
                job.plan([] { return Plan::undoAll(true, Profile::installed()); }, RunLocks::Needs::both);
            if (plan == nullptr) {
                executor->main([this, alive, unusable] {
                    if (alive->load() && !journalUnusable_) journalUnusable_ = unusable;
                });
                return shown.givenUp();
            }
            shown.locked();
            auto problems = job.local();
            // A journal the window found unusable is never "all done": what it recorded can't be put back.
            if (unusable && std::find(problems.begin(), problems.end(), *unusable) == problems.end())
                problems.insert(problems.begin(), *unusable);
            if (auto refused = job.profileRefusal()) {
                problems.push_back(*refused);
            } else if (plan->profile) {
                shown.show(run::ApproveProfile{true});
                if (!job.profile(windowApproval(executor, cancelled))->done)
                    problems.push_back(L(stillInstalled));
            }
            executor->main([this, alive, problems] {
                if (!alive->load()) return;
                setRun(run::Finished{problems, std::nullopt});
                reload(true);
            });
        });
}

AppModel::Deletion AppModel::deleteModels(const std::vector<std::string>& sets) {
    Models::RemovalPlan plan;
    try {
        plan = Models::planRemoval(sets);
    } catch (const Failure& failure) {
        return {{failure.description}, std::nullopt};
    }
    if (!plan.available)
        return {{L("Apple's asset service didn't answer, so the models stay for now.")}, std::nullopt};
    Deletion result;
    for (const auto& [set, reason] : plan.skipped)
        result.problems.push_back(localizedFormat("%@ stayed: %@", {displayTitle(set), L(reason)}));
    ModelRemovalResult removal;
    try {
        // The window's own wait: nothing of it reaches the terminal.
        removal = Models::removePlanned(
            plan, [](const std::function<bool()>& check) { return platform::poll(check, 30, 0.5); });
    } catch (const Failure& failure) {
        result.problems.push_back(failure.description);
        return {result.problems, std::nullopt};
    }
    for (const auto& [set, reason] : removal.failures)
        result.problems.push_back(displayTitle(set) + ": " + L(reason));
    if (!removal.confirmed)
        result.problems.push_back(L("Removal couldn't be confirmed yet. Check again in a minute."));
    if (removal.before && removal.after)
        result.freed = std::max<std::int64_t>(*removal.before - *removal.after, 0);
    return result;
}

} // namespace hushmark
