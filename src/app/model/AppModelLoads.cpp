// The application model's loads: the Mac's state and the journal, the model sets, the background items.
#include "app/model/AppModel.hpp"
#include "core/Catalog.hpp"
#include "core/PendingUpdate.hpp"
#include "platform/Preferences.hpp"
#include "uaf/UAF.hpp"

#include <clocale>
#include <future>
#include <locale.h>

namespace hushmark {

namespace {

// Taken by the next reload, on the main thread.
std::optional<std::future<AppModel::MacRead>> firstRead;

AppModel::MacRead currentRead() {
    if (!firstRead) return AppModel::MacRead::now();
    auto read = firstRead->get();
    firstRead.reset();
    return read;
}

} // namespace

AppModel::MacRead AppModel::MacRead::now() {
    // The journal before the Mac: a tweak another run applies in between shows records it may not
    // have needed, never a state whose records are missing.
    MacRead read;
    read.journal = Engine::loadJournal(&read.unusable);
    read.snapshot = Snapshot::read();
    // Every tweak's state from one look at each preference file.
    const platform::preferences::Pass pass;
    for (const auto& tweak : Tweaks::all()) read.states[tweak.id] = read.snapshot.state(tweak);
    return read;
}

void AppModel::readAhead() {
    firstRead = std::async(std::launch::async, [] {
        // The toolkit sets the user's locale while this runs: the thread reads numbers in the C
        // locale's form all the same, as the main thread does, or a decimal comma would make every
        // real in a property list unreadable.
        const locale_t numbers = newlocale(LC_ALL_MASK, "C", nullptr);
        if (numbers == nullptr) return MacRead::now();
        struct Restore {
            locale_t before;
            locale_t own;
            ~Restore() {
                uselocale(before);
                freelocale(own);
            }
        } restore{uselocale(numbers), numbers};
        return MacRead::now();
    });
}

void AppModel::dropReadAhead() {
    firstRead.reset(); // its end waits for the thread
}

void AppModel::reload(bool resetChoices) {
    // A journal that had to be moved aside is told on the terminal, and again by the next undo.
    auto read = currentRead();
    journal_ = std::move(read.journal);
    if (read.unusable) {
        Engine::warn(*read.unusable);
        journalUnusable_ = read.unusable;
    }
    records_.clear();
    for (const auto& [key, entry] : journal_.entries) records_[entry.tweak].insert(key);
    setSnapshot(std::move(read.snapshot));
    setStates(std::move(read.states));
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
