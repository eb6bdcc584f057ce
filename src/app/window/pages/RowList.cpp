#include "app/window/pages/RowList.hpp"

#include "app/window/Style.hpp"
#include "app/window/pages/PageKit.hpp"
#include "platform/Memory.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace hushmark::window {

QWidget* putAway(QWidget* from, const std::vector<QWidget*>& widgets) {
    QWidget* window = from->window();
    auto* retired = new QWidget(window);
    retired->hide();
    for (QWidget* widget : widgets)
        if (widget != nullptr) widget->setParent(retired);
    if (qobject_cast<ModelPage*>(window) != nullptr) retired->setParent(nullptr);
    return retired;
}

namespace {

// What the event loop spends on a list's rows in one turn: a frame or so.
constexpr int turnMilliseconds = 10;
// The rows made at once: a screenful and more.
constexpr std::size_t rowsAtOnce = 40;
// Around a list's rows, as around a section's: the card's margins, and the room above and below each row.
constexpr int sideMargin = 12;
constexpr int endMargin = 4;
constexpr int rowPadding = 8;
// How often a list still being made tells the page its size, in milliseconds.
constexpr int tellEvery = 250;

// Deletes widgets a few at a time, then gives the memory back.
class Disposal : public QObject {
public:
    explicit Disposal(const std::vector<QWidget*>& widgets)
        : QObject(qApp), widgets_(widgets.begin(), widgets.end()) {
        QTimer::singleShot(0, this, [this] { step(); });
    }

private:
    void step() {
        QElapsedTimer clock;
        clock.start();
        // One may have gone with another, or with the list.
        while (next_ < widgets_.size() && clock.elapsed() < turnMilliseconds) delete widgets_[next_++].data();
        if (next_ < widgets_.size()) {
            QTimer::singleShot(0, this, [this] { step(); });
            return;
        }
        platform::returnFreeMemory();
        deleteLater();
    }

    std::vector<QPointer<QWidget>> widgets_;
    std::size_t next_ = 0;
};

// A row's height for a width, bounded as a layout bounds it.
int heightOf(const QWidget* row, int width) {
    const int height = row->hasHeightForWidth()
                           ? row->heightForWidth(width)
                           : std::max(row->sizeHint().height(), row->minimumSizeHint().height());
    return std::clamp(height, row->minimumHeight(), row->maximumHeight());
}

bool isStop(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) != 0;
}

// The name of a list's blocks.
const QString blockName = QStringLiteral("rowBlock");

bool isBlock(const QWidget* widget, const QWidget* list) {
    return widget->parentWidget() == list && widget->objectName() == blockName;
}

// Whether the widget is put away: a row waiting to be shown again, or a widget that went. The list's
// blocks out of sight count as shown: they show as the list scrolls to them.
bool away(const QWidget* widget, const QWidget* list) {
    for (const QWidget* at = widget; at != nullptr && at != list && !at->isWindow(); at = at->parentWidget())
        if (at->isHidden() && !isBlock(at, list)) return true;
    return false;
}

// The first stop of Tab after the widget in its window's chain that is not put away.
QWidget* stopAfter(QWidget* widget, const QWidget* list) {
    for (QWidget* at = widget->nextInFocusChain(); at != widget; at = at->nextInFocusChain())
        if (isStop(at) && !away(at, list)) return at;
    return nullptr;
}

} // namespace

RowList::RowList(QWidget* parent) : Card(parent), appearance_(style::appearance()) {}

RowList::Made RowList::make(Row row) {
    Made made;
    made.key = std::move(row.key);
    made.look = std::move(row.look);
    made.follows = row.follows;
    made.row = row.make();
    made.row->setContentsMargins(0, rowPadding, 0, rowPadding);
    return made;
}

void RowList::adopt(Made& made, QWidget* block) {
    QWidget* row = made.row;
    row->setParent(block);
    if (made.follows) row->setEnabled(enabled_);
    // Polished as it will be drawn, so it measures as it will be drawn.
    row->ensurePolished();
    // Taken in, its widgets are together at the end of the window's chain.
    made.stops.clear();
    QWidget* at = row;
    do {
        if (isStop(at)) made.stops.push_back(at);
        at = at->nextInFocusChain();
    } while (at != row && row->isAncestorOf(at));
    made.minimumWidth = std::max(row->minimumSizeHint().width(), row->minimumWidth());
    made.width = row->sizeHint().width();
    made.heights.fill(-1);
    row->installEventFilter(this);
    row->show();
}

