/*
 * Turns the model's state into a list of pages with optional headings and badges, over two footer
 * buttons, and turns clicks back into changes of the model. On the way out, refresh() builds the
 * wanted rows, refills the list if they differ from shown_, then has select() mark the model's
 * page. On the way back, a selected item's stored index leads through shown_ to the page given to
 * setPage(). The selecting_ flag is up while the code itself alters the list, so its own changes
 * aren't taken for the user's. A delegate draws each row from the roles stored on its item.
 */
#include "app/window/Sidebar.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Style.hpp"

#include <QEvent>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace hushmark::window {

namespace {

// Section titles small and secondary; page rows with their symbol, title and badge on one rounded
// highlight when selected: the accent colour while the list has the keyboard's focus, grey otherwise.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Lays a page row out from both ends: symbol from the left, badge from the right, and the
    // title in what is left between them. In a 210 by 28 rectangle the highlight spans x 8 to 202,
    // the symbol 16 to 32, and the title starts at 40; without a badge it may run to 196.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Section rows have no symbol, badge or highlight, so they are done here; this early
        // return needs its own restore() to balance the save() above.
        if (index.data(Sidebar::sectionRole).toBool()) {
            painter->setFont(bold(style::caption()));
            painter->setPen(style::secondary());
            painter->drawText(option.rect.adjusted(18, 0, -6, -3), Qt::AlignLeft | Qt::AlignBottom,
                              index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        // The focus is read from the view at paint time, so a focus change shows only once the
        // rows are repainted; the sidebar's event filter asks for that.
        const bool emphasized = selected && option.widget != nullptr && option.widget->hasFocus();
        const QRectF row = QRectF(option.rect).adjusted(8, 1, -8, -1);
        if (selected) {
            painter->fillPath(style::rounded(row, 6),
                              emphasized ? style::accent() : style::faded(style::primary(), 0.12));
        }
        const QColor text = emphasized ? QColor(Qt::white) : style::primary();
        const std::string symbol = index.data(Sidebar::symbolRole).toString().toStdString();
        const int iconSize = 16;
        const QRectF icon(row.left() + 8, row.center().y() - iconSize / 2.0, iconSize, iconSize);
        painter->drawPixmap(icon.topLeft(),
                            style::symbol(symbol, emphasized ? QColor(Qt::white) : style::accent(), iconSize)
                                .pixmap(iconSize, iconSize));
        // The right limit for the title. A badge moves it left: with text 40 wide the capsule is
        // 54 wide, from 142 to 196 in a 210 wide row, and the title then ends at 136.
        double right = row.right() - 6;
        const QString badge = index.data(Sidebar::badgeRole).toString();
        if (!badge.isEmpty()) {
            const QFont font = bold(style::caption());
            const QFontMetrics metrics(font);
            const double width = metrics.horizontalAdvance(badge) + 14, height = metrics.height() + 2;
            const QRectF capsule(right - width, row.center().y() - height / 2, width, height);
            painter->fillPath(style::rounded(capsule, height / 2),
                              emphasized ? QColor(255, 255, 255, 64) : style::quaternaryFill());
            painter->setFont(font);
            painter->setPen(emphasized ? QColor(Qt::white) : style::secondary());
            painter->drawText(capsule, Qt::AlignCenter, badge);
            right = capsule.left() - 6;
        }
        painter->setFont(option.font);
        painter->setPen(text);
        const QRectF title(icon.right() + 8, row.top(), right - icon.right() - 8, row.height());
        // Elided to the width just worked out, so a long title ends in dots instead of running
        // under the badge.
        painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideRight, static_cast<int>(title.width())));
        painter->restore();
    }

    // Headings get a fixed 26; page rows take the style's height but at least 28, which leaves the
    // 16 high symbol room inside the highlight.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(index.data(Sidebar::sectionRole).toBool() ? 26 : std::max(size.height(), 28));
        return size;
    }

private:
    static QFont bold(QFont font) {
        font.setWeight(QFont::DemiBold);
        return font;
    }
};

