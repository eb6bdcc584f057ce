/*
 * Lists background items with a switch each and turns clicks into calls on the model. build
 * describes each row by a key, a text of what it shows and a maker function, and hands them to the
 * same RowList on every pass; row is what the makers call for an item. A switch passes the wish to
 * the model and then falls back to its earlier position until the row is made again. A leftover
 * also gets a trash button, which reaches the model through askToTrash and its confirmation.
 */
#include "app/window/pages/BackgroundView.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Controls.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Style.hpp"
#include "platform/Text.hpp"

#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace hushmark::window {

namespace {

QWidget* allUsersBadge() {
    auto* badge = new Capsule(localized("All users"), style::weighted(style::caption2(), QFont::Medium),
                              style::primary(), style::quaternaryFill(), 5, 1);
    badge->setObjectName(QStringLiteral("allUsers"));
    return badge;
}

// The trash button's place on every row of a list that has a leftover, so the switches line up.
constexpr int trashWidth = 24;

} // namespace

BackgroundView::BackgroundView(AppModel& model, QWidget* parent)
    : ModelPage(model, "Background Items", 760, parent), list_(new RowList) {
    // list_ exists by now, as the initialiser list makes it, and build reads it. Inside
    // ModelPage's own constructor a virtual call wouldn't reach the overrides of this class yet.
    refresh();
}

void BackgroundView::toolbar(QHBoxLayout* bar) {
    auto* reload = makeToolbarButton("reload", "Reload", "arrow.clockwise");
    connect(reload, &QToolButton::clicked, this, [this] { model().loadBackground(); });
    bar->addWidget(reload);
}

void BackgroundView::build(QVBoxLayout* column) {
    std::vector<RowList::Row> rows;
    if (model().background().empty())
        rows.push_back({"empty", "",
                        [] {
                            return plainLabel(localized("No background items from other apps."),
                                              style::body(), style::secondary());
                        },
                        false});
    const auto& items = model().background();
    const auto& leftovers = model().backgroundLeftover();
    // Worked out over the whole set before the loop, as one leftover changes the layout of every
    // item's row.
    const bool anyLeftover = !leftovers.empty();
    for (const BackgroundItem& item : items) {
        std::string key = item.id();
        const bool leftover = leftovers.count(key) != 0;
        // All a row shows, so a switch made elsewhere makes that row again and leaves the others.
        std::string look =
            item.label + '\0' + item.program + '\0' + item.owner() + '\0' + item.warning().value_or("");
        // Four flags close the text: an All users item that isn't a leftover, in a list that has
        // one, and that is switched on gives "s-t-". The t belongs here because the first leftover
        // to appear, or the last to go, adds or removes the trash column in all item rows.
        look += {item.system ? 's' : '-', leftover ? 'l' : '-', anyLeftover ? 't' : '-',
                 model().backgroundOff().count(key) != 0 ? 'o' : '-'};
        // The key is moved here, after the lookups that read it. The maker holds its own copy of
        // the item, so it doesn't depend on the model's list staying as it is.
        rows.push_back({std::move(key), std::move(look),
                        [this, item, leftover, anyLeftover] { return row(item, leftover, anyLeftover); }});
    }
    // What couldn't be read is said, so the list isn't taken for all there is.
    int unreadable = 0;
    // The number keeps the keys apart even when two lines have the same text: unreadable:0,
    // unreadable:1.
    for (const auto& line : model().backgroundUnreadable())
        rows.push_back({"unreadable:" + std::to_string(unreadable++), line,
                        [line] {
                            auto* note =
                                iconLabel("exclamationmark.triangle", style::orange(),
                                          qt(platform::visible(line)), style::caption(), style::secondary());
                            note->setObjectName(QStringLiteral("unreadable"));
                            return static_cast<QWidget*>(note);
                        },
                        false});
    list_->setRows(std::move(rows));
    list_->setRowsEnabled(!model().backgroundBusy());
    addSection(
        column,
        wrappingLabel(
            localized("Updaters, helpers and agents other apps installed. They run whether or not "
                      "their app is open. Switching one off takes effect at once. Updaters are safe "
                      "to switch off; a helper can be what makes its app work, such as a VPN or "
                      "Docker."),
            style::body(), style::secondary()),
        list_,
        footerLabel("Items marked All users ask for your password. Apple's own background services are "
                    "protected by System Integrity Protection, so Hushmark leaves them alone."));
}