void RowList::file(Made& made, bool fresh, QWidget* was) {
    // Each block holds a run of the list: a row goes on in the block it is in, unless the list
    // left that block already; else into the block being filled, or a free one. A row made again
    // goes where the one it replaces was, so the keyboard's place in it is found again.
    QWidget* in = fresh ? was : made.row->parentWidget();
    if (in != nullptr && in == filling_) {
        ++filled_;
        if (fresh) adopt(made, in);
        return;
    }
    if (in != nullptr && passed_.count(in) == 0) {
        if (filling_ != nullptr) passed_.insert(filling_);
        filling_ = in;
        filled_ = 1;
        if (fresh) adopt(made, in);
        return;
    }
    if (filling_ == nullptr || filled_ >= static_cast<int>(blockRows)) {
        if (filling_ != nullptr) passed_.insert(filling_);
        filling_ = nullptr;
        for (QWidget* block : blocks_)
            if (block->children().isEmpty() && passed_.count(block) == 0) {
                filling_ = block;
                break;
            }
        if (filling_ == nullptr) {
            filling_ = blocks_.emplace_back(new QWidget(this));
            filling_->setObjectName(blockName);
            filling_->installEventFilter(this);
            // A long list shows the blocks in sight only, as it is placed.
            if (!longList()) filling_->show();
        }
        filled_ = 0;
    }
    ++filled_;
    if (fresh) return adopt(made, filling_);
    made.row->setParent(filling_);
    made.row->show();
}

void RowList::setRows(std::vector<Row> rows) {
    // Rows made in another look are made again.
    const bool sameLook = appearance_ == style::appearance();
    appearance_ = style::appearance();
    std::vector<Made> before = std::move(made_);
    std::unordered_map<std::string, Made> spare = std::move(spare_);
    const std::size_t count = rows.size();
    made_.clear();
    made_.reserve(rows.size());
    spare_.clear();
    // The rows change places: a pass giving them the list's state starts again.
    if (enabling_ < before.size()) enabling_ = 0;
    waiting_.clear();
    next_ = 0;
    filling_ = nullptr;
    filled_ = 0;
    passed_.clear();

    // Most builds show the rows as they were, a few changed: each row is looked for in its place
    // first, and the rows are looked up by key only once one is not.
    std::vector<bool> taken(before.size(), false);
    std::unordered_map<std::string, std::size_t> byKey;
    const auto find = [&](std::size_t at, const std::string& key) -> Made* {
        if (at < before.size() && !taken[at] && before[at].key == key) {
            taken[at] = true;
            before[at].was = at;
            return &before[at];
        }
        if (const auto found = spare.find(key); found != spare.end()) {
            made_.push_back(std::move(found->second));
            spare.erase(found);
            made_.back().was = Made::none;
            return &made_.back();
        }
        if (byKey.empty())
            for (std::size_t old = before.size(); old-- > 0;) byKey[before[old].key] = old;
        const auto found = byKey.find(key);
        if (found == byKey.end() || taken[found->second]) return nullptr;
        taken[found->second] = true;
        before[found->second].was = found->second;
        return &before[found->second];
    };

    // The rows kept as they are go back in their places; the first new ones are made now, the rest
    // over the next turns.
    std::vector<QWidget*> gone;
    std::size_t fresh = 0;
    for (std::size_t at = 0; at < rows.size(); ++at) {
        Made* old = find(at, rows[at].key);
        const bool fromSpare = old != nullptr && !made_.empty() && old == &made_.back();
        if (old != nullptr && sameLook && old->look == rows[at].look) {
            if (!fromSpare) made_.push_back(std::move(*old));
            file(made_.back(), false);
            if (fromSpare) {
                if (made_.back().follows) made_.back().row->setEnabled(enabled_);
                made_.back().row->show();
            }
            continue;
        }
        QWidget* was = nullptr;
        if (old != nullptr) {
            was = old->row->parentWidget();
            gone.push_back(old->row);
            if (fromSpare) made_.pop_back();
        }
        if (fresh == rowsAtOnce) {
            waiting_.assign(std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(at)),
                            std::make_move_iterator(rows.end()));
            break;
        }
        made_.push_back(make(std::move(rows[at])));
        file(made_.back(), true, was);
        ++fresh;
    }
    // What the rows still waiting can take again stays, out of sight, until they are made.
    std::unordered_set<std::string_view> wanted;
    for (const auto& row : waiting_) wanted.insert(row.key);
    const auto leave = [&](Made& made) {
        if (sameLook && wanted.count(made.key) != 0 && spare_.count(made.key) == 0) {
            made.row->hide();
            std::string key = made.key;
            spare_.emplace(std::move(key), std::move(made));
        } else {
            gone.push_back(made.row);
        }
    };
    for (std::size_t old = 0; old < before.size(); ++old)
        if (!taken[old]) leave(before[old]);
    for (auto& [key, made] : spare) leave(made);
    dispose(std::move(gone));
    const bool counted = count == rows_;
    rows_ = count;
    expect(!counted);
    changed();
    // The page sets where the rows' stops go once it has built what comes before them.
    later();
}

