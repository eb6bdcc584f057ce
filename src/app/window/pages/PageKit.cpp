#include "app/window/pages/PageKit.hpp"

#include "app/model/L10n.hpp"
#include "app/window/SharedViews.hpp"
#include "app/window/Style.hpp"

#include <QApplication>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>

namespace hushmark::window {

namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

QFrame* hairline() {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                            .arg(style::css(style::faded(style::separator(), 0.6))));
    return line;
}

} // namespace

ModelPage::ModelPage(AppModel& model, std::string title, int maxWidth, QWidget* parent)
    : QScrollArea(parent), model_(model), title_(std::move(title)), maxWidth_(maxWidth) {
    setWindowTitle(style::text(title_));
    setObjectName(qt("page:" + title_));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    token_ = model_.observe([this] { refreshLater(); });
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
    auto* title = plainLabel(style::text(title_), style::weighted(style::title(), QFont::Bold), primary());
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
    auto* dialog = new QMessageBox(QMessageBox::Warning, qt(title), qt(title), QMessageBox::NoButton, this);
    dialog->setInformativeText(qt(message));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* go = dialog->addButton(qt(actionText),
                                 destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    if (destructive) go->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(style::red())));
    dialog->addButton(QMessageBox::Cancel);
    dialog->setDefaultButton(QMessageBox::Cancel);
    connect(dialog, &QMessageBox::buttonClicked, this,
            [go, action = std::move(action)](QAbstractButton* button) {
                if (button == go) action();
            });
    dialog->open();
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
    return plainLabel(style::text(key), style::headline(), primary());
}

QWidget* hrow(const std::vector<QWidget*>& items, int spacing, Qt::Alignment align) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items) {
        if (item == nullptr)
            layout->addStretch(1);
        else
            layout->addWidget(item, item->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding ? 1 : 0,
                              align);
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
    button->setText(style::text(text));
    button->setIcon(style::symbol(symbol, primary()));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

QCheckBox* toggleNamed(const std::string& name, bool on, bool enabled) {
    auto* toggle = new QCheckBox;
    toggle->setObjectName(qt(name));
    toggle->setChecked(on);
    toggle->setEnabled(enabled);
    return toggle;
}

QWidget* spinner() {
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("progress"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 8);
    return bar;
}

QPushButton* prominentButton(const QString& text) {
    auto* button = new QPushButton(text);
    const QColor accent = style::accent();
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                       " padding: 5px 14px; }"
                       "QPushButton:pressed { background: %2; }"
                       "QPushButton:disabled { background: %3; color: %4; }")
            .arg(style::css(accent), style::css(accent.darker(120)),
                 style::css(style::faded(style::secondary(), 0.2)), style::css(style::tertiary())));
    return button;
}

QColor primary() {
    return QApplication::palette().color(QPalette::WindowText);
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
    painter.setPen(color_);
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
