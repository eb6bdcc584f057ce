/*
 * Shows a plan of changes and starts the run when the user confirms it. The constructor builds the
 * fixed frame, renders it with a spinner and hands a copy of the model's choices to a worker
 * thread; the result returns to the main thread, updates the model and reaches setPlan(). With a
 * plan, render() sets the title, chips and Apply button, and fillList() rebuilds the rows. Model
 * changes lead to render() too, which returns early while the values in Shown equal those last
 * drawn, so a change outside Shown must reset rendered_ first.
 */
#include "app/window/ReviewSheet.hpp"

#include "app/model/L10n.hpp"
#include "app/window/ChangeRow.hpp"
#include "app/window/Focus.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Style.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>

namespace hushmark::window {

namespace {

// One section of the inset list: its title over a rounded box of rows.
QVBoxLayout* addSection(QVBoxLayout* list, const std::string& title, QWidget* parent) {
    // The title comes in as the untranslated key and is localized here. The caller gets the layout
    // inside the box and adds its rows there.
    QFont font = style::caption();
    font.setWeight(QFont::DemiBold);
    auto* heading = plainLabel(localized(title), font, style::secondary(), parent);
    heading->setContentsMargins(8, 10, 0, 2);
    list->addWidget(heading);
    auto* box = new Card(parent, 8);
    box->setObjectName(QStringLiteral("section"));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(12, 8, 12, 8);
    rows->setSpacing(6);
    list->addWidget(box);
    return rows;
}

QWidget* labelRow(const std::string& symbol, QColor color, QWidget* title, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    layout->addWidget(symbolLabel(symbol, color, 16, row), 0, Qt::AlignTop);
    // Callers may build the title without a parent; from here on the row owns it.
    title->setParent(row);
    layout->addWidget(title, 1);
    return row;
}

} // namespace

ReviewSheet::ReviewSheet(AppModel& model, QWidget* parent)
    : Sheet(parent), model_(model), title_(nullptr), chips_(nullptr), content_(nullptr), list_(nullptr),
      showCommands_(nullptr), cancel_(nullptr), apply_(nullptr), observation_(model, [this] { render(); }) {
    setObjectName(QStringLiteral("reviewSheet"));
    setPreferredSize(QSize(640, 600));
    // The same model call as Cancel's, so both ways out leave the same state.
    dismissed = [this] { model_.setReviewing(false); };
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(body);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(24, 22, 24, 14);
    headerLayout->setSpacing(10);
    title_ = plainLabel({}, style::weighted(style::title2(), QFont::Bold), std::nullopt, header);
    headerLayout->addWidget(title_);
    chips_ = new QWidget(header);
    auto* chipRow = new QHBoxLayout(chips_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    headerLayout->addWidget(chips_);
    layout->addWidget(header);
    layout->addWidget(makeDivider(body));

    content_ = new QStackedWidget(body);
    // The spinner must be added first and the scroll area second: render() picks the pages by
    // their index, 0 and 1.
    auto* waiting = new QWidget(content_);
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new Spinner(24, waiting, Spinner::Behind::sheet), 0, Qt::AlignCenter);
    content_->addWidget(waiting);
    auto* scroll = makeScrollArea(content_);
    scroll->setObjectName(QStringLiteral("changes"));
    focus::scrollByKeys(scroll);
    list_ = new QWidget(scroll);
    scroll->setWidget(list_);
    content_->addWidget(scroll);
    layout->addWidget(content_, 1);

    auto* footer = new QWidget;
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    footerColumn->addWidget(makeDivider(footer));
    // The large controls' focus rings take room of their own at the edges and between them.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 16 - style::focusMargin, 16 - style::focusMargin, 16 - style::focusMargin);
    row->setSpacing(8);
    showCommands_ = new QCheckBox(localized("Show exact settings"), footer);
    showCommands_->setObjectName(QStringLiteral("showCommands"));
    showCommands_->setToolTip(localized("Shows the command or profile key behind each change"));
    row->addWidget(showCommands_);
    row->addStretch(1);
    cancel_ = makeButton(localized("Cancel"), style::ButtonKind::standard, true, footer);
    cancel_->setObjectName(QStringLiteral("cancel"));
    // Made without text, since render() words it with the number of changes.
    apply_ = makeButton({}, style::ButtonKind::prominent, true, footer);
    apply_->setObjectName(QStringLiteral("apply"));
    setDefaultButton(apply_);
    row->addWidget(cancel_);
    row->addWidget(apply_);
    footerColumn->addLayout(row);
    setContent(body, footer, false);

    connect(cancel_, &QPushButton::clicked, this, [this] { model_.setReviewing(false); });
    connect(apply_, &QPushButton::clicked, this, [this] { model_.apply(); });
    connect(showCommands_, &QCheckBox::toggled, this, [this](bool show) {
        // Switches the rows in place, so the list is not rebuilt. Rows made later read the
        // checkbox in fillList().
        for (auto* change : list_->findChildren<ChangeRow*>()) change->setShowCommands(show);
    });
    style::onAppearanceChange(this, [this] {
        // Colours are not part of Shown, so without the reset render() would find nothing new and
        // keep the old ones.
        rendered_.reset();
        render();
    });
    render();

    // The plan Apply runs, from the same choices and the same function, on the Mac of this moment; it is
    // made once, in the background. The model takes that Mac too, so the pending bar and the badges
    // count what the review shows, also after another run changed the Mac.
    const Choices choices = model.choices();
    // The sheet may be closed and deleted while the worker runs. The worker only carries this
    // pointer along; it is tested and used on the main thread, where the sheet cannot go in
    // between.
    QPointer<ReviewSheet> self(this);
    QThreadPool::globalInstance()->start([self, choices] {
        auto preview = choices.preview();
        // Posted to the application object, which does not depend on the sheet, so the worker
        // never has to touch the sheet to reach the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, preview = std::move(preview)]() mutable {
                if (!self) return;
                // The model takes the new state before the plan is set, so the render in setPlan()
                // reads its values from a model that already has it.
                self->model_.setSnapshot(std::move(preview.now));
                self->model_.setStates(std::move(preview.states));
                self->setPlan(std::move(preview.plan));
            },
            Qt::QueuedConnection);
    });
}