// A plain button under the list: its symbol and title at the leading edge, in the secondary colour.
class FooterButton : public QPushButton {
public:
    FooterButton(std::string symbol, QWidget* parent) : QPushButton(parent), symbol_(std::move(symbol)) {
        setFlat(true);
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The 24 covers the 22 that paintEvent() puts before the text (15 of symbol, 7 of gap) and 2
    // to spare. The focus margin on every side is room for the ring, which is drawn slightly
    // outside the text area.
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 24 + 2 * style::focusMargin,
                std::max(fontMetrics().height(), 16) + 2 * style::focusMargin};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRect area =
            rect().adjusted(style::focusMargin, style::focusMargin, -style::focusMargin, -style::focusMargin);
        const QColor color = isDown() ? style::primary() : style::secondary();
        painter.drawPixmap(area.left(), area.center().y() - 7,
                           style::symbol(symbol_, color, 15).pixmap(15, 15));
        painter.setPen(color);
        painter.drawText(area.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        if (style::showsFocus(this)) {
            style::drawFocusRing(painter, style::rounded(QRectF(area).adjusted(-2, -1, 2, 1), 4));
        }
    }

private:
    std::string symbol_;
};

} // namespace

Sidebar::Sidebar(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), list_(new QListWidget(this)),
      moreTools_(new FooterButton("square.grid.2x2", this)),
      howItWorks_(new FooterButton("questionmark.circle", this)), observation_(model, [this] { refresh(); }) {
    setMinimumWidth(210);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setItemDelegate(new RowDelegate(list_));
    // Neither the list nor its viewport fills itself, so the sidebar's own background shows behind
    // the rows.
    list_->setAutoFillBackground(false);
    list_->viewport()->setAutoFillBackground(false);
    // The highlight changes with the list's focus.
    list_->installEventFilter(this);
    layout->addWidget(list_, 1);

    auto* footer = new QWidget(this);
    auto* buttons = new QVBoxLayout(footer);
    // The buttons draw inside their focus margin, so it is taken off here: what is visible starts
    // 18 from the left and 12 from the top, and the two buttons' drawn areas lie 10 apart.
    buttons->setContentsMargins(18 - style::focusMargin, 12 - style::focusMargin, 18, 12);
    buttons->setSpacing(10 - 2 * style::focusMargin);
    buttons->addWidget(moreTools_);
    buttons->addWidget(howItWorks_);
    layout->addWidget(footer);

    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        // Without this, the clear() in refresh() could reach the model as a choice of no page.
        if (selecting_) return;
        const auto selected = list_->selectedItems();
        if (selected.isEmpty()) return model_.setPage(std::nullopt);
        const int at = selected.front()->data(Qt::UserRole).toInt();
        // The stored index is checked against shown_ before it is used to look up the page.
        if (at >= 0 && at < static_cast<int>(shown_.size())) model_.setPage(shown_[at].page);
    });
    // Both buttons change only the model; the label and the rows are rewritten by refresh(), the
    // callback given to observation_.
    connect(moreTools_, &QPushButton::clicked, this,
            [this] { model_.setMoreTools(!model_.showMoreTools()); });
    connect(howItWorks_, &QPushButton::clicked, this, [this] { model_.openWelcome(); });
    restyle();
    style::onAppearanceChange(this, [this] { restyle(); });
    refresh();
}

// Repaints the rows when the list gains or loses the keyboard, then lets the event go on to the
// list.
bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        list_->viewport()->update();
    return QWidget::eventFilter(watched, event);
}

void Sidebar::restyle() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, style::sidebarBackground());
    palette.setColor(QPalette::Base, style::sidebarBackground());
    setPalette(palette);
    list_->viewport()->update();
}

// The badge for a group, such as "3 of 12" in English; nothing when none is switched on, so the
// row shows no badge at all.
std::optional<std::string> Sidebar::count(TweakGroup group) const {
    const auto [on, total] = model_.switchedOn(group);
    if (on < 1) return std::nullopt;
    return localizedFormat("%lld of %lld", {std::to_string(on), std::to_string(total)});
}

