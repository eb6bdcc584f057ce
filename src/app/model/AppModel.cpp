#include "app/model/AppModel.hpp"

#include "app/model/L10n.hpp"
#include "core/Catalog.hpp"
#include "core/Failure.hpp"
#include "core/PendingUpdate.hpp"
#include "core/Profile.hpp"
#include "core/ProfileStep.hpp"
#include "core/RunLocks.hpp"
#include "platform/Clock.hpp"
#include "platform/Files.hpp"
#include "platform/Preferences.hpp"
#include "platform/Text.hpp"
#include "platform/Workspace.hpp"
#include "uaf/UAF.hpp"

#include <algorithm>
#include <utility>

namespace hushmark {

namespace {

namespace preferences = platform::preferences;

// The application's own defaults live in its preference domain.
const std::string defaultsDomain = "example.hushmark";

std::optional<bool> defaultBool(const std::string& key) {
    preferences::appSynchronize(defaultsDomain);
    auto value = preferences::copyAppValue(key, defaultsDomain);
    return value && value->boolean() ? std::optional(*value->boolean()) : std::nullopt;
}

void setDefault(const std::string& key, bool value) {
    preferences::setValue(key, platform::Plist(value), defaultsDomain, preferences::Host::any);
}

AppModel* sharedModel = nullptr;

// Taken by the next reload, on the main thread.
std::optional<Snapshot> firstSnapshot;

Snapshot currentSnapshot() {
    if (!firstSnapshot) return Snapshot::read();
    Snapshot snapshot = std::move(*firstSnapshot);
    firstSnapshot.reset();
    return snapshot;
}

const char* const notApproved =
    "The profile wasn't approved, so the locked settings and Apple Intelligence didn't change.";
const char* const stillInstalled =
    "The profile is still installed. Remove Hushmark in System Settings > General > Device Management.";

std::string displayTitle(const std::string& set) {
    auto row = Catalog::modelSet(set);
    return L(row ? row->title : set);
}

struct CleanReport {
    std::string message;
    bool thanks = false;
};

// The Storage page's sentence after a clean, from what left its place as a new scan measures it:
// simulators and snapshots don't count as moved, and nothing is said to be moved that didn't move.
CleanReport cleanReport(const std::vector<StorageItem>& chosen, const Storage::CleanResult& result,
                        const std::vector<StorageItem>& fresh) {
    std::set<std::string> fileIds;
    std::int64_t before = 0, after = 0;
    std::vector<std::string> deletedTitles;
    for (const auto& item : chosen) {
        if (item.kind == StorageItem::Kind::files) {
            fileIds.insert(item.id);
            before += item.bytes;
        } else {
            deletedTitles.push_back(L(item.title));
        }
    }
    for (const auto& item : fresh)
        if (fileIds.count(item.id) != 0) after += item.bytes;
    const std::int64_t freed = before - after;
    std::string message;
    const auto add = [&](const std::string& sentence) { message += (message.empty() ? "" : " ") + sentence; };
    if (chosen.empty()) add(L("Nothing to clean.")); // another run freed it meanwhile
    if (freed >= 1)
        add(localizedFormat("Moved %@ to the Trash. Empty the Trash to free the space.",
                            {localizedSize(freed)}));
    if (!deletedTitles.empty() && result.failures.empty()) {
        std::string joined;
        for (size_t i = 0; i < deletedTitles.size(); ++i)
            joined += (i == 0 ? "" : L(" and ")) + deletedTitles[i];
        add(localizedFormat("Deleted %@.", {joined}));
    }
    if (result.protectedCount == 1)
        add(L("1 item macOS protects stayed where it was."));
    else if (result.protectedCount > 1)
        add(localizedFormat("%lld items macOS protects stayed where they were.",
                            {std::to_string(result.protectedCount)}));
    for (const auto& failure : result.failures)
        message += (message.empty() ? "" : "\n") + platform::visibleLines(failure);
    return {message, result.failures.empty() && (freed > 0 || !deletedTitles.empty())};
}

} // namespace

std::string Page::title() const {
    switch (kind) {
    case Kind::overview:
        return "Overview";
    case Kind::intelligence:
        return "Apple Intelligence";
    case Kind::group:
        return std::string(hushmark::title(group));
    case Kind::background:
        return "Background Items";
    case Kind::storage:
        return "Storage";
    case Kind::changes:
        return "Undo";
    }
    return "";
}

std::string Page::symbol() const {
    switch (kind) {
    case Kind::overview:
        return "gauge.with.dots.needle.33percent";
    case Kind::intelligence:
        return "apple.intelligence";
    case Kind::group:
        switch (group) {
        case TweakGroup::privacy:
            return "hand.raised";
        case TweakGroup::annoyances:
            return "bell.slash";
        case TweakGroup::apps:
            return "square.grid.2x2";
        case TweakGroup::finder:
            return "folder";
        case TweakGroup::windows:
            return "dock.rectangle";
        case TweakGroup::typing:
            return "keyboard";
        }
        return "";
    case Kind::background:
        return "gearshape.2";
    case Kind::storage:
        return "internaldrive";
    case Kind::changes:
        return "arrow.uturn.backward";
    }
    return "";
}

AppModel::AppModel(std::shared_ptr<Executor> executor) : executor_(std::move(executor)) {
    // The one read of the Mac at start: the reload reads the snapshot and the journal.
    reload(true);
    sharedModel = this;
    if (defaultBool("WelcomeSeen") != true) showingWelcome_ = true;
    if (auto stored = defaultBool("ShowMoreTools"))
        showMoreTools_ = *stored;
    else
        showMoreTools_ = !journal_.entries.empty() || !snapshot_.profile.tweaks.empty();
}

AppModel::~AppModel() {
    alive_->store(false);
    if (sharedModel == this) sharedModel = nullptr;
}

AppModel* AppModel::shared() {
    return sharedModel;
}

int AppModel::observe(Observer observer) {
    observers_.emplace(++nextToken_, std::move(observer));
    return nextToken_;
}

void AppModel::stopObserving(int token) {
    observers_.erase(token);
}

void AppModel::notify() {
    const auto observers = observers_; // an observer may stop observing while it runs
    for (const auto& [token, observer] : observers) observer();
}

void AppModel::setSnapshot(Snapshot snapshot) {
    snapshot_ = std::move(snapshot);
    notify();
}

void AppModel::setCancelWait(bool cancel) {
    cancelled_->store(cancel);
    assign(cancelWait_, cancel);
}

void AppModel::startFrom(Snapshot snapshot) {
    firstSnapshot = std::move(snapshot);
}

void AppModel::reload(bool resetChoices) {
    // The journal before the Mac: a tweak another run applies in between shows records it may not
    // have needed, never a state whose records are missing. (Only the first read, made while the
    // window loaded, comes before it, when nothing has been shown or reviewed yet.)
    // A journal that had to be moved aside is told on the terminal, and again by the next undo.
    std::optional<std::string> unusable;
    journal_ = Engine::loadJournal(&unusable);
    if (unusable) {
        Engine::warn(*unusable);
        journalUnusable_ = unusable;
    }
    records_.clear();
    for (const auto& [key, entry] : journal_.entries) records_[entry.tweak].insert(key);
    setSnapshot(currentSnapshot());
    std::map<std::string, TweakState> states;
    {
        // Every tweak's state from one look at each preference file.
        const preferences::Pass pass;
        for (const auto& tweak : Tweaks::all()) states[tweak.id] = snapshot_.state(tweak);
    }
    setStates(std::move(states));
    notify();
    const auto& marker = snapshot_.profile;
    assign(slowedUpdate_, PendingUpdate::slowed(marker));
    if (resetChoices) {
        std::set<std::string> applied;
        for (const auto& [id, state] : states_)
            if (state == TweakState::applied) applied.insert(id);
        setWanted(std::move(applied));
        setTouched({});
        setAIOff(currentAI().has_value());
        setAIKept(marker.ai ? marker.kept : std::set<std::string>{});
    }
    loadBackground();
    loadModels();
}

void AppModel::loadBackground() {
    executor_->background([this, alive = alive_, executor = executor_] {
        std::vector<BackgroundItems::Unreadable> places;
        auto items = BackgroundItems::scan(&places);
        const auto user = BackgroundItems::disabled(Engine::guiDomain());
        const auto system = BackgroundItems::disabled("system");
        std::set<std::string> off;
        for (const auto& item : items)
            if ((item.system ? system : user).count(item.label) != 0) off.insert(item.id());
        std::vector<std::string> unreadable;
        for (auto& place : places) unreadable.push_back(std::move(place.line));
        executor->main([this, alive, items = std::move(items), off = std::move(off),
                        unreadable = std::move(unreadable)]() mutable {
            if (!alive->load()) return;
            assign(background_, std::move(items));
            assign(backgroundOff_, std::move(off));
            assign(backgroundUnreadable_, std::move(unreadable));
        });
    });
}

void AppModel::changeBackground(const BackgroundItem& item,
                                std::function<std::vector<std::string>(const BackgroundItem&)> change) {
    assign(backgroundBusy_, true);
    executor_->background([this, item, change = std::move(change), alive = alive_, executor = executor_] {
        const SharedLock::WaitNotice quiet([] {}); // the list shows it is busy
        std::vector<std::string> problems;
        {
            // The item as it is now, under the journal's lock: another run may have changed it since
            // the list was read, and a leftover's program may be back.
            const Engine::JournalLock lock;
            const auto items = BackgroundItems::scan();
            const auto fresh = std::find_if(items.begin(), items.end(),
                                            [&](const BackgroundItem& i) { return i.id() == item.id(); });
            if (fresh != items.end())
                problems = change(*fresh);
            else
                problems.push_back(
                    localizedFormat("%@ changed since the list was read, so it was left alone.",
                                    {platform::visible(item.label)}));
        }
        executor->main([this, alive, problems = std::move(problems)] {
            if (!alive->load()) return;
            assign(backgroundBusy_, false);
            loadBackground();
            journal_ = Engine::loadJournal();
            notify();
            if (!problems.empty()) setRun(run::Finished{problems, std::nullopt});
        });
    });
}

void AppModel::setBackground(const BackgroundItem& item, bool off) {
    changeBackground(item, [off](const BackgroundItem& now) { return BackgroundItems::set({now}, off); });
}

void AppModel::trashBackground(const BackgroundItem& item) {
    changeBackground(item, [](const BackgroundItem& now) { return BackgroundItems::trash({now}); });
}

void AppModel::scan() {
    assign(scanning_, true);
    assign(cleanMessage_, std::optional<std::string>());
    assign(cleanProtected_, false);
    assign(cleanThanks_, false);
    executor_->background([this, alive = alive_, executor = executor_] {
        auto items = Storage::scan();
        executor->main([this, alive, items = std::move(items)]() mutable {
            if (!alive->load()) return;
            static const std::set<std::string> defaults{"derived-data", "installers", "ios-firmware",
                                                        "simulators"};
            std::set<std::string> chosen;
            for (const auto& item : items)
                if (defaults.count(item.id) != 0) chosen.insert(item.id);
            storage_ = std::move(items);
            notify();
            setStorageChosen(std::move(chosen));
            assign(scanning_, false);
            assign(scanned_, true);
        });
    });
}

std::int64_t AppModel::chosenBytes() const {
    std::int64_t total = 0;
    for (const auto& item : storage_)
        if (storageChosen_.count(item.id) != 0) total += item.bytes;
    return total;
}

void AppModel::clean() {
    assign(cleaning_, true);
    executor_->background([this, ids = storageChosen_, alive = alive_, executor = executor_] {
        // Measured again: another run may have moved some of it since the page was scanned, and only
        // what is still there is moved and counted.
        std::vector<StorageItem> chosen;
        for (auto& item : Storage::scan())
            if (ids.count(item.id) != 0) chosen.push_back(std::move(item));
        const auto result = Storage::clean(chosen);
        auto fresh = Storage::scan();
        auto report = cleanReport(chosen, result, fresh);
        const bool protectedLeft = result.protectedCount > 0;
        executor->main(
            [this, alive, fresh = std::move(fresh), report = std::move(report), protectedLeft]() mutable {
                if (!alive->load()) return;
                assign(cleaning_, false);
                storage_ = std::move(fresh);
                notify();
                setStorageChosen({});
                assign(cleanMessage_, std::optional(report.message));
                assign(cleanProtected_, protectedLeft);
                assign(cleanThanks_, report.thanks);
            });
    });
}

void AppModel::loadModels() {
    assign(loadingModels_, true);
    executor_->background([this, alive = alive_, executor = executor_] {
        const bool available = UAFLoad() && UAFAssetType("com.apple.modelcatalog").has_value();
        std::map<std::string, std::int64_t> bytes;
        if (available)
            for (const auto& set : Catalog::availableModelSets())
                if (auto size = Models::bytes(set.name)) bytes[set.name] = *size;
        std::map<std::string, FeatureState> states;
        for (const auto& feature : Catalog::availableFeatures())
            states[feature.id] = Settings::state(feature);
        executor->main(
            [this, alive, available, bytes = std::move(bytes), states = std::move(states)]() mutable {
                if (!alive->load()) return;
                assign(modelsAvailable_, available);
                assign(modelBytes_, std::move(bytes));
                assign(featureStates_, std::move(states));
                assign(loadingModels_, false);
            });
    });
}

void AppModel::setMoreTools(bool on) {
    assign(showMoreTools_, on);
    setDefault("ShowMoreTools", on);
    if (!on && page_) {
        const auto kind = page_->kind;
        if (kind == Page::Kind::group || kind == Page::Kind::background || kind == Page::Kind::storage)
            setPage(Page::overview());
    }
}

void AppModel::openWelcome() {
    setWelcomePage(0);
    assign(showingWelcome_, true);
}

void AppModel::closeWelcome() {
    assign(showingWelcome_, false);
    setDefault("WelcomeSeen", true);
}

std::optional<std::set<std::string>> AppModel::currentAI() const {
    if (snapshot_.profile.on && snapshot_.profile.ai) return snapshot_.profile.kept;
    return std::nullopt;
}

std::int64_t AppModel::modelTotal() const {
    std::int64_t total = 0;
    for (const auto& [name, bytes] : modelBytes_) total += bytes;
    return total;
}

std::optional<std::int64_t> AppModel::modelSize(const std::vector<std::string>& sets) const {
    std::int64_t total = 0;
    for (const auto& set : sets) {
        auto found = modelBytes_.find(set);
        if (found == modelBytes_.end()) return std::nullopt;
        total += found->second;
    }
    return total;
}

TweakState AppModel::stateOf(const Tweak& tweak) const {
    auto found = states_.find(tweak.id);
    return found != states_.end() ? found->second : snapshot_.state(tweak);
}

void AppModel::toggle(const Tweak& tweak, bool on) {
    if ((wanted_.count(tweak.id) != 0) == on) return;
    touched_.insert(tweak.id);
    if (on)
        wanted_.insert(tweak.id);
    else
        wanted_.erase(tweak.id);
    notify();
}

void AppModel::leave(const Tweak& tweak) {
    wanted_.erase(tweak.id);
    touched_.erase(tweak.id);
    notify();
}

bool AppModel::undoes(const Tweak& tweak) const {
    if (wanted_.count(tweak.id) != 0) return false;
    switch (stateOf(tweak)) {
    case TweakState::applied:
        return true;
    case TweakState::partial:
        return touched_.count(tweak.id) != 0;
    default:
        return false;
    }
}

void AppModel::choose(Preset preset) {
    for (const auto& tweak : Tweaks::preset(preset)) wanted_.insert(tweak.id);
    notify();
    setAIOff(true);
}

int AppModel::appliedCount() const {
    return static_cast<int>(std::count_if(states_.begin(), states_.end(), [](const auto& entry) {
        return entry.second == TweakState::applied;
    }));
}

int AppModel::availableCount() const {
    return static_cast<int>(
        std::count_if(Tweaks::all().begin(), Tweaks::all().end(), [&](const Tweak& tweak) {
            const auto state = stateOf(tweak);
            return state != TweakState::managed && state != TweakState::unsupported;
        }));
}

std::vector<AppModel::PendingTweak> AppModel::pendingTweaks() const {
    std::vector<PendingTweak> pending;
    for (const auto& tweak : Tweaks::all()) {
        const auto state = stateOf(tweak);
        if (state == TweakState::managed || state == TweakState::unsupported) continue;
        if (wanted_.count(tweak.id) != 0) {
            if (state != TweakState::applied) pending.push_back({tweak, true});
        } else if (undoes(tweak)) {
            pending.push_back({tweak, false});
        }
    }
    return pending;
}

bool AppModel::aiPending() const {
    const auto current = currentAI();
    if (aiOff_) return !current || *current != aiKept_;
    return current.has_value();
}

AppModel::Count AppModel::switchedOn(TweakGroup group) const {
    Count count{0, 0};
    for (const auto& tweak : Tweaks::all()) {
        if (tweak.group != group) continue;
        const auto state = stateOf(tweak);
        if (state == TweakState::unsupported || state == TweakState::managed) continue;
        ++count.total;
        if (wanted_.count(tweak.id) != 0) ++count.on;
    }
    return count;
}

Plan AppModel::plan() const {
    return Plan::make(wanted_, aiOff_ ? std::optional(aiKept_) : std::nullopt, touched_, snapshot_);
}

AppModel::Choices AppModel::choices() const {
    Choices choices;
    for (const auto& [tweak, apply] : pendingTweaks()) {
        (apply ? choices.apply : choices.undo).insert(tweak.id);
        if (auto found = records_.find(tweak.id); !apply && found != records_.end())
            choices.records[tweak.id] = found->second;
    }
    if (aiPending()) choices.ai = aiOff_ ? std::optional(aiKept_) : std::nullopt;
    return choices;
}

Plan AppModel::Choices::plan(const Snapshot& now, const Engine::Journal& journal) const {
    // An undo stands while the records it was reviewed with are there: once another run put them
    // back, undoing again would drop the user's own values to the defaults, so the tweak stays as it is.
    std::set<std::string> undoing;
    for (const auto& id : undo) {
        const auto reviewed = records.find(id);
        if (reviewed == records.end() ||
            std::all_of(reviewed->second.begin(), reviewed->second.end(),
                        [&](const std::string& key) { return journal.entries.count(key) != 0; }))
            undoing.insert(id);
    }
    auto wanted = now.appliedTweaks();
    wanted.insert(apply.begin(), apply.end());
    for (const auto& id : undoing) wanted.erase(id);
    std::optional<std::set<std::string>> turnOff;
    if (ai)
        turnOff = *ai;
    else if (now.profile.on && now.profile.ai)
        turnOff = now.profile.kept;
    return Plan::make(wanted, turnOff, undoing, now);
}

std::vector<std::string> AppModel::Choices::unmet(const Plan& plan) const {
    const auto planned = [](const std::vector<Tweak>& tweaks, const std::string& id) {
        return std::any_of(tweaks.begin(), tweaks.end(), [&](const Tweak& tweak) { return tweak.id == id; });
    };
    std::vector<std::string> lines;
    for (const auto& tweak : Tweaks::all()) {
        const bool asked = apply.count(tweak.id) != 0 || undo.count(tweak.id) != 0;
        if (asked && !planned(apply.count(tweak.id) != 0 ? plan.apply : plan.revert, tweak.id))
            lines.push_back(localizedFormat("%@ changed since you reviewed it, so it was left as it is now.",
                                            {L(tweak.title)}));
    }
    return lines;
}

namespace {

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
        RunLocks locks([cancelled] { return cancelled->load(); });
        const auto planned =
            locks.plan([&] { return choices.plan(Snapshot::read(), Engine::loadJournal()); });
        if (!planned) return shown.givenUp();
        const Plan& plan = *planned;
        shown.locked();
        auto problems = choices.unmet(plan);
        const auto local = Engine::runLocal(plan);
        problems.insert(problems.end(), local.begin(), local.end());
        locks.releaseJournal();