void RowList::setStart(QWidget* start) {
    start_ = start;
    // The stops built before the list, from the build's start on, go before the list's stops where
    // the last build's were: so the list's stay where they are, and only those moved are put back.
    const auto kept = std::find_if(made_.begin(), made_.end(), [](const Made& made) {
        return made.was != Made::none && !made.stops.empty();
    });
    QWidget* from =
        parentWidget() != nullptr
            ? parentWidget()->findChild<QWidget*>(QString::fromLatin1(buildStart), Qt::FindDirectChildrenOnly)
            : nullptr;
    if (kept != made_.end() && from != nullptr) {
        std::vector<QWidget*> built;
        QWidget* at = from;
        do {
            if (isStop(at)) built.push_back(at);
            at = at->nextInFocusChain();
        } while (at != from && built.back() != start);
        QWidget* before = kept->stops.front()->previousInFocusChain();
        while (before != kept->stops.front() && !isStop(before)) before = before->previousInFocusChain();
        if (!built.empty() && built.back() == start && isStop(before))
            for (QWidget* stop : built) {
                QWidget::setTabOrder(before, stop);
                before = stop;
            }
    }
    order(0);
}

void RowList::later() {
    if (scheduled_ || next_ >= waiting_.size()) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] { makeSome(); });
}

void RowList::makeSome() {
    scheduled_ = false;
    const std::size_t from = made_.size();
    QElapsedTimer clock;
    clock.start();
    while (next_ < waiting_.size() && clock.elapsed() < turnMilliseconds) {
        Row& row = waiting_[next_++];
        const auto found = spare_.find(row.key);
        if (found != spare_.end() && found->second.look == row.look) {
            made_.push_back(std::move(found->second));
            spare_.erase(found);
            // Its heights may be for widths no longer kept.
            made_.back().heights.fill(-1);
            made_.back().was = Made::none;
            file(made_.back(), false);
            if (made_.back().follows) made_.back().row->setEnabled(enabled_);
            made_.back().row->show();
        } else {
            made_.push_back(make(std::move(row)));
            file(made_.back(), true);
        }
    }
    if (next_ < waiting_.size()) {
        later();
    } else {
        waiting_.clear();
        next_ = 0;
        expected_ = -1;
        std::vector<QWidget*> gone;
        for (auto& [key, made] : spare_) gone.push_back(made.row);
        spare_.clear();
        dispose(std::move(gone));
    }
    changed();
    order(from);
}

void RowList::setRowsEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Each row costs what its widgets do, told one by one: the rows in sight change now, the others
    // over the next turns. (A row made or shown again meanwhile takes the state as it comes.)
    const QRect seen = inSight();
    const bool all = made_.size() <= 4 * rowsAtOnce;
    for (const auto& made : made_)
        if (all || (made.top + made.row->height() >= seen.top() && made.top <= seen.bottom())) follow(made);
    enabling_ = all ? made_.size() : 0;
    enableLater();
}

