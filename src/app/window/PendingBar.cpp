/*
 * Builds a strip whose text and visibility come from the model. The buttons only call the model;
 * its changes come back through the observation to refresh(), which sets the count, shows or hides
 * the strip and moves the keyboard focus away before it goes. Colours take a separate path through
 * restyle(), run once by the constructor and again when the appearance changes. Both need the
 * labels to exist, so the constructor calls them after building the row.
 */
#include "app/window/PendingBar.hpp"

#include "app/window/Focus.hpp"
#include "app/window/Style.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace hushmark::window {

PendingBar::PendingBar(AppModel& model, QWidget* parent)
    : QFrame(parent), model_(model), title_(nullptr), discard_(nullptr), review_(nullptr),
      observation_(model, [this] { refresh(); }) {
    // A child widget does not fill its own background by default; without this the Window colour
    // set in restyle() would not show.
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makeDivider(this));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);
    outer->addLayout(row);

    dot_ = symbolLabel("circle.fill", style::accent(), 7, this);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QFont calloutMedium = style::callout();
    calloutMedium.setWeight(QFont::Medium);
    title_ = plainLabel({}, calloutMedium, std::nullopt, this);
    texts->addWidget(title_);
    note_ = plainLabel(localized("Nothing has changed yet. You'll see the full list first."),
                       style::caption(), style::secondary(), this);
    texts->addWidget(note_);
    row->addLayout(texts);
    row->addStretch(1);
    discard_ = makeButton(localized("Discard"), style::ButtonKind::standard, false, this);
    review_ =
        makeButton(localized("Review and Apply\xe2\x80\xa6"), style::ButtonKind::prominent, false, this);
    row->addWidget(discard_);
    row->addWidget(review_);

    connect(discard_, &QPushButton::clicked, this, [this] { model_.reload(true); });
    connect(review_, &QPushButton::clicked, this, [this] { model_.setReviewing(true); });
    restyle();
    style::onAppearanceChange(this, [this] { restyle(); });
    refresh();
}

void PendingBar::restyle() {
    // The bar's own material: a shade off the page behind it.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, style::appearance().dark ? QColor(38, 38, 40) : QColor(246, 246, 246));
    setPalette(palette);
    dot_->setPixmap(style::symbol("circle.fill", style::accent(), 7).pixmap(7, 7));
    setTextColor(title_, style::primary());
    setTextColor(note_, style::secondary());
}

int PendingBar::count(const AppModel& model) {
    return static_cast<int>(model.pendingTweaks().size()) + (model.aiPending() ? 1 : 0);
}

void PendingBar::refresh() {
    // The qualified name is needed: the local variable hides the method from its own initializer
    // on.
    const int count = PendingBar::count(model_);
    title_->setText(count == 1 ? localized("1 change ready")
                               : localized("%lld changes ready", {std::to_string(count)}));
    // The keyboard on a button of the bar goes to the nearest stop before it when the bar goes, the
    // page's last, so the next Tab goes on from there; to the page's column when it has none.
    if (count < 1 && focus::within(this) && parentWidget() != nullptr) {
        QWidget* before = parentWidget();
        // The last stop outside the bar wins: for the stops A, B, Discard, Review it ends on B.
        for (QWidget* stop : focus::stops(parentWidget()))
            if (!isAncestorOf(stop)) before = stop;
        before->setFocus(Qt::OtherFocusReason);
    }
    // Comes after the focus move, because Qt picks another widget itself when the one with the
    // focus is hidden.
    setVisible(count >= 1);
}

} // namespace hushmark::window
