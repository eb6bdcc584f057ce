// The window application's one state object: what the pages show, the user's pending choices and the
// run in progress. Plain C++: the window adapts it (its executor and its change notices); the
// self-test and the tests build it without a display.
#pragma once

#include "core/BackgroundItems.hpp"
#include "core/Engine.hpp"
#include "core/Models.hpp"
#include "core/Snapshot.hpp"
#include "core/Storage.hpp"
#include "core/Tweaks.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hushmark {

/// Runs the model's long jobs off its thread and hands results back to it.
class Executor {
public:
    virtual ~Executor() = default;
    /// Starts `work` on a background thread (a detached task at user-initiated priority).
    virtual void background(std::function<void()> work) = 0;
    /// Runs `work` on the model's (main) thread, later.
    virtual void main(std::function<void()> work) = 0;
    /// Runs `work` on the model's thread after the given seconds.
    virtual void mainAfter(double seconds, std::function<void()> work) = 0;
};

/// The page the main window shows.
struct Page {
    enum class Kind { overview, intelligence, group, background, storage, changes };
    Kind kind = Kind::overview;
    TweakGroup group = TweakGroup::privacy; ///< only for `group` pages

    static Page overview() { return {Kind::overview}; }
    static Page intelligence() { return {Kind::intelligence}; }
    static Page of(TweakGroup group) { return {Kind::group, group}; }
    static Page backgroundItems() { return {Kind::background}; }
    static Page storagePage() { return {Kind::storage}; }
    static Page changes() { return {Kind::changes}; }

    std::string title() const;
    std::string symbol() const;
    bool operator==(const Page& other) const {
        return kind == other.kind && (kind != Kind::group || group == other.group);
    }
};

} // namespace hushmark

template <>
struct std::hash<hushmark::Page> {
    size_t operator()(const hushmark::Page& page) const noexcept {
        const auto kind = static_cast<size_t>(page.kind);
        return page.kind == hushmark::Page::Kind::group ? kind * 31 + static_cast<size_t>(page.group) : kind;
    }
};

namespace hushmark {

/// What the run sheet shows.
namespace run {
struct Working {
    std::string text; ///< "Changing settings", "Deleting Apple Intelligence models" or "Undoing changes"
    bool operator==(const Working&) const = default;
};
struct ApproveProfile {
    bool remove = false; ///< waiting for the installed profile's removal rather than a new one's approval
    bool operator==(const ApproveProfile&) const = default;
};
struct Finished {
    std::vector<std::string> problems;
    std::optional<std::int64_t> freed; ///< nothing when no model removal ran or it can't tell
    bool operator==(const Finished&) const = default;
};
/// The working text while a run waits for another Hushmark; the run sheet offers Cancel then.
inline constexpr std::string_view waitingForAnother = "Waiting for another Hushmark to finish\xe2\x80\xa6";
} // namespace run

using RunState = std::variant<run::Working, run::ApproveProfile, run::Finished>;

class AppModel {
public:
    /// Reads the Mac's state and starts the background loads through `executor`.
    explicit AppModel(std::shared_ptr<Executor> executor);
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;
    ~AppModel();

    /// The model most recently made, or nothing.
    static AppModel* shared();

    /// The Mac's state, read while the window's toolkit loaded: the next model made starts from it
    /// instead of reading the Mac again. Main thread only.
    static void startFrom(Snapshot snapshot);

    /// Called after any property changed.
    using Observer = std::function<void()>;
    int observe(Observer observer);
    void stopObserving(int token);

    // Stored state, in declaration order. Setters notify only when the value changes, except for the
    // snapshot, the journal and the storage items, which always notify.
    const std::optional<Page>& page() const { return page_; }
    void setPage(std::optional<Page> page) { assign(page_, std::move(page)); }
    const Snapshot& snapshot() const { return snapshot_; }
    void setSnapshot(Snapshot snapshot);
    const std::map<std::string, FeatureState>& featureStates() const { return featureStates_; }
    const std::map<std::string, std::int64_t>& modelBytes() const { return modelBytes_; }
    void setModelBytes(std::map<std::string, std::int64_t> bytes) { assign(modelBytes_, std::move(bytes)); }
    bool modelsAvailable() const { return modelsAvailable_; }
    bool loadingModels() const { return loadingModels_; }
    const Engine::Journal& journal() const { return journal_; }
    const std::optional<std::string>& slowedUpdate() const { return slowedUpdate_; }
    const std::set<std::string>& wanted() const { return wanted_; }
    void setWanted(std::set<std::string> wanted) { assign(wanted_, std::move(wanted)); }
    const std::set<std::string>& touched() const { return touched_; }
    void setTouched(std::set<std::string> touched) { assign(touched_, std::move(touched)); }
    bool aiOff() const { return aiOff_; }
    void setAIOff(bool off) { assign(aiOff_, off); }
    const std::set<std::string>& aiKept() const { return aiKept_; }
    void setAIKept(std::set<std::string> kept) { assign(aiKept_, std::move(kept)); }
    const std::vector<BackgroundItem>& background() const { return background_; }
    const std::set<std::string>& backgroundOff() const { return backgroundOff_; }
    /// What the last load of the list couldn't read, one line each.
    const std::vector<std::string>& backgroundUnreadable() const { return backgroundUnreadable_; }
    bool backgroundBusy() const { return backgroundBusy_; }
    const std::vector<StorageItem>& storage() const { return storage_; }
    const std::set<std::string>& storageChosen() const { return storageChosen_; }
    void setStorageChosen(std::set<std::string> chosen) { assign(storageChosen_, std::move(chosen)); }
    bool scanning() const { return scanning_; }
    bool scanned() const { return scanned_; }
    bool cleaning() const { return cleaning_; }
    const std::optional<std::string>& cleanMessage() const { return cleanMessage_; }
    bool cleanProtected() const { return cleanProtected_; }
    bool cleanThanks() const { return cleanThanks_; }
    bool reviewing() const { return reviewing_; }
    void setReviewing(bool reviewing) { assign(reviewing_, reviewing); }
    const std::optional<RunState>& run() const { return run_; }
    void setRun(std::optional<RunState> run) { assign(run_, std::move(run)); }
    bool cancelWait() const { return cancelWait_; }
    void setCancelWait(bool cancel);
    bool showingWelcome() const { return showingWelcome_; }
    int welcomePage() const { return welcomePage_; }
    void setWelcomePage(int page) { assign(welcomePage_, page); }
    bool showMoreTools() const { return showMoreTools_; }
    const std::map<std::string, TweakState>& states() const { return states_; }
    void setStates(std::map<std::string, TweakState> states) { assign(states_, std::move(states)); }