// Two tweaks to apply, one to revert and a pending Apple Intelligence change give 4. Deleting
// models and the profile steps are listed but not counted.
int ReviewSheet::changeCount() const {
    if (!plan_) return 0;
    return static_cast<int>(plan_->apply.size() + plan_->revert.size()) + (model_.aiPending() ? 1 : 0);
}

// Empty without a plan, and possibly with one when the model gives no size, so callers handle an
// unknown size apart from 0.
std::optional<std::int64_t> ReviewSheet::modelBytes() const {
    return plan_ ? model_.modelSize(plan_->models) : std::nullopt;
}

// Holds what the sheet draws from the model. A further model value shown in the sheet has to be
// added here, or its changes would not be drawn.
ReviewSheet::Shown ReviewSheet::shown() const {
    return {model_.aiPending(), model_.aiOff(), model_.aiKept().size(), modelBytes()};
}

void ReviewSheet::setPlan(Plan plan) {
    // The plan itself is not in Shown. If the model's values were the same before and after,
    // render() would return early and the spinner would stay.
    plan_ = std::move(plan);
    rendered_.reset();
    render();
}

QWidget* ReviewSheet::chip(const QString& text, QColor color, QWidget* parent) {
    auto* label = new Capsule(text, style::weighted(style::caption(), QFont::DemiBold), color,
                              style::faded(color, 0.13), 9, 4, parent);
    label->setObjectName(QStringLiteral("chip"));
    return label;
}

QWidget* ReviewSheet::step(int number, const std::string& key, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    layout->addWidget(new StepBadge(number, false, true, row), 0, Qt::AlignTop);
    auto* text = wrappingLabel(localized(key), style::body(), std::nullopt, row);
    // On the badge's first line: its text's baseline sits where the badge's number is.
    text->setContentsMargins(0, (22 - text->fontMetrics().height()) / 2, 0, 0);
    layout->addWidget(text, 1);
    return row;
}

