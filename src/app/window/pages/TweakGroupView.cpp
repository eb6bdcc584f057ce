/*
 * Shows the tweaks of one group as rows of switches and passes the user's choices to the model.
 * Each build filters the full tweak table by the group and asks the model for every row's state,
 * wanted value and pending change. The switches and the menu's three commands end in calls on the
 * model and touch no widget themselves.
 */
#include "app/window/pages/TweakGroupView.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Controls.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Style.hpp"

#include <QMenu>
#include <QToolButton>
#include <algorithm>

namespace hushmark::window {

namespace {

// The sentence under a row whose state needs explaining. Applied and not applied give an empty
// string, which makes the row leave the label out. A minimum version of 15 and 1 gives "Needs
// macOS 15.1 or newer."
std::string note(TweakState state, const Tweak& tweak) {
    switch (state) {
    case TweakState::partial:
        return L("Partly applied. It stays as it is unless you switch it.");
    case TweakState::unsupported:
        return localizedFormat("Needs macOS %lld.%lld or newer.",
                               {std::to_string(tweak.since.first), std::to_string(tweak.since.second)});
    case TweakState::managed:
        return L("Managed by another profile on this Mac.");
    case TweakState::applied:
    case TweakState::notApplied:
        break;
    }
    return "";
}

} // namespace

// group_ is set before the refresh in the body, as the build filters the tweaks by it.
TweakGroupView::TweakGroupView(AppModel& model, TweakGroup group, QWidget* parent)
    : ModelPage(model, Page::of(group).title(), 760, parent), group_(group) {
    refresh();
}

std::vector<Tweak> TweakGroupView::tweaks() const {
    std::vector<Tweak> rows;
    for (const auto& tweak : Tweaks::all())
        if (tweak.group == group_) rows.push_back(tweak);
    return rows;
}

void TweakGroupView::selectAll() {
    // If the system's version can't be told, the test in the loop fails for every tweak and
    // nothing is selected. Tweaks that need a newer system are passed over, not switched off.
    const auto running = platform::systemVersion();
    for (const auto& tweak : tweaks())
        if (running && platform::reaches(*running, tweak.since)) model().toggle(tweak, true);
}

// Recommended tweaks go on, and applied ones stay on even if they aren't recommended. What is
// neither goes off, so an earlier pick outside the preset is dropped.
void TweakGroupView::selectRecommended() {
    for (const auto& tweak : tweaks()) {
        const bool recommended = tweak.presets.count(Preset::recommended) != 0;
        const TweakState state = model().stateOf(tweak);
        // A partly applied tweak outside the preset has no clear on or off to keep: toggling it
        // either way would ask for a change, so it is left as it is.
        if (state == TweakState::partial && !recommended)
            model().leave(tweak);
        else
            model().toggle(tweak, recommended || state == TweakState::applied);
    }
}

// Applied tweaks are switched off here too, unlike in the recommended selection, which keeps them.
void TweakGroupView::deselectAll() {
    for (const auto& tweak : tweaks()) model().toggle(tweak, false);
}

void TweakGroupView::toolbar(QHBoxLayout* bar) {
    auto* select = makeToolbarButton("select", "Select", "checklist");
    // The button has no action of its own, so a plain click opens the menu at once.
    select->setPopupMode(QToolButton::InstantPopup);
    // The button is made the menu's parent because setMenu() doesn't take ownership; this way they
    // are deleted together.
    auto* menu = new QMenu(select);
    menu->addAction(localized("Select All"), this, &TweakGroupView::selectAll);
    menu->addAction(localized("Select Recommended"), this, &TweakGroupView::selectRecommended);
    menu->addAction(localized("Deselect All"), this, &TweakGroupView::deselectAll);
    select->setMenu(menu);
    bar->addWidget(select);
}

void TweakGroupView::build(QVBoxLayout* column) {
    const auto rows = tweaks();
    std::vector<QWidget*> widgets;
    for (const auto& tweak : rows) widgets.push_back(row(tweak));
    QWidget* footer = nullptr;
    // The footer explains the lock, so it is made only if at least one row shows one; otherwise
    // the section gets none.
    if (std::any_of(rows.begin(), rows.end(), [](const Tweak& tweak) { return tweak.inProfile(); })) {
        auto* info =
            new InfoButton("Kept off by the profile",
                           "This setting is held off by the Hushmark profile, so a macOS update or a stray "
                           "click can't turn it back on. Undo removes the profile and gives you the switch "
                           "back.");
        info->setObjectName(QStringLiteral("info:Kept off by the profile"));
        footer = hrow(
            {footerLabel("Settings with a lock are kept in place by the Hushmark profile, which you install "
                         "in System Settings."),
             info},
            6, Qt::AlignTop);
        footer->setObjectName(QStringLiteral("groupFooter"));
    }
    addSection(column,
               wrappingLabel(localized(std::string(facts(group_).header)), style::body(), style::secondary()),
               widgets, footer);
}

QWidget* TweakGroupView::row(const Tweak& tweak) {
    AppModel& model = this->model();
    const TweakState state = model.stateOf(tweak);
    // The switch shows what is wanted, not what is in force: a tweak already applied but no longer
    // wanted shows as off, and its state appears only in the note and the badge.
    const bool wanted = model.wanted().count(tweak.id) != 0;

    std::vector<QWidget*> titleRow{plainLabel(localized(tweak.title), style::body(), style::primary())};
    if (tweak.inProfile()) {
        // The lock is a square as tall as a line of the small font, so it follows that font's
        // size.
        const int size = QFontMetrics(style::caption2()).height();
        auto* lock = symbolLabel("lock.fill", style::tertiary(), size);
        lock->setFixedSize(size, size);
        lock->setToolTip(localized("Kept in place by the Hushmark profile"));
        titleRow.push_back(lock);
    }
    std::string badge;
    // Three outcomes: no value means no change is waiting and no badge; true announces applying,
    // false undoing.
    if (const auto apply = model.pending(tweak)) badge = *apply ? "Applies on review" : "Undoes on review";
    if (!badge.empty()) {
        auto* label =
            plainLabel(localized(badge), style::weighted(style::caption(), QFont::Medium), style::accent());
        label->setObjectName(QStringLiteral("badge"));
        titleRow.push_back(label);
    }
    titleRow.push_back(nullptr);
    std::vector<QWidget*> lines{hrow(titleRow, 6),
                                wrappingLabel(localized(tweak.detail), style::callout(), style::secondary())};
    if (tweak.caveat)
        lines.push_back(iconLabel("exclamationmark.triangle", style::orange(), localized(*tweak.caveat),
                                  style::caption(), style::orange()));
    if (const std::string text = note(state, tweak); !text.empty()) {
        auto* label = wrappingLabel(qt(text), style::caption(), style::secondary());
        label->setObjectName(QStringLiteral("note"));
        lines.push_back(label);
    }
    auto* label = vcolumn(lines, 3);
    label->setContentsMargins(0, 2, 0, 2);
    // A managed or unsupported tweak keeps its switch in view but disabled, and the note above
    // says why.
    auto* toggle = makeSwitch("tweak:" + tweak.id, localized(tweak.title), wanted,
                              state != TweakState::managed && state != TweakState::unsupported);
    // The tweak is copied into the handler, as the vector it comes from is local to build(). The
    // method is reached through this-> because the local reference hides its name.
    connect(toggle, &QCheckBox::toggled, this, [this, tweak](bool on) { this->model().toggle(tweak, on); });
    auto* row = switchRow(label, toggle);
    row->setObjectName(qt("row:" + tweak.id));
    return row;
}

} // namespace hushmark::window