void RowList::follow(const Made& made) const {
    if (made.follows && made.row->testAttribute(Qt::WA_Disabled) == enabled_) made.row->setEnabled(enabled_);
}

void RowList::enableLater() {
    if (enabling_ >= made_.size() || enablingLater_) return;
    enablingLater_ = true;
    QTimer::singleShot(0, this, [this] {
        enablingLater_ = false;
        QElapsedTimer clock;
        clock.start();
        while (enabling_ < made_.size() && clock.elapsed() < turnMilliseconds) follow(made_[enabling_++]);
        enableLater();
    });
}

int RowList::measured(int width) const {
    auto slot = static_cast<int>(std::find(widthOf_.begin(), widthOf_.end(), width) - widthOf_.begin());
    if (slot == widths) {
        // In place of the width asked about least lately.
        slot = static_cast<int>(std::min_element(asked_.begin(), asked_.end()) - asked_.begin());
        widthOf_[slot] = width;
        height_[slot] = -1;
        for (const auto& made : made_) made.heights[slot] = -1;
    }
    asked_[slot] = ++asks_;
    if (height_[slot] < 0) {
        int height = 2 * endMargin + std::max(0, static_cast<int>(made_.size()) - 1);
        for (const auto& made : made_) {
            if (made.heights[slot] < 0) made.heights[slot] = heightOf(made.row, width);
            height += made.heights[slot];
        }
        height_[slot] = height;
    }
    return slot;
}

void RowList::changed() {
    height_.fill(-1);
    place();
    // The layouts above measure the whole page again each time they are told, and the scroll area
    // walks all its widgets: told only when the list's size changed, and while rows are still being
    // made, a few times a second.
    const QSize size(sizeHint().width(), heightForWidth(width()));
    if (size == told_) return;
    if (!complete() && told_.isValid() && sinceTold_.isValid() && sinceTold_.elapsed() < tellEvery) {
        if (!telling_) {
            telling_ = true;
            QTimer::singleShot(tellEvery - static_cast<int>(sinceTold_.elapsed()), this, [this] {
                telling_ = false;
                changed();
            });
        }
        return;
    }
    told_ = size;
    sinceTold_.start();
    updateGeometry();
}

void RowList::place() {
    const int width = std::max(0, this->width() - 2 * sideMargin);
    const int slot = measured(width);
    const bool moved = placedAt_ != width;
    placedAt_ = width;
    if (moved && !complete()) expect(true);
    // A block stands over its run of rows, each row placed in it: a row that comes or goes moves
    // the blocks below it, not their rows.
    std::unordered_set<QWidget*> placed;
    QWidget* block = nullptr;
    int blockTop = 0;
    int top = endMargin;
    // The card draws the hairlines above its rows: where a row moved, was and is. (Rows and blocks
    // draw themselves again where they move; a row made out of sight costs nothing.)
    QRect drawAgain;
    const auto setGeometry = [](QWidget* widget, const QRect& place) {
        if (widget->geometry() != place) widget->setGeometry(place);
    };
    for (std::size_t at = 0; at < made_.size(); ++at) {
        Made& made = made_[at];
        if (at > 0) ++top; // the hairline
        if (QWidget* in = made.row->parentWidget(); in != block) {
            if (block != nullptr) setGeometry(block, QRect(sideMargin, blockTop, width, top - 1 - blockTop));
            block = in;
            blockTop = top;
            placed.insert(block);
        }
        const int height = made.heights[slot];
        if (made.top != top || made.row->height() != height) {
            if (made.top >= 0) drawAgain |= QRect(0, made.top - 1, this->width(), made.row->height() + 1);
            drawAgain |= QRect(0, top - 1, this->width(), height + 1);
        }
        made.top = top;
        setGeometry(made.row, QRect(0, top - blockTop, width, height));
        top += height;
    }
    if (block != nullptr) setGeometry(block, QRect(sideMargin, blockTop, width, top - blockTop));
    for (QWidget* unused : blocks_)
        if (placed.count(unused) == 0) setGeometry(unused, QRect());
    if (!drawAgain.isEmpty()) update(drawAgain);
    reveal();
}

