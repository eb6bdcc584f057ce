#include "app/window/pages/PageKit.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Controls.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Sheets.hpp"
#include "app/window/Style.hpp"
#include "platform/Memory.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <utility>

namespace hushmark::window {

namespace {

QWidget* hairline() {
    return makeDivider(nullptr);
}

// A place in the window's chain of the keyboard's stops: out of sight, it is no stop itself, but
// stops can be put after it.
QWidget* chainMark(const char* name) {
    auto* mark = new QWidget;
    mark->setObjectName(QString::fromLatin1(name));
    mark->setFocusPolicy(Qt::TabFocus);
    mark->hide();
    return mark;
}

} // namespace

ModelPage::ModelPage(AppModel& model, std::string title, int maxWidth, QWidget* parent)
    : QScrollArea(parent), model_(model), title_(std::move(title)), maxWidth_(maxWidth) {
    setWindowTitle(localized(title_));
    setObjectName(qt("page:" + title_));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its bar lies over its content by the viewport's margin, not by the style's overlap: with an
    // overlap, Qt searches all of a scroll area's widgets for header views at each of its layouts,
    // and a page of 5,000 rows has 50,000, laid out several times in a switch's turn.
    setProperty(style::barsOverByMargins, true);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { layBarOver(); });
    // A stop of the keyboard's own only while it scrolls; Tab goes on to the page's controls. It
    // holds the focus while the page is built again, and when the control that had it is gone.
    focus::scrollByKeys(this);
    token_ = model_.observe([this] { refreshLater(); });
    style::onAppearanceChange(this, [this] { refresh(); });
}

ModelPage::~ModelPage() {
    if (!left_) model_.stopObserving(token_);
}

void ModelPage::layBarOver() {
    QScrollBar* bar = verticalScrollBar();
    const Qt::ScrollBarPolicy policy = verticalScrollBarPolicy();
    // Shown as Qt shows it: as the policy says, or while there is somewhere to scroll to.
    const bool shown = policy == Qt::ScrollBarAlwaysOn ||
                       (policy == Qt::ScrollBarAsNeeded && bar->minimum() < bar->maximum());
    const QMargins margins(0, 0, shown ? -bar->sizeHint().width() : 0, 0);
    if (margins != viewportMargins()) setViewportMargins(margins);
}

std::vector<RowList*> ModelPage::lists() const {
    if (inner_ == nullptr) return {};
    const auto found = inner_->findChildren<RowList*>(Qt::FindDirectChildrenOnly);
    return {found.begin(), found.end()};
}

void ModelPage::leave() {
    left_ = true;
    model_.stopObserving(token_);
    // Its long lists go a few rows a turn, then the rest of it.
    QTimer::singleShot(0, this, [this] { dropSome(); });
}

void ModelPage::dropSome() {
    QElapsedTimer clock;
    clock.start();
    bool all = true;
    for (RowList* rows : lists()) all = rows->dropSome(clock) && all;
    if (!all) {
        QTimer::singleShot(0, this, [this] { dropSome(); });
        return;
    }
    deleteLater();
    QTimer::singleShot(0, qApp, [] { platform::returnFreeMemory(); });
}

void ModelPage::toolbar(QHBoxLayout*) {}

void ModelPage::setColumnSpacing(int spacing, int padding) {
    spacing_ = spacing;
    padding_ = padding;
}

void ModelPage::refreshLater() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (pending_) refresh();
        },
        Qt::QueuedConnection);
}

