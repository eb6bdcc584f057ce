/*
 * Builds a row of widgets from one tweak: a line with an apply or undo symbol, the title and
 * perhaps a lock, and under it one selectable monospaced line for each change. The lines for the
 * changes are made once, in the constructor; after that they are shown or hidden as a block, so
 * switching them doesn't rebuild the row.
 */
#include "app/window/ChangeRow.hpp"

#include "app/window/Controls.hpp"
#include "app/window/Style.hpp"
#include "platform/Text.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace hushmark::window {

// Keeps its own copy of the tweak, so the caller's needn't outlive the row.
ChangeRow::ChangeRow(const Tweak& tweak, bool adding, bool showCommands, QWidget* parent)
    : QWidget(parent), tweak_(tweak), adding_(adding), commands_(new QWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(4);

    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(adding ? symbolLabel("plus.circle.fill", style::accent(), 16, this)
                           : symbolLabel("arrow.uturn.backward.circle.fill", style::orange(), 16, this));
    line->addWidget(plainLabel(localized(tweak.title), style::body(), std::nullopt, this));
    // The profile delivers restrictions and forced preferences; everything else is made on the Mac.
    if (tweak.inProfile()) {
        lock_ = symbolLabel("lock.fill", style::secondary(), 12, this);
        lock_->setToolTip(localized("Kept in place by the Hushmark profile"));
        line->addWidget(lock_);
    }
    line->addStretch(1);
    layout->addLayout(line);

    auto* lines = new QVBoxLayout(commands_);
    lines->setContentsMargins(26, 0, 0, 0);
    lines->setSpacing(2);
    const QFont mono = style::monospaced(style::caption());
    for (const auto& change : tweak.changes) {
        auto* text = wrappingLabel(QString::fromStdString(platform::visible(hushmark::command(change))), mono,
                                   style::secondary(), commands_);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(text);
    }
    layout->addWidget(commands_);
    setShowCommands(showCommands);
}

// Acts on the container, not on each line in it. A hidden widget takes no room in its layout, so
// the row shrinks to the title line.
void ChangeRow::setShowCommands(bool show) {
    commands_->setVisible(show);
}

} // namespace hushmark::window