QRect RowList::inSight() const {
    if (scrolled_ == nullptr || !isVisible()) return {};
    const QWidget* view = scrolled_->viewport();
    return QRect(mapFrom(view, QPoint()), view->size()) & rect();
}

void RowList::reveal() {
    // The blocks in sight, a screenful around them and the one with the keyboard show; a screenful
    // is more than the rows next to those in sight, so Tab finds them, and scrolls to them.
    QRect seen = inSight();
    if (seen.isEmpty()) {
        if (isVisible() || (!blocks_.empty() && !blocks_.front()->isHidden())) return;
        seen = QRect(0, 0, width(), 1000); // not shown yet: its top
    }
    const int around = std::max(seen.height(), 400);
    const QWidget* focused = window()->focusWidget();
    for (QWidget* block : blocks_) {
        const bool wanted =
            !block->children().isEmpty() &&
            (!longList() || block->geometry().intersects(seen.adjusted(0, -around, 0, around)) ||
             (focused != nullptr && block->isAncestorOf(focused)));
        if (wanted == block->isHidden()) block->setVisible(wanted);
    }
}

void RowList::showEvent(QShowEvent* event) {
    Card::showEvent(event);
    // The scroll area the list is in tells it when other rows come into sight.
    QWidget* above = parentWidget();
    while (above != nullptr && qobject_cast<QAbstractScrollArea*>(above) == nullptr)
        above = above->parentWidget();
    auto* area = qobject_cast<QAbstractScrollArea*>(above);
    if (area != scrolled_) {
        if (scrolled_ != nullptr) scrolled_->verticalScrollBar()->disconnect(this);
        scrolled_ = area;
        if (area != nullptr) {
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { reveal(); });
            connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { reveal(); });
        }
    }
    reveal();
}

void RowList::order(std::size_t from) {
    // Rows made later, or again, join the window's chain at its end: each row's stops go back after
    // the stops before them, so Tab goes down the list. The rows before `from` are in order.
    QWidget* anchor = nullptr;
    for (std::size_t at = from; at > 0 && anchor == nullptr; --at)
        if (!made_[at - 1].stops.empty()) anchor = made_[at - 1].stops.back();
    if (anchor == nullptr) anchor = start_;
    for (std::size_t at = from; at < made_.size(); ++at) {
        const Made& made = made_[at];
        if (made.stops.empty()) continue;
        // A row kept after the row it followed last time is still in its place.
        if (at > from && made.was != Made::none && made_[at - 1].was != Made::none &&
            made_[at - 1].was + 1 == made.was) {
            anchor = made.stops.back();
            continue;
        }
        bool inOrder = true;
        for (std::size_t stop = 0; anchor != nullptr && stop < made.stops.size() && inOrder; ++stop)
            inOrder = stopAfter(stop == 0 ? anchor : made.stops[stop - 1], this) == made.stops[stop];
        if (inOrder || anchor == nullptr) {
            anchor = made.stops.back();
            continue;
        }
        // The toolkit looks back from a stop it moves for the stop before it, past every widget that
        // takes no keyboard; the row's own widgets left behind by the rows moved before would make
        // that look as long as the list. The row itself ends it, as a stop for the while.
        QWidget* row = made.row;
        const Qt::FocusPolicy policy = row->focusPolicy();
        if (policy == Qt::NoFocus) row->setFocusPolicy(Qt::TabFocus);
        for (QWidget* stop : made.stops) {
            if (stopAfter(anchor, this) != stop) QWidget::setTabOrder(anchor, stop);
            anchor = stop;
        }
        row->setFocusPolicy(policy);
    }
}

int RowList::heightForWidth(int width) const {
    // The layouts above ask about other widths than the one the rows are placed at, for their hints:
    // they get the height at that one, or each would measure every row made since. Placed at another,
    // the list measures its rows there and tells them again.
    const int rows = std::max(0, width - 2 * sideMargin);
    const int height = height_[measured(placedAt_ >= 0 ? placedAt_ : rows)];
    return complete() ? height : std::max(height, expected_);
}

