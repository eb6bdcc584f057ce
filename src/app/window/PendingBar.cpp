#include "app/window/PendingBar.hpp"

#include "app/window/Style.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace hushmark::window {

PendingBar::PendingBar(AppModel& model, QWidget* parent)
    : QFrame(parent), model_(model), title_(nullptr), discard_(nullptr), review_(nullptr),
      returnKey_(new QShortcut(QKeySequence(Qt::Key_Return), this)),
      enterKey_(new QShortcut(QKeySequence(Qt::Key_Enter), this)),
      observation_(model, [this] { refresh(); }) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, style::windowBackground());
    setPalette(palette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makeDivider(this));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);
    outer->addLayout(row);

    auto* dot = makeSymbol("circle.fill", style::accent(), 7, this);
    row->addWidget(dot, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QFont calloutMedium = style::callout();
    calloutMedium.setWeight(QFont::Medium);
    title_ = makeLabel({}, calloutMedium, std::nullopt, this, false);
    texts->addWidget(title_);
    texts->addWidget(makeLabel(localized("Nothing has changed yet. You'll see the full list first."),
                               style::caption(), style::secondary(), this, false));
    row->addLayout(texts);
    row->addStretch(1);
    discard_ = new QPushButton(localized("Discard"), this);
    review_ = new QPushButton(localized("Review and Apply\xe2\x80\xa6"), this);
    review_->setDefault(true);
    makeProminent(review_);
    row->addWidget(discard_);
    row->addWidget(review_);

    connect(discard_, &QPushButton::clicked, this, [this] { model_.reload(true); });
    connect(review_, &QPushButton::clicked, this, [this] { model_.setReviewing(true); });
    // Return is the bar's default action anywhere in the window while the bar shows.
    for (QShortcut* key : {returnKey_, enterKey_}) {
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, review_, &QPushButton::click);
    }
    refresh();
}

int PendingBar::count(const AppModel& model) {
    return static_cast<int>(model.pendingTweaks().size()) + (model.aiPending() ? 1 : 0);
}

void PendingBar::refresh() {
    const int count = PendingBar::count(model_);
    title_->setText(count == 1 ? localized("1 change ready")
                               : localized("%lld changes ready", {std::to_string(count)}));
    setVisible(count >= 1);
    returnKey_->setEnabled(count >= 1);
    enterKey_->setEnabled(count >= 1);
}

} // namespace hushmark::window