std::vector<Sidebar::Row> Sidebar::rows() const {
    const bool more = model_.showMoreTools();
    // A fixed "1" that marks something pending, not a count.
    const std::optional<std::string> aiBadge =
        model_.aiPending() ? std::optional<std::string>("1") : std::nullopt;
    std::vector<Row> rows;
    // With the tools hidden, their pages and the section titles go; the rest keep their order.
    const auto add = [&](const Page& page, std::optional<std::string> badge = std::nullopt) {
        if (more || !page.moreTool()) rows.push_back({std::nullopt, page, std::move(badge)});
    };
    const auto section = [&](const char* title) {
        // A heading needs some page to fill its Row, so it carries the overview; code that looks
        // at entry.page must test entry.section first.
        if (more) rows.push_back({title, Page::overview(), std::nullopt});
    };
    const auto group = [&](TweakGroup g) { add(Page::of(g), count(g)); };
    add(Page::overview());
    section("Turn Off");
    add(Page::intelligence(), aiBadge);
    for (auto g : {TweakGroup::privacy, TweakGroup::annoyances, TweakGroup::apps}) group(g);
    add(Page::backgroundItems());
    section("Customize");
    for (auto g : {TweakGroup::finder, TweakGroup::windows, TweakGroup::typing}) group(g);
    section("Clean Up");
    add(Page::storagePage());
    add(Page::changes());
    return rows;
}

// Without a badge the role stays unset, which the delegate reads as an empty string and draws no
// capsule.
QListWidgetItem* Sidebar::row(const Page& page, const std::optional<std::string>& badge) {
    auto* item = new QListWidgetItem(localized(page.title()));
    item->setData(symbolRole, QString::fromStdString(page.symbol()));
    item->setData(Qt::AccessibleTextRole, localized(page.title()));
    if (badge) item->setData(badgeRole, QString::fromStdString(*badge));
    return item;
}

void Sidebar::refresh() {
    moreTools_->setText(model_.showMoreTools() ? localized("Hide More Tools") : localized("Show More Tools"));
    howItWorks_->setText(localized("How Hushmark Works"));
    auto rows = this->rows();
    // The comparison takes in badges too, so a changed count refills the list, while a change that
    // touches no row leaves the items and the scroll position alone.
    if (rows != shown_) {
        selecting_ = true;
        list_->clear();
        shown_ = std::move(rows);
        for (size_t at = 0; at < shown_.size(); ++at) {
            const Row& entry = shown_[at];
            QListWidgetItem* item = nullptr;
            if (entry.section) {
                item = new QListWidgetItem(localized(*entry.section));
                item->setData(sectionRole, true);
                // No flags: a heading can't be selected or reached with the keyboard, so the
                // selection handler isn't given one.
                item->setFlags(Qt::NoItemFlags);
            } else {
                item = row(entry.page, entry.badge);
            }
            // Item and entry share the same index; the selection handler and select() both rely on
            // that.
            item->setData(Qt::UserRole, static_cast<int>(at));
            list_->addItem(item);
        }
        selecting_ = false;
    }
    // Needed even when the rows are unchanged, as the model's page may have moved; after a refill
    // it restores the selection that clear() dropped.
    select();
}

void Sidebar::select() {
    const auto& page = model_.page();
    QListWidgetItem* wanted = nullptr;
    // With no page set the loop doesn't run and wanted stays null, which clears the selection
    // below. The same happens when the page's row is hidden.
    for (int at = 0; page && at < list_->count(); ++at) {
        const Row& entry = shown_[at];
        // The loop keeps the last match, so without the section test the overview page would end
        // up selecting a heading.
        if (!entry.section && entry.page == *page) wanted = list_->item(at);
    }
    const auto selected = list_->selectedItems();
    // Already as wanted: leaving here keeps repeated refreshes from clearing and setting the same
    // selection.
    if (wanted != nullptr && selected.size() == 1 && selected.front() == wanted) return;
    if (wanted == nullptr && selected.isEmpty()) return;
    selecting_ = true;
    list_->clearSelection();
    if (wanted != nullptr) {
        wanted->setSelected(true);
        list_->setCurrentItem(wanted);
    }
    selecting_ = false;
}

} // namespace hushmark::window
