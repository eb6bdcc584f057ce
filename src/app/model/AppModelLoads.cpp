// The application model's loads: the Mac's state and the journal, the model sets, the background items.
#include "app/model/AppModel.hpp"
#include "core/Catalog.hpp"
#include "core/PendingUpdate.hpp"
#include "platform/Preferences.hpp"
#include "uaf/UAF.hpp"

#include <clocale>
#include <future>
#include <locale.h>
#include <memory>
#include <tuple>
#include <utility>

namespace hushmark {

namespace {

// The first read of the Mac, made ahead: the journal's file is read on a thread of its own, then the
// snapshot and the states on another, while the toolkit loads.
struct FirstRead {
    /// The snapshot and the states, and whether the journal's file began with a record.
    std::future<std::pair<AppModel::MacRead, bool>> mac;
    std::shared_ptr<AppModel::JournalAhead> journal;
};

// Taken by the next reload, on the main thread.
std::optional<FirstRead> firstRead;

// Runs `read` in the C locale: the toolkit sets the user's locale while it runs, and a decimal comma
// would make every real in a property list or the journal unreadable.
template <typename Read>
auto inCLocale(Read read) {
    const locale_t numbers = newlocale(LC_ALL_MASK, "C", nullptr);
    if (numbers == nullptr) return read();
    struct Restore {
        locale_t before;
        locale_t own;
        ~Restore() {
            uselocale(before);
            freelocale(own);
        }
    } restore{uselocale(numbers), numbers};
    return read();
}

// The Mac after the journal: the snapshot, then every tweak's state from one look at each
// preference file.
void readMac(AppModel::MacRead& read) {
    read.snapshot = Snapshot::read();
    const platform::preferences::Pass pass;
    for (const auto& tweak : Tweaks::all()) read.states[tweak.id] = read.snapshot.state(tweak);
}

} // namespace

// The journal read ahead. Its decode, which grows with the records, waits until it is let go, after
// the first frame or at the journal's first use, so as not to share the machine with the first look.
struct AppModel::JournalAhead {
    std::promise<void> go;
    std::atomic<bool> gone{false};
    /// The journal and why it was unusable; only the main thread reads what it points to, and each
    /// other thread waits on a copy of its own.
    std::shared_future<std::shared_ptr<MacRead>> read;

    void letGo() {
        if (!gone.exchange(true)) go.set_value();
    }
    ~JournalAhead() { letGo(); } // before `read`'s end waits for the thread
};

AppModel::MacRead AppModel::MacRead::now() {
    // The journal before the Mac: a tweak another run applies in between shows records it may not
    // have needed, never a state whose records are missing.
    MacRead read;
    read.journal = Engine::loadJournal(&read.unusable);
    readMac(read);
    return read;
}

void AppModel::readAhead() {
    // The Mac is read once the journal's file has been, as MacRead::now has it; the decode does not
    // hold it up.
    auto fileRead = std::make_shared<std::promise<bool>>();
    std::future<bool> recorded = fileRead->get_future();
    auto ahead = std::make_shared<JournalAhead>();
    ahead->read = std::async(std::launch::async, [fileRead, go = ahead->go.get_future()] {
        struct Told {
            std::promise<bool>& promise;
            bool told = false;
            void operator()(bool value) {
                if (std::exchange(told, true)) return;
                promise.set_value(value);
            }
            ~Told() { (*this)(false); } // a load that failed before its read lets the Mac be read
        } tell{*fileRead};
        return inCLocale([&tell, &go] {
            auto read = std::make_shared<MacRead>();
            read->journal = Engine::loadJournal(&read->unusable, [&tell, &go](std::string_view bytes) {
                tell(Engine::Journal::beginsWithRecord(bytes));
                go.wait(); // the file is read unlocked: nothing is held while it waits
            });
            // Told now, not when the model takes it: the process may end first.
            if (read->unusable) Engine::warn(*read->unusable);
            return read;
        });
    });
    auto mac = std::async(std::launch::async, [recorded = std::move(recorded)]() mutable {
        const bool begins = recorded.get();
        return inCLocale([begins] {
            std::pair<MacRead, bool> read{MacRead{}, begins};
            readMac(read.first);
            return read;
        });
    });
    firstRead = FirstRead{std::move(mac), std::move(ahead)};
}

void AppModel::dropReadAhead() {
    firstRead.reset(); // its end waits for the threads
}

void AppModel::takeJournal() const {
    if (!journalAhead_) return;
    journalAhead_->letGo();
    auto read = journalAhead_->read.get();
    journalAhead_.reset();
    setJournal(std::move(read->journal), std::move(read->unusable));
}

void AppModel::settleJournal() {
    takeJournal();
    if (!std::exchange(toolsByFirstRecord_, false)) return;
    showTools(moreToolsWanted(!journal_.entries.empty()));
    if (!journal_.entries.empty() || journalUnusable_) notify();
}

void AppModel::setJournal(Engine::Journal journal, std::optional<std::string> unusable) const {
    // A journal that had to be moved aside is told again by the next undo.
    journal_ = std::move(journal);
    if (unusable) journalUnusable_ = std::move(unusable);
    records_.clear();
    for (const auto& [key, entry] : journal_.entries) records_[entry.tweak].insert(key);
}

void AppModel::reload(bool resetChoices) {
    std::optional<FirstRead> ahead = std::exchange(firstRead, std::nullopt);
    MacRead read;
    bool recorded = false;
    if (ahead) {
        std::tie(read, recorded) = ahead->mac.get();
        journalAhead_ = ahead->journal;
    } else {
        settleJournal(); // what the first read found is told before this one replaces it
        read = MacRead::now();
        // A journal that had to be moved aside is told on the terminal.
        if (read.unusable) Engine::warn(*read.unusable);
        setJournal(std::move(read.journal), std::move(read.unusable));
    }
    setSnapshot(std::move(read.snapshot));
    setStates(std::move(read.states));
    if (ahead) {
        // The first look goes by the journal's first record; the whole journal, once decoded, has
        // the last word.
        showMoreTools_ = moreToolsWanted(recorded);
        toolsByFirstRecord_ = true;
        // Held back until the first frame is drawn.
        executor_->background([this, alive = alive_, executor = executor_, pending = journalAhead_,
                               journal = journalAhead_->read] {
            pending->letGo();
            journal.wait();
            executor->main([this, alive] {
                if (alive->load()) settleJournal();
            });
        });
    }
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
        std::set<std::string> off, leftover;
        for (const auto& item : items) {
            if ((item.system ? system : user).count(item.label) != 0) off.insert(item.id());
            // Each looks at the disk: here, not at every build of the page.
            if (item.isLeftover()) leftover.insert(item.id());
        }
        std::vector<std::string> unreadable;
        for (auto& place : places) unreadable.push_back(std::move(place.line));
        executor->main([this, alive, items = std::move(items), off = std::move(off),
                        leftover = std::move(leftover), unreadable = std::move(unreadable)]() mutable {
            if (!alive->load()) return;
            assign(background_, std::move(items));
            assign(backgroundOff_, std::move(off));
            assign(backgroundLeftover_, std::move(leftover));
            assign(backgroundUnreadable_, std::move(unreadable));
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

} // namespace hushmark
