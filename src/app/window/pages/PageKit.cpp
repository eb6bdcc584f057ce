#include "app/window/pages/PageKit.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Controls.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Sheets.hpp"
#include "app/window/Style.hpp"

#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace hushmark::window {

namespace {

QWidget* hairline() {
    return makeDivider(nullptr);
}

} // namespace

ModelPage::ModelPage(AppModel& model, std::string title, int maxWidth, QWidget* parent)
    : QScrollArea(parent), model_(model), title_(std::move(title)), maxWidth_(maxWidth) {
    setWindowTitle(localized(title_));
    setObjectName(qt("page:" + title_));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A stop of the keyboard's own only while it scrolls; Tab goes on to the page's controls. It
    // holds the focus while the page is built again, and when the control that had it is gone.
    focus::scrollByKeys(this);
    token_ = model_.observe([this] { refreshLater(); });
    style::onAppearanceChange(this, [this] { refresh(); });
}

ModelPage::~ModelPage() {
    model_.stopObserving(token_);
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
    const int scrolled = verticalScrollBar()->value();
    keeper_.save();

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(padding_, padding_, padding_, padding_);
    auto* inner = new QWidget;
    inner->setMaximumWidth(maxWidth_ - 2 * padding_);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing_);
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
    outer->addStretch(0);
    outer->addWidget(inner, 1);
    outer->addStretch(0);

    // The old content may be in the middle of handling the click that changed the model.
    if (QWidget* old = takeWidget()) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    setWidget(content);
    if (scrolled > 0) {
        // Laid out now, so the range is there to scroll back to; once more when it is known.
        content->adjustSize();
        verticalScrollBar()->setValue(scrolled);
        QMetaObject::invokeMethod(
            this, [this, scrolled] { verticalScrollBar()->setValue(scrolled); }, Qt::QueuedConnection);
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
