#include "app/window/pages/PageKit.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Controls.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Style.hpp"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace hushmark::window {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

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
    QString focused;
    if (QWidget* focus = QApplication::focusWidget();
        focus != nullptr && widget() != nullptr && widget()->isAncestorOf(focus))
        focused = focus->objectName();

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
    auto* title = plainLabel(localized(title_), style::weighted(style::title(), QFont::Bold), primary());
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
    content->adjustSize();
    verticalScrollBar()->setValue(scrolled);
    // The range may only be known once the new content has been laid out.
    QMetaObject::invokeMethod(
        this, [this, scrolled] { verticalScrollBar()->setValue(scrolled); }, Qt::QueuedConnection);
    if (!focused.isEmpty())
        if (auto* again = content->findChild<QWidget*>(focused)) again->setFocus(Qt::OtherFocusReason);
}

void ModelPage::confirm(const std::string& title, const std::string& message, const std::string& actionText,
                        bool destructive, std::function<void()> action) {
    auto* sheet =
        new ConfirmSheet(qt(title), qt(message), qt(actionText), destructive, std::move(action), window());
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
    return plainLabel(localized(key), style::headline(), primary());
}

QWidget* hrow(const std::vector<QWidget*>& items, int spacing, Qt::Alignment align) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // A widget expands by its own policy, or, holding a layout, by what that layout holds.
    const auto expands = [](const QWidget* item) {
        if (item == nullptr) return false;
        if (item->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) return true;
        return item->layout() != nullptr && (item->layout()->expandingDirections() & Qt::Horizontal);
    };
    const bool anyExpands = std::any_of(items.begin(), items.end(), expands);
    for (QWidget* item : items) {
        if (item == nullptr)
            layout->addStretch(anyExpands ? 0 : 1);
        else
            layout->addWidget(item, expands(item) ? 1 : 0, align);
    }
    return row;
}

QWidget* vcolumn(const std::vector<QWidget*>& items, int spacing) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items) layout->addWidget(item);
    return column;
}

QWidget* labelledRow(QWidget* label, QWidget* value) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(label, 1);
    layout->addWidget(value, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

QToolButton* toolbarButton(const char* name, const std::string& text, const std::string& symbol) {
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setText(localized(text));
    button->setIcon(style::symbol(symbol, style::primary()));
    button->setIconSize(QSize(14, 14));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

QWidget* switchRow(QWidget* label, QCheckBox* toggle) {
    // The whole setting reads as unavailable, as a disabled switch's label does on the Mac.
    label->setEnabled(toggle->isEnabled());
    return labelledRow(label, toggle);
}

QCheckBox* switchNamed(const std::string& name, const QString& accessibleName, bool on, bool enabled) {
    auto* toggle = new Switch(accessibleName);
    toggle->setObjectName(qt(name));
    toggle->setChecked(on);
    toggle->setEnabled(enabled);
    return toggle;
}

QCheckBox* checkboxNamed(const std::string& name, const QString& accessibleName, bool on) {
    auto* box = new QCheckBox;
    box->setObjectName(qt(name));
    box->setAccessibleName(accessibleName);
    box->setChecked(on);
    return box;
}

QWidget* spinner() {
    auto* spinning = new Spinner(16);
    spinning->setObjectName(QStringLiteral("progress"));
    return spinning;
}

QPushButton* prominentButton(const QString& text) {
    return makeButton(text, style::ButtonKind::prominent, false, nullptr);
}

QColor primary() {
    return style::primary();
}

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(text, parent), color_(color) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(isEnabled() ? color_ : style::faded(color_, 0.45));
    const QRect area = contentsRect();
    painter.drawText(area, Qt::AlignLeading | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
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