void RowList::expect(bool again) {
    // While rows are still to be made, the list is as tall as they are expected to make it: else each
    // turn's rows would lay the page out again, and the scroll area walk all its widgets.
    if (complete() || made_.empty()) {
        expected_ = -1;
        return;
    }
    if (!again && expected_ >= 0) return;
    const int width = placedAt_ >= 0 ? placedAt_ : std::max(0, this->width() - 2 * sideMargin);
    const int made = height_[measured(width)] - 2 * endMargin;
    const auto count = static_cast<int>(made_.size());
    expected_ = 2 * endMargin + made + static_cast<int>(waiting_.size() - next_) * (made / count + 1);
}

QSize RowList::sizeHint() const {
    int width = 0;
    for (const auto& made : made_) width = std::max(width, made.width);
    return {width + 2 * sideMargin, heightForWidth(this->width())};
}

QSize RowList::minimumSizeHint() const {
    int width = 0;
    for (const auto& made : made_) width = std::max(width, made.minimumWidth);
    return {width + 2 * sideMargin, 2 * endMargin};
}

bool RowList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::LayoutRequest) return false;
    // A block asks for its rows, which the list lays out.
    if (std::find(blocks_.begin(), blocks_.end(), watched) != blocks_.end())
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    else
        resized_.insert(watched);
    return false;
}

bool RowList::event(QEvent* event) {
    // Sent for each row shown too: only a row whose content asked to be laid out again, or one
    // without a layout to ask, is measured again; a turn's worth at a time (switching thousands of
    // rows off asks for each).
    if (event->type() == QEvent::LayoutRequest) {
        const int slot = measured(std::max(0, width() - 2 * sideMargin));
        QElapsedTimer clock;
        clock.start();
        bool any = false;
        bool deferred = false;
        for (Made& made : made_) {
            if (made.row->layout() != nullptr) {
                if (resized_.count(made.row) == 0) continue;
                if (clock.elapsed() >= turnMilliseconds) {
                    deferred = true;
                    continue;
                }
                resized_.erase(made.row);
            }
            const int width = made.row->sizeHint().width();
            const int minimumWidth = std::max(made.row->minimumSizeHint().width(), made.row->minimumWidth());
            if (heightOf(made.row, widthOf_[slot]) == made.heights[slot] && width == made.width &&
                minimumWidth == made.minimumWidth)
                continue;
            made.heights.fill(-1);
            made.width = width;
            made.minimumWidth = minimumWidth;
            any = true;
        }
        if (deferred)
            QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        else
            resized_.clear(); // rows no longer in the list
        if (any) changed();
        return true;
    }
    return Card::event(event);
}

void RowList::resizeEvent(QResizeEvent* event) {
    Card::resizeEvent(event);
    place();
}

void RowList::paintEvent(QPaintEvent* event) {
    Card::paintEvent(event);
    // The hairlines above the rows in the part to draw.
    const QRect area = event->rect();
    const auto from = std::lower_bound(made_.begin(), made_.end(), area.top(), [](const Made& made, int top) {
        return made.top + made.row->height() < top;
    });
    QPainter painter(this);
    const QColor line = style::separator();
    for (auto at = std::max(from, made_.begin() + (made_.empty() ? 0 : 1)); at < made_.end(); ++at) {
        if (at->top - 1 > area.bottom()) break;
        painter.fillRect(QRect(sideMargin, at->top - 1, width() - 2 * sideMargin, 1), line);
    }
}

void RowList::dispose(std::vector<QWidget*> widgets) {
    if (widgets.empty()) return;
    for (QWidget* widget : widgets) widget->removeEventFilter(this);
    QWidget* retired = putAway(this, widgets);
    // A few go now; many would keep the event loop from turning.
    if (widgets.size() <= rowsAtOnce) {
        retired->deleteLater();
        return;
    }
    widgets.push_back(retired);
    new Disposal(widgets);
}

bool RowList::dropSome(const QElapsedTimer& clock) {
    // The rows are deleted with their blocks; nothing is made again.
    made_.clear();
    spare_.clear();
    waiting_.clear();
    next_ = 0;
    while (!blocks_.empty() && clock.elapsed() < turnMilliseconds) {
        delete blocks_.back();
        blocks_.pop_back();
    }
    return blocks_.empty();
}

} // namespace hushmark::window
