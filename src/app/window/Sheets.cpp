#include "app/window/Sheets.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace hushmark::window {

namespace {

bool quitting = false;

} // namespace

bool applicationQuitting() {
    return quitting;
}

void setApplicationQuitting(bool value) {
    quitting = value;
}

QKeySequence quitKeys() {
    return QKeySequence(Qt::CTRL | Qt::Key_Q);
}

void quitsOnShortcut(QWidget* window) {
    auto* quit = new QShortcut(quitKeys(), window);
    QObject::connect(quit, &QShortcut::activated, qApp, &QApplication::quit);
}

Sheet::Sheet(QWidget* parent) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    quitsOnShortcut(this);
}

void Sheet::finish() {
    finishing_ = true;
    hide();
}

void Sheet::reject() {
    if (finishing_) return QDialog::reject();
    if (dismissed) dismissed();
}

void Sheet::closeEvent(QCloseEvent* event) {
    if (finishing_ || quitting) return QDialog::closeEvent(event);
    event->ignore();
    if (dismissed) dismissed();
}

ConfirmSheet::ConfirmSheet(const QString& title, const QString& message, const QString& action,
                           bool destructive, std::function<void()> act, QWidget* parent)
    : Sheet(parent), act_(std::move(act)), destructive_(destructive) {
    setObjectName(QStringLiteral("confirmation"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(420);
    dismissed = [this] { choose(false); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(8);
    title_ = wrappingLabel(title, style::weighted(style::headline(), QFont::Bold), std::nullopt, this);
    message_ = wrappingLabel(message, style::body(), style::secondary(), this);
    layout->addWidget(title_);
    layout->addWidget(message_);
    layout->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = makeButton(localized("Cancel"), style::ButtonKind::standard, true, this);
    action_ = makeButton(action, destructive ? style::ButtonKind::standard : style::ButtonKind::prominent,
                         true, this);
    if (destructive) style::setDestructive(action_);
    action_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(action_);
    layout->addLayout(buttons);
    setFixedHeight(layout->totalHeightForWidth(420));
    connect(cancel_, &QPushButton::clicked, this, [this] { choose(false); });
    connect(action_, &QPushButton::clicked, this, [this] { choose(true); });
    paintColors();
    style::onAppearanceChange(this, [this] { paintColors(); });
}

void ConfirmSheet::paintColors() {
    setTextColor(title_, style::primary());
    setTextColor(message_, style::secondary());
}

void ConfirmSheet::choose(bool act) {
    // Closed first: the action may open the run sheet over the window.
    auto action = std::move(act_);
    act_ = nullptr;
    finish();
    close();
    if (act && action) action();
}

} // namespace hushmark::window
