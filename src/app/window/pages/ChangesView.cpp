/*
 * Shows what the profile and the journal record as changed, and offers to undo all of it. build
 * reads the model's snapshot for the profile section, then sorts the journal with newestFirst and
 * gives each entry a title through titleOf and a local date. The index of background items and the
 * two text caches live for one build, so the row makers carry copies of their text. The undo
 * button goes through a confirmation before the model acts.
 */
#include "app/window/pages/ChangesView.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Controls.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Style.hpp"
#include "platform/Text.hpp"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace hushmark::window {

namespace {

std::int64_t secondsOf(std::chrono::system_clock::time_point date) {
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

// The day is that of the local time zone: 23:30 UTC reads as the next day in a zone one hour ahead
// of UTC.
QString dateText(std::int64_t seconds, const QLocale& locale) {
    return locale.toString(QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().date(), QLocale::ShortFormat);
}

// The listed background items by id: a journal can hold a record for each of thousands.
using Items = std::unordered_map<std::string, const BackgroundItem*>;

// The map points into the vector, so it must not be used after the vector changes or goes. If two
// items share an id, emplace keeps the first.
Items byId(const std::vector<BackgroundItem>& items) {
    Items found;
    for (const auto& item : items) found.emplace(item.id(), &item);
    return found;
}

// Tweaks are tried first, so an owner that is both a tweak's id and an item's takes the tweak's
// title.
std::string titleOf(const std::string& owner, const Items& items) {
    if (const Tweak* tweak = Tweaks::tweak(owner)) return L(tweak->title);
    if (const auto item = items.find(owner); item != items.end())
        return localizedFormat("Background item: %@", {platform::visible(item->second->owner())});
    return platform::visible(owner); // a record of the journal, whatever it says
}

} // namespace

ChangesView::ChangesView(AppModel& model, QWidget* parent)
    : ModelPage(model, "Undo", 760, parent), changes_(new RowList) {
    refresh();
}

// Builds the index anew for a single lookup; build calls titleOf with one index for all entries
// instead.
std::string ChangesView::title(const std::string& owner) const {
    return titleOf(owner, byId(model().background()));
}

std::vector<std::pair<std::string, Engine::Journal::Entry>>
ChangesView::newestFirst(const Engine::Journal& journal) {
    std::vector<std::pair<std::string, Engine::Journal::Entry>> entries(journal.entries.begin(),
                                                                        journal.entries.end());
    // Stable, so entries of the same date stay in the order the journal gave them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.date > b.second.date; });
    return entries;
}

void ChangesView::build(QVBoxLayout* column) {
    const auto& profile = model().snapshot().profile;
    std::vector<QWidget*> profileRows;
    if (profile.on) {
        profileRows.push_back(
            labelledRow(plainLabel(localized("Hushmark profile"), style::body(), style::primary()),
                        plainLabel(localized("Installed"), style::body(), style::secondary())));
        if (model().currentAI())
            profileRows.push_back(iconLabel("apple.intelligence", style::primary(),
                                            localized("Apple Intelligence off"), style::body(),
                                            style::primary()));
        for (const auto& id : profile.tweaks) { // a set: ascending by id
            const Tweak* tweak = Tweaks::tweak(id);
            // An id that matches no tweak still gets its row, with the id itself as the text.
            profileRows.push_back(iconLabel("lock.fill", style::primary(),
                                            qt(tweak ? L(tweak->title) : platform::visible(id)),
                                            style::body(), style::primary()));
        }
    } else {
        profileRows.push_back(plainLabel(localized("Not installed."), style::body(), style::secondary()));
    }
    addSection(column, sectionHeader("Profile"), profileRows, nullptr);

    std::vector<RowList::Row> changeRows;
    const auto entries = newestFirst(model().journal());
    if (entries.empty())
        changeRows.push_back(
            {"none", "", [] { return plainLabel(localized("None."), style::body(), style::secondary()); },
             false});
    const Items items = byId(model().background());
    const QLocale locale = QLocale::system();
    // The records of one run share their owner and mostly their second: each title and date is
    // worked out once, not once for each of thousands of records.
    std::unordered_map<std::string, QString> titles;
    std::unordered_map<std::int64_t, QString> dates;
    for (const auto& [key, entry] : entries) {
        auto titled = titles.find(entry.tweak);
        if (titled == titles.end())
            titled = titles.emplace(entry.tweak, qt(titleOf(entry.tweak, items))).first;
        // Cutting the date to whole seconds lets entries a fraction apart within one second share
        // a cached text.
        const std::int64_t seconds = secondsOf(entry.date);
        auto dated = dates.find(seconds);
        if (dated == dates.end()) dated = dates.emplace(seconds, dateText(seconds, locale)).first;
        const QString &title = titled->second, &date = dated->second;
        // The zero character keeps title and date apart in the text that stands for the row's
        // look. Both names are references into the maps, and the capture copies the strings, since
        // the maps end with this build.
        changeRows.push_back(
            {key, (title + QChar(0) + date).toStdString(), [key = key, title, date] {
                 auto* label = vcolumn({wrappingLabel(title, style::body(), style::primary()),
                                        plainLabel(qt(platform::visible(key)),
                                                   style::monospaced(style::caption()), style::tertiary())},
                                       2);
                 auto* row = labelledRow(label, plainLabel(date, style::body(), style::secondary()));
                 row->setObjectName(qt("entry:" + key));
                 return row;
             }});
    }
    changes_->setRows(std::move(changeRows));
    addSection(column, sectionHeader("Other changes"), changes_, nullptr);

    auto* undo = makeButton(localized("Undo Everything\u2026"), style::ButtonKind::standard, false, nullptr);
    undo->setObjectName(QStringLiteral("undoEverything"));
    style::setDestructive(undo);
    // Either is enough: a profile with an empty journal, or entries with no profile. With neither
    // there is nothing to undo and the button is disabled.
    undo->setEnabled(profile.on || !model().journal().entries.empty());
    connect(undo, &QPushButton::clicked, this, [this] {
        confirm(
            L("Undo everything Hushmark changed?"),
            L("macOS asks you to remove the profile in System Settings. Deleted models download again when a "
              "feature needs them, and files in the Trash stay there."),
            L("Undo Everything"), true, [this] { model().undoEverything(); });
    });
    auto* text = wrappingLabel(
        localized("Puts every setting back as it was before Hushmark changed it, and removes the profile."),
        style::body(), style::secondary());
    addSection(column, nullptr, {hrow({text, nullptr, undo}, 8)}, nullptr);
}

} // namespace hushmark::window