void ModelPage::refresh() {
    pending_ = false;
    if (left_) return;
    keeper_.save();

    // The page's column is built again in place, and a long list stays in it as it is: moving it to
    // another column would hide and show each of its rows.
    const bool first = inner_ == nullptr;
    QWidget* content = first ? new QWidget : widget();
    if (first) {
        content->setAutoFillBackground(false);
        auto* outer = new QHBoxLayout(content);
        outer->setContentsMargins(padding_, padding_, padding_, padding_);
        inner_ = new QWidget;
        inner_->setMaximumWidth(maxWidth_ - 2 * padding_);
        outer->addStretch(0);
        outer->addWidget(inner_, 1);
        outer->addStretch(0);
    }
    // The old content may be in the middle of handling the click that changed the model.
    putAway(inner_, {built_.begin(), built_.end()})->deleteLater();
    built_.clear();
    delete inner_->layout();

    auto* column = new QVBoxLayout(inner_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing_);
    // Where this build's widgets begin in the window's chain, for a list kept from the last build.
    column->addWidget(chainMark(buildStart));
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* title =
        plainLabel(localized(title_), style::weighted(style::title(), QFont::Bold), style::primary());
    title->setObjectName(QStringLiteral("pageTitle"));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    toolbar(titleRow);
    column->addLayout(titleRow);
    build(column);
    column->addStretch(1);

    std::vector<QWidget*> showing;
    for (QWidget* made : inner_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<RowList*>(made) != nullptr) continue;
        built_.emplace_back(made);
        if (!first && !(made->isHidden() && made->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            showing.push_back(made);
    }
    if (first) {
        setWidget(content);
    } else {
        // As a page shown anew: laid out once with them all before they are shown, so each meets its
        // place first; then shown now, not a turn later as a layout would, so no frame lacks them.
        std::vector<QSizePolicy> policies;
        for (QWidget* made : showing) {
            policies.push_back(made->sizePolicy());
            QSizePolicy kept = policies.back();
            kept.setRetainSizeWhenHidden(true);
            made->setSizePolicy(kept);
        }
        column->activate();
        column->setEnabled(false);
        for (std::size_t at = 0; at < showing.size(); ++at) {
            showing[at]->show();
            showing[at]->setSizePolicy(policies[at]);
        }
        column->setEnabled(true);
        column->activate();
    }
    keeper_.restore();
}

void ModelPage::confirm(const std::string& title, const std::string& message, const std::string& actionText,
                        bool destructive, std::function<void()> action) {
    auto* sheet =
        new ConfirmSheet(qt(title), qt(message), qt(actionText), destructive, std::move(action), this);
    sheet->open();
}

void addSection(QVBoxLayout* column, QWidget* header, const std::vector<QWidget*>& rows, QWidget* footer) {
    auto* section = new QVBoxLayout;
    section->setSpacing(6);
    if (header != nullptr) {
        header->setContentsMargins(4, 0, 4, 0);
        section->addWidget(header);
    }
    if (!rows.empty()) {
        auto* card = new Card;
        auto* list = new QVBoxLayout(card);
        list->setContentsMargins(12, 4, 12, 4);
        list->setSpacing(0);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i > 0) list->addWidget(hairline());
            rows[i]->setContentsMargins(0, 8, 0, 8);
            list->addWidget(rows[i]);
        }
        section->addWidget(card);
    }
    if (footer != nullptr) {
        footer->setContentsMargins(4, 0, 4, 0);
        section->addWidget(footer);
    }
    column->addLayout(section);
}

void addSection(QVBoxLayout* column, QWidget* header, RowList* rows, QWidget* footer) {
    auto* section = new QVBoxLayout;
    section->setSpacing(6);
    if (header != nullptr) {
        header->setContentsMargins(4, 0, 4, 0);
        section->addWidget(header);
    }
    // Where the list's stops of Tab go: the list stays from build to build, and what is built anew
    // joins the window's chain at its end.
    auto* start = chainMark("rowsStart");
    section->addWidget(start);
    section->addWidget(rows);
    if (footer != nullptr) {
        footer->setContentsMargins(4, 0, 4, 0);
        section->addWidget(footer);
    }
    column->addLayout(section);
    rows->setStart(start);
}

QLabel* sectionHeader(const std::string& key) {
    return plainLabel(localized(key), style::headline(), style::primary());
}

QWidget* switchRow(QWidget* label, QCheckBox* toggle) {
    // The whole setting reads as unavailable, as a disabled switch's label does on the Mac.
    label->setEnabled(toggle->isEnabled());
    return labelledRow(label, toggle);
}

const PresetInfo& presetInfo(Preset preset) {
    static const PresetInfo recommended{
        "checkmark.seal", "Recommended",
        "Apple Intelligence off, no analytics or ads, fewer pop-ups. Nothing you rely on stops working."};
    static const PresetInfo privacy{
        "hand.raised", "Maximum privacy",
        "Everything in Recommended, plus Game Center and Safari's search suggestions off."};
    return preset == Preset::recommended ? recommended : privacy;
}

} // namespace hushmark::window