void ReviewSheet::render() {
    const Shown now = shown();
    // Spares the rows, and with them the scroll position and focus, when a model change does not
    // concern this sheet.
    if (rendered_ == now) return;
    rendered_ = now;
    const int count = changeCount();
    setTextColor(title_, style::primary());
    title_->setText(count == 1 ? localized("Review 1 change")
                               : localized("Review %lld changes", {std::to_string(count)}));
    apply_->setText(count == 1 ? localized("Apply Change")
                               : localized("Apply %lld Changes", {std::to_string(count)}));
    // Asks the plan and not the count, and stays off until there is a plan.
    apply_->setEnabled(plan_ && !plan_->empty());

    // Deletion waits for the event loop, so the old chips are hidden at once to keep them from
    // showing beside the new ones.
    for (auto* old : chips_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    chips_->setVisible(plan_.has_value());
    // Everything below reads the plan, so this return has to come first.
    if (!plan_) {
        content_->setCurrentIndex(0);
        return;
    }
    // Deleting a layout item leaves its widget alone; the loop clears what remains of the last
    // render, including the stretch, which would otherwise pile up.
    auto* chipRow = static_cast<QHBoxLayout*>(chips_->layout());
    while (chipRow->count() > 0) delete chipRow->takeAt(0);
    const auto bytes = modelBytes();
    // An unknown size or one of 0 gets no chip; fillList() words those cases in the row for the
    // models.
    if (!plan_->models.empty() && bytes && *bytes >= 1)
        chipRow->addWidget(
            chip(localized("Frees about %@", {localizedSize(*bytes)}), style::green(), chips_));
    chipRow->addWidget(chip(localized("Undo any time"), style::accent(), chips_));
    // A profile with neither the AI part nor tweaks is one to remove, so no password chip is
    // shown. fillList() makes the same test for its steps, and the two must agree.
    const bool installs = plan_->profile && (plan_->profile->ai || !plan_->profile->tweaks.empty());
    if (installs)
        chipRow->addWidget(chip(localized("Asks for your password once"), style::secondary(), chips_));
    chipRow->addStretch(1);
    fillList();
    content_->setCurrentIndex(1);
}

void ReviewSheet::fillList() {
    // A widget takes no second layout while it has one, so the old one goes first. That leaves its
    // widgets in place, hence the loop after it. On the first fill there is no layout and the
    // delete does nothing.
    delete list_->layout();
    for (auto* old : list_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    auto* list = new QVBoxLayout(list_);
    list->setContentsMargins(16, 6, 16, 16);
    list->setSpacing(0);
    // Valid only with a plan: render() calls this after its own check.
    const Plan& plan = *plan_;
    const bool aiPending = model_.aiPending();

    // Either reason is enough, so the section can hold the models' row alone.
    if (aiPending || !plan.models.empty()) {
        auto* rows = addSection(list, "Apple Intelligence", list_);
        if (aiPending && model_.aiOff()) {
            const size_t kept = model_.aiKept().size();
            const QString text = kept == 0   ? localized("Turn off every feature")
                                 : kept == 1 ? localized("Turn off everything except 1 kept feature")
                                             : localized("Turn off everything except %lld kept features",
                                                         {std::to_string(kept)});
            rows->addWidget(labelRow("apple.intelligence", style::accent(),
                                     wrappingLabel(text, style::body(), std::nullopt, nullptr), list_));
        } else if (aiPending) {
            rows->addWidget(labelRow(
                "arrow.uturn.backward", style::accent(),
                wrappingLabel(localized("Turn Apple Intelligence back on. macOS downloads its models "
                                        "again when a feature needs them."),
                              style::body(), std::nullopt, nullptr),
                list_));
        }
        if (!plan.models.empty()) {
            // Three cases: an unknown size is left out, one below 1 means only leftovers remain,
            // and otherwise the size is named.
            const auto bytes = modelBytes();
            const QString text = !bytes ? localized("Delete the models")
                                 : *bytes < 1
                                     ? localized("Ask macOS to finish removing leftover model files")
                                     : localized("Delete the models, about %@", {localizedSize(*bytes)});
            auto* title = new QWidget;
            auto* line = new QHBoxLayout(title);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(plainLabel(text, style::body(), std::nullopt, title));
            line->addStretch(1);
            line->addWidget(plainLabel(localized("macOS can download them again"), style::caption(),
                                       style::secondary(), title));
            rows->addWidget(labelRow("trash", style::accent(), title, list_));
        }
    }
    // Read at each rebuild, so new rows follow the checkbox as it stands.
    const bool show = showCommands_->isChecked();
    if (!plan.apply.empty()) {
        auto* rows = addSection(list, "Turn on or off", list_);
        for (const auto& tweak : plan.apply) rows->addWidget(new ChangeRow(tweak, true, show, list_));
    }
    if (!plan.revert.empty()) {
        auto* rows = addSection(list, "Put back", list_);
        for (const auto& tweak : plan.revert) rows->addWidget(new ChangeRow(tweak, false, show, list_));
    }
    if (plan.profile) {
        auto* rows = addSection(list, "What happens when you click Apply", list_);
        // Same test as in render(): the first branch installs a profile, the other removes one.
        if (plan.profile->ai || !plan.profile->tweaks.empty()) {
            rows->addWidget(step(1, "Settings that don't need the profile change right away.", list_));
            rows->addWidget(step(
                2, "System Settings opens and you install the Hushmark profile. We show you where.", list_));
            if (!plan.models.empty())
                rows->addWidget(step(3, "The models are deleted and you get a summary.", list_));
        } else {
            rows->addWidget(step(1, "Your settings change. This takes a few seconds.", list_));
            rows->addWidget(
                step(2, "System Settings opens so you can remove the Hushmark profile. We show you where.",
                     list_));
        }
    }
    // Takes the spare height, so a short list stays at the top.
    list->addStretch(1);
}

} // namespace hushmark::window
