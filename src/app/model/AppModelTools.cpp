// The application model's other tools: switching and trashing other apps' background items, and
// scanning and cleaning disk space.
#include "app/model/AppModel.hpp"
#include "app/model/L10n.hpp"
#include "platform/Text.hpp"

#include <algorithm>

namespace hushmark {

namespace {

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
    // The new scan reads the groups by their paths; what the clean found still in the real folders counts
    // too, for a folder swapped for a link meanwhile shows nothing of what it kept.
    const std::int64_t freed = before - std::max(after, result.stayedBytes);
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

void AppModel::changeBackground(
    const BackgroundItem& item,
    std::function<std::vector<std::string>(const Engine::HeldJournal&, const BackgroundItem&)> change) {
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
                problems = change(*lock.held(), *fresh);
            else
                problems.push_back(
                    localizedFormat("%@ changed since the list was read, so it was left alone.",
                                    {platform::visible(item.label)}));
        }
        // Read here, not on the main thread: a journal of thousands of records takes a good part of
        // the frames the page may spend on the switch.
        auto journal = Engine::loadJournal();
        executor->main([this, alive, problems = std::move(problems), journal = std::move(journal)]() mutable {
            if (!alive->load()) return;
            assign(backgroundBusy_, false);
            loadBackground();
            settleJournal(); // or the first read's, arriving later, would replace this newer one
            journal_ = std::move(journal);
            notify();
            if (!problems.empty()) setRun(run::Finished{problems, std::nullopt});
        });
    });
}

void AppModel::setBackground(const BackgroundItem& item, bool off) {
    changeBackground(item, [off](const Engine::HeldJournal& journal, const BackgroundItem& now) {
        return BackgroundItems::set(journal, {now}, off);
    });
}

void AppModel::trashBackground(const BackgroundItem& item) {
    changeBackground(item, [](const Engine::HeldJournal& journal, const BackgroundItem& now) {
        return BackgroundItems::trash(journal, {now});
    });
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

} // namespace hushmark