QWidget* BackgroundView::row(const BackgroundItem& item, bool leftover, bool trashColumn) {
    const std::string key = item.id();
    std::vector<QWidget*> ownerRow{
        plainLabel(qt(platform::visible(item.owner())), style::body(), style::primary())};
    if (item.system) ownerRow.push_back(allUsersBadge());
    ownerRow.push_back(nullptr);
    std::vector<QWidget*> lines{
        hrow(ownerRow, 6),
        plainLabel(qt(platform::visible(item.label)), style::monospaced(style::caption()),
                   style::secondary()),
        new ElidedLabel(qt(platform::visible(item.program)), style::monospaced(style::caption2()),
                        style::quietText()),
    };
    // A leftover gets its own note and not the warning, even when the item has one, so a row shows
    // at most one note.
    if (leftover) {
        auto* note = iconLabel("questionmark.folder", style::secondary(),
                               localized("What it runs is gone, so it's left over from a deleted app."),
                               style::caption(), style::secondary());
        note->setObjectName(QStringLiteral("leftoverNote"));
        lines.push_back(note);
    } else if (item.warning()) {
        auto* note = iconLabel("exclamationmark.triangle", style::orange(),
                               qt(localizedFormat("Not an updater. Turning it off can stop %@ working.",
                                                  {platform::visible(item.owner())})),
                               style::caption(), style::orange());
        note->setObjectName(QStringLiteral("warningNote"));
        lines.push_back(note);
    }
    // The set holds what is off, so the switch is on when the id isn't in it, and the handler
    // passes !on for the same reason.
    auto* toggle = makeSwitch("item:" + key, qt(platform::visible(item.owner())),
                              model().backgroundOff().count(key) == 0, true);
    connect(toggle, &QCheckBox::toggled, this, [this, item, toggle](bool on) {
        model().setBackground(item, !on);
        // It shows what launchd says, as the row is made again once that changes.
        QTimer::singleShot(0, toggle, [toggle, on] {
            // Without the blocker, setting the switch back would fire toggled again and ask the
            // model for the opposite. The timer is bound to toggle, so it does nothing if the
            // switch is gone by then.
            const QSignalBlocker quiet(toggle);
            toggle->setChecked(!on);
        });
    });

    auto* row = new QWidget;
    row->setObjectName(qt("row:" + key));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(vcolumn(lines, 2), 1);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    if (leftover) {
        auto* trash = new QToolButton;
        trash->setObjectName(qt("trash:" + key));
        trash->setAutoRaise(true);
        trash->setIcon(style::symbol("minus.circle", style::secondary(), 16));
        trash->setToolTip(localized("Move to Trash"));
        trash->setAccessibleName(localized("Move to Trash"));
        trash->setFixedWidth(trashWidth);
        connect(trash, &QToolButton::clicked, this, [this, item] { askToTrash(item); });
        layout->addWidget(trash, 0, Qt::AlignVCenter);
    } else if (trashColumn) {
        auto* place = new QWidget;
        place->setFixedSize(trashWidth, 1);
        layout->addWidget(place, 0, Qt::AlignVCenter);
    }
    row->setEnabled(!model().backgroundBusy());
    return row;
}

// The item is copied into the confirmed action. The reference passed in points into the trash
// button's click handler, which goes when the row is made again, so the action can't rely on it.
void BackgroundView::askToTrash(const BackgroundItem& item) {
    confirm(L("Move this leftover background item to the Trash?"),
            localizedFormat(
                "%@ runs something that is no longer on this Mac. It goes to the Trash, so you can drag "
                "it back to restore it. Items marked All users ask for your password.",
                {platform::visible(item.label)}),
            L("Move to Trash"), false, [this, item] { model().trashBackground(item); });
}

} // namespace hushmark::window