        bool profileDone = true;
        // A profile lock that is no lock: the step doesn't run, and no approval is asked for.
        if (auto refused = plan.profile ? Profile::lockRefused() : std::nullopt) {
            problems.push_back(*refused);
            profileDone = false;
        } else if (plan.profile) {
            const bool removal = !plan.profile->ai && plan.profile->tweaks.empty();
            shown.show(run::ApproveProfile{removal});
            const auto approval = windowApproval(executor, cancelled);
            const auto outcome =
                removal ? Profile::remove(approval) : Profile::install(*plan.profile, approval);
            if (outcome.unwritten)
                problems.push_back(localizedFormat("Could not write the profile: %@", {*outcome.unwritten}));
            if (!outcome.done) problems.push_back(L(removal ? stillInstalled : notApproved));
            profileDone = outcome.done;
        }
        locks.release();

        // Only after the profile that turns these features off is in place: a cancelled or refused
        // approval leaves the installed profile's kept features, whose models must stay.
        std::optional<std::int64_t> freed;
        if (!plan.models.empty() && profileDone && Profile::installed().ai) {
            shown.show(run::Working{"Deleting Apple Intelligence models"});
            auto deletion = deleteModels(plan.models);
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
        // The kept features as the installed profile holds them now, not as the page last read them.
        const auto now = Profile::installed();
        Deletion deletion;
        if (now.on && now.ai) {
            std::vector<std::string> sets;
            for (const auto& name : Catalog::setsToRemove(now.kept))
                if (Models::holdsSomething(name)) sets.push_back(name);
            deletion = deleteModels(sets);
        } else {
            deletion.problems.push_back(L("Apple Intelligence is on again, so no model was deleted."));
        }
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
    auto unusable = std::exchange(journalUnusable_, std::nullopt);
    executor_->background(
        [this, unusable = std::move(unusable), alive = alive_, executor = executor_, cancelled = cancelled_] {
            RunShown shown(*this, alive, executor, "Undoing changes");
            const auto cancel = [cancelled] { return cancelled->load(); };
            // Taken before the journal's: the profile that goes is the one read after the local changes.
            const Profile::Lock lock(cancel);
            std::optional<Engine::JournalLock> journal;
            if (lock.held()) journal.emplace(cancel);
            if (!journal || !journal->held()) {
                executor->main([this, alive, unusable] {
                    if (alive->load() && !journalUnusable_) journalUnusable_ = unusable;
                });
                return shown.givenUp();
            }
            shown.locked();
            auto problems = Engine::revertAll();
            journal.reset(); // the wait for the profile's removal holds no other run's local changes up
            // A journal the window found unusable is never "all done": what it recorded can't be put back.
            if (unusable && std::find(problems.begin(), problems.end(), *unusable) == problems.end())
                problems.insert(problems.begin(), *unusable);
            const bool installed = Profile::installed().on;
            if (auto refused = installed ? Profile::lockRefused() : std::nullopt) {
                problems.push_back(*refused);
            } else if (installed) {
                shown.show(run::ApproveProfile{true});
                if (!Profile::remove(windowApproval(executor, cancelled)).done)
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
