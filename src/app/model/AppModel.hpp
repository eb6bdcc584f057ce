// The window application's one state object: what the pages show, the user's pending choices and the
// run in progress. Plain C++: the window adapts it (its executor and its change notices); the
// self-test and the tests build it without a display.
#pragma once

#include "app/model/Choices.hpp"
#include "app/model/Executor.hpp"
#include "app/model/Page.hpp"
#include "app/model/RunState.hpp"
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
#include <vector>

namespace hushmark {

class AppModel {
public:
    /// Reads the Mac's state and starts the background loads through `executor`.
    explicit AppModel(std::shared_ptr<Executor> executor);
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;
    ~AppModel();

    /// The model most recently made, or nothing.
    static AppModel* shared();

    /// What a reload reads of the Mac, in this order: the journal, the snapshot, every tweak's state.
    struct MacRead {
        Engine::Journal journal;
        std::optional<std::string> unusable; ///< why the journal had to be moved aside
        Snapshot snapshot;
        std::map<std::string, TweakState> states;
        static MacRead now();
    };

    /// Starts reading the Mac on threads of its own while the window's toolkit loads: the next model
    /// made starts from that reading, waiting for the snapshot and the states, instead of reading the
    /// Mac again; the journal's decode, which grows with its records, waits for the first frame or
    /// the journal's first use. Main thread only.
    static void readAhead();
    /// Waits for a reading ahead that no model took and drops it, so nothing reads the Mac while the
    /// process ends.
    static void dropReadAhead();
    /// The journal read ahead, until its first use.
    struct JournalAhead;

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
    const Engine::Journal& journal() const {
        takeJournal();
        return journal_;
    }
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
    /// The ids of the items whose program was gone when the list was read.
    const std::set<std::string>& backgroundLeftover() const { return backgroundLeftover_; }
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
    /// What the next run does to the tweak: true applies it, false undoes it; nothing leaves it. The
    /// pending list, the bar's count and the pages' badges all come from here.
    std::optional<bool> pending(const Tweak& tweak) const;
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
    /// The plan that `apply()` runs, as the Mac and the journal are now: `choices().planNow()`.
    Plan plan() const;

    /// The pending choices as changes the user asked for, for a run to plan again.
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
    /// Takes the journal read ahead once its decode has ended, waiting for that when asked sooner:
    /// whatever reads the journal, its records or why it was unusable calls this first.
    void takeJournal() const;
    /// Takes it too, and puts the sidebar's more tools right by it where they went by its first record.
    void settleJournal();
    void setJournal(Engine::Journal journal, std::optional<std::string> unusable) const;
    /// The sidebar's more tools, by the user's choice, else shown once there is something to undo.
    bool moreToolsWanted(bool recorded) const;
    /// Shows or hides the more tools, leaving a page of theirs that goes.
    void showTools(bool on);
    /// One background-item change in the background, made on the item as a new scan finds it, then a
    /// reload of the list and the journal.
    void changeBackground(
        const BackgroundItem& item,
        std::function<std::vector<std::string>(const Engine::HeldJournal&, const BackgroundItem&)> change);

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
    // The journal and what comes of it; the first read's arrives after the first look, from
    // `journalAhead_` (see takeJournal), so reading them is no change.
    mutable std::shared_ptr<JournalAhead> journalAhead_;
    bool toolsByFirstRecord_ = false; ///< the more tools go by the first record until settleJournal
    mutable Engine::Journal journal_;
    mutable std::optional<std::string> journalUnusable_; ///< why the journal last read had to be moved aside
    /// Each tweak's journal keys as read with the snapshot: what an undo is planned with.
    mutable std::map<std::string, std::set<std::string>> records_;
    std::optional<std::string> slowedUpdate_;
    std::set<std::string> wanted_;
    std::set<std::string> touched_;
    bool aiOff_ = false;
    std::set<std::string> aiKept_;
    std::vector<BackgroundItem> background_;
    std::set<std::string> backgroundOff_;
    std::set<std::string> backgroundLeftover_;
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
