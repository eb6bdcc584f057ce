/*
 * Turns the model's scan results into a page, built anew from the model each time, as the view
 * holds no data of its own. Before a scan it shows one card that offers to start one; afterwards
 * it shows a row per group found and, below them, a row with the outcome or the size chosen. A
 * tick goes straight into the model's set of chosen ids, and the bottom row, its button and the
 * confirmation all read that set back. The clean itself starts only from the confirmation's
 * callback.
 */
#include "app/window/pages/StorageView.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Controls.hpp"
#include "app/window/Links.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Style.hpp"
#include "platform/Workspace.hpp"

namespace hushmark::window {

namespace {

// Snapshots are told by how many there are, other groups by their size. The singular has a string
// of its own, as the pattern would give "1 snapshots"; a count of 3 gives "3 snapshots".
std::string amount(const StorageItem& item) {
    if (item.kind == StorageItem::Kind::snapshots)
        return item.count == 1 ? L("1 snapshot")
                               : localizedFormat("%lld snapshots", {std::to_string(item.count)});
    return localizedSize(item.bytes);
}

} // namespace

// The refresh is in this constructor's body because virtual calls reach this class's overrides
// only once the base is constructed.
StorageView::StorageView(AppModel& model, QWidget* parent) : ModelPage(model, "Storage", 760, parent) {
    refresh();
}

// Walks the list rather than the chosen set, which gives list order and skips a chosen id that the
// list no longer has. Any kind but files counts as permanent, so a kind added later would too. The
// titles stay untranslated, so whoever shows them has to translate them.
std::vector<std::string> StorageView::permanentChosen() const {
    std::vector<std::string> titles;
    for (const auto& item : model().storage())
        if (model().storageChosen().count(item.id) != 0 && item.kind != StorageItem::Kind::files)
            titles.push_back(item.title);
    return titles;
}

void StorageView::build(QVBoxLayout* column) {
    // Without a finished scan there is nothing to list or clean, so the list and the action row
    // are both left out.
    if (!model().scanned()) {
        beforeScan(column);
        return;
    }
    std::vector<QWidget*> header{wrappingLabel(
        localized("Files go to the Trash, so they aren't gone until you empty it. Simulators and "
                  "snapshots are deleted right away."),
        style::body(), style::secondary())};
    // The spinner takes the link's place, so a second scan can't be started from here while one
    // runs.
    if (model().scanning()) {
        header.push_back(new Spinner(16));
    } else {
        auto* again = makeLink(localized("Scan Again"));
        again->setObjectName(QStringLiteral("scanAgain"));
        connect(again, &QPushButton::clicked, this, [this] { model().scan(); });
        header.push_back(again);
    }
    std::vector<QWidget*> rows;
    // With an empty list this text is the only row, as the loop below then adds none.
    if (model().storage().empty())
        rows.push_back(plainLabel(localized("Nothing to clean up."), style::body(), style::secondary()));
    for (const auto& item : model().storage()) rows.push_back(row(item));
    addSection(column, hrow(header, 8), rows, nullptr);
    action(column);
}

// The card shown until the first results. As in the list's header, the spinner stands in for the
// button while a scan runs, and the text stays.
void StorageView::beforeScan(QVBoxLayout* column) {
    auto* symbol = symbolLabel("internaldrive", style::accent(), 28);
    auto* text =
        vcolumn({plainLabel(localized("Find space you can get back"), style::headline(), style::primary()),
                 wrappingLabel(localized("Looks for old installers, aerial videos, Xcode leftovers, app "
                                         "caches and Time Machine snapshots. Nothing moves until you "
                                         "choose."),
                               style::body(), style::secondary())},
                3);
    QWidget* control = nullptr;
    if (model().scanning()) {
        control = new Spinner(16);
    } else {
        auto* scan = makeButton(localized("Scan"), style::ButtonKind::standard, false, nullptr);
        scan->setObjectName(QStringLiteral("scan"));
        connect(scan, &QPushButton::clicked, this, [this] { model().scan(); });
        control = scan;
    }
    auto* row = hrow({symbol, text, nullptr, control}, 14);
    row->layout()->setContentsMargins(0, 4, 0, 4);
    addSection(column, nullptr, {row}, nullptr);
}

// One group's row: tick, texts and amount, held to the top so that they line up with the title
// when the detail wraps over several lines.
QWidget* StorageView::row(const StorageItem& item) {
    auto* tick = makeCheckbox("storage:" + item.id, localized(item.title),
                              model().storageChosen().count(item.id) != 0);
    // The id is copied into the handler, since the item is only a reference into the model's list
    // and the handler runs long after this method returns.
    connect(tick, &QCheckBox::toggled, this, [this, id = item.id](bool on) {
        // A copy of the set as it is at the click, not as it was when the row was built, so ticks
        // made in other rows since then are kept. The whole set is then handed back.
        auto chosen = model().storageChosen();
        if (on)
            chosen.insert(id);
        else
            chosen.erase(id);
        model().setStorageChosen(std::move(chosen));
    });
    std::vector<QWidget*> lines{plainLabel(localized(item.title), style::body(), style::primary()),
                                wrappingLabel(localized(item.detail), style::callout(), style::secondary())};
    if (item.caveat)
        lines.push_back(iconLabel("info.circle", style::secondary(), qt(localizedMessage(*item.caveat)),
                                  style::caption(), style::secondary()));
    auto* size = plainLabel(qt(amount(item)), style::body(), style::secondary());
    size->setObjectName(QStringLiteral("amount"));
    auto* row = new QWidget;
    row->setObjectName(qt("row:" + item.id));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    layout->addWidget(tick, 0, Qt::AlignTop);
    // Only the texts stretch, which pushes the amount to the row's right edge.
    layout->addWidget(vcolumn(lines, 3), 1, Qt::AlignTop);
    layout->addWidget(size, 0, Qt::AlignTop);
    return row;
}

void StorageView::action(QVBoxLayout* column) {
    AppModel& model = this->model();
    QWidget* report = nullptr;
    // A message from the last clean takes the place of the summary, and the sponsor link can
    // appear only along with it.
    if (const auto& message = model.cleanMessage()) {
        std::vector<QWidget*> lines{wrappingLabel(qt(*message), style::body(), style::secondary())};
        lines.back()->setObjectName(QStringLiteral("cleanMessage"));
        if (model.cleanThanks()) {
            auto* sponsor = makeLink(localized("Sponsor on GitHub"));
            sponsor->setObjectName(QStringLiteral("sponsor"));
            connect(sponsor, &QPushButton::clicked, this, [] { links::open(links::sponsor()); });
            lines.push_back(sponsor);
        }
        report = vcolumn(lines, 4);
        report->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        report = plainLabel(model.storageChosen().empty()
                                ? localized("Nothing selected")
                                : qt(localizedFormat("Selected: %@", {localizedSize(model.chosenBytes())})),
                            style::body(), style::primary());
        report->setObjectName(QStringLiteral("summary"));
    }
    std::vector<QWidget*> items{report, nullptr};
    if (model.cleaning()) items.push_back(new Spinner(16));
    // One permanent group among those chosen is enough for "Remove", since "Move to Trash" would
    // then be untrue for part of them.
    auto* go = makeButton(localized(permanentChosen().empty() ? "Move to Trash\u2026" : "Remove\u2026"),
                          style::ButtonKind::prominent);
    go->setObjectName(QStringLiteral("clean"));
    // Nothing chosen, or a clean under way, leaves the button disabled, so this way to the
    // confirmation needs at least one chosen group.
    go->setEnabled(!model.storageChosen().empty() && !model.cleaning());
    connect(go, &QPushButton::clicked, this, [this] { askToClean(); });
    items.push_back(go);
    std::vector<QWidget*> rows{hrow(items, 10)};
    if (model.cleanProtected()) {
        auto* open = makeButton(localized("Open Full Disk Access Settings"), style::ButtonKind::standard,
                                false, nullptr);
        open->setObjectName(QStringLiteral("fullDiskAccess"));
        connect(open, &QPushButton::clicked, this, [] { platform::workspace::openFullDiskAccessSettings(); });
        rows.push_back(
            hrow({wrappingLabel(localized("macOS kept some files out of reach. Full Disk Access can let "
                                          "Hushmark move them."),
                                style::body(), style::secondary()),
                  nullptr, open},
                 10));
    }
    addSection(column, nullptr, rows, nullptr);
}

// Puts the question in terms of the present choice. The size covers all that is chosen; the groups
// that skip the Trash are named in a sentence of their own, left out when there are none.
void StorageView::askToClean() {
    const auto permanent = permanentChosen();
    std::string message =
        localizedFormat("About %@. Items only an administrator can move ask for your password.",
                        {localizedSize(model().chosenBytes())});
    if (!permanent.empty()) {
        std::string names;
        // Each title after the first gets the joining word before it: three titles read "A and B
        // and C".
        for (size_t i = 0; i < permanent.size(); ++i) names += (i == 0 ? "" : L(" and ")) + L(permanent[i]);
        message += " " + localizedFormat("%@ are deleted right away, not moved to the Trash.", {names});
    }
    // Title and button follow the same test as the page's button, so the wording agrees. The
    // callback passes no list to clean(): the choice has to be in the model already.
    confirm(L(permanent.empty() ? "Move the selected items to the Trash?" : "Remove the selected items?"),
            message, L(permanent.empty() ? "Move to Trash" : "Remove"), false, [this] { model().clean(); });
}

} // namespace hushmark::window