    // Loading.
    void reload(bool resetChoices);
    void loadModels();
    void loadBackground();
    void setMoreTools(bool on);
    void openWelcome();
    void closeWelcome();
    std::optional<std::set<std::string>> currentAI() const;
    std::int64_t modelTotal() const;
    /// What the named sets hold by the last readings; nothing as soon as one set has no reading.
    std::optional<std::int64_t> modelSize(const std::vector<std::string>& sets) const;

    // Choices and counts.
    void toggle(const Tweak& tweak, bool on);
    void leave(const Tweak& tweak);
    bool undoes(const Tweak& tweak) const;
    void choose(Preset preset);
    int appliedCount() const;
    int availableCount() const;
    struct PendingTweak {
        Tweak tweak;
        bool apply;
    };
    std::vector<PendingTweak> pendingTweaks() const;
    bool aiPending() const;
    struct Count {
        int on;
        int total;
    };
    Count switchedOn(TweakGroup group) const;

    // Other apps' background items, and disk space.
    void setBackground(const BackgroundItem& item, bool off);
    void trashBackground(const BackgroundItem& item);
    void scan();
    std::int64_t chosenBytes() const;
    void clean();

    // Runs.
    Plan plan() const;

    /// The pending choices as changes the user asked for: the tweaks to apply and to undo, and the Apple
    /// Intelligence choice when it differs from the installed profile (nothing keeps the Mac's own).
    /// A run plans them again against the Mac of its moment, so what another run changed meanwhile
    /// stays as it is and nothing is done twice.
    struct Choices {
        std::set<std::string> apply;
        std::set<std::string> undo;
        std::optional<std::optional<std::set<std::string>>> ai;
        /// The journal keys each tweak to undo had when it was reviewed: the records its undo puts back.
        std::map<std::string, std::set<std::string>> records;

        /// The plan on the Mac and the journal of this moment. A tweak to undo whose reviewed records
        /// are gone (another run put them back) is left as it is.
        Plan plan(const Snapshot& now, const Engine::Journal& journal) const;
        /// One line per tweak asked for that the plan no longer changes.
        std::vector<std::string> unmet(const Plan& plan) const;
    };
    Choices choices() const;
    void apply();
    void deleteLeftoverModels();
    void undoEverything();

    /// Deletes model sets for the window, blocking the calling (background) thread: the problem lines
    /// and the bytes freed (nothing when that can't be told).
    struct Deletion {
        std::vector<std::string> problems;
        std::optional<std::int64_t> freed;
    };
    static Deletion deleteModels(const std::vector<std::string>& sets);

    /// A tweak's current state: its entry in `states`, else the snapshot's answer.
    TweakState stateOf(const Tweak& tweak) const;

private:
    template <typename T>
    void assign(T& member, T value) {
        if (member == value) return;
        member = std::move(value);
        notify();
    }
    void notify();
    /// One background-item change in the background, made on the item as a new scan finds it, then a
    /// reload of the list and the journal.
    void changeBackground(const BackgroundItem& item,
                          std::function<std::vector<std::string>(const BackgroundItem&)> change);

    std::shared_ptr<Executor> executor_;
    // Jobs still running hold this, so one that ends after the model is gone touches nothing.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::map<int, Observer> observers_;
    int nextToken_ = 0;

    std::optional<Page> page_ = Page::overview();
    Snapshot snapshot_;
    std::map<std::string, FeatureState> featureStates_;
    std::map<std::string, std::int64_t> modelBytes_;
    bool modelsAvailable_ = true;
    bool loadingModels_ = true;
    Engine::Journal journal_;
    std::optional<std::string> journalUnusable_; ///< why the journal last read had to be moved aside
    /// Each tweak's journal keys as read with the snapshot, which the pages show.
    std::map<std::string, std::set<std::string>> records_;
    std::optional<std::string> slowedUpdate_;
    std::set<std::string> wanted_;
    std::set<std::string> touched_;
    bool aiOff_ = false;
    std::set<std::string> aiKept_;
    std::vector<BackgroundItem> background_;
    std::set<std::string> backgroundOff_;
    std::vector<std::string> backgroundUnreadable_;
    bool backgroundBusy_ = false;
    std::vector<StorageItem> storage_;
    std::set<std::string> storageChosen_;
    bool scanning_ = false;
    bool scanned_ = false;
    bool cleaning_ = false;
    std::optional<std::string> cleanMessage_;
    bool cleanProtected_ = false;
    bool cleanThanks_ = false;
    bool reviewing_ = false;
    std::optional<RunState> run_;
    bool cancelWait_ = false;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    bool showingWelcome_ = false;
    int welcomePage_ = 0;
    bool showMoreTools_ = false;
    std::map<std::string, TweakState> states_;
};

} // namespace hushmark
