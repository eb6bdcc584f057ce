#include "app/window/Sidebar.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Style.hpp"

#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace hushmark::window {

namespace {

// Section titles small and secondary; page rows with their badge at the trailing edge.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.data(Sidebar::sectionRole).toBool()) {
            painter->save();
            painter->setFont(bold(style::caption()));
            painter->setPen(style::secondary());
            painter->drawText(option.rect.adjusted(10, 0, -6, -3), Qt::AlignLeft | Qt::AlignBottom,
                              index.data(Qt::DisplayRole).toString());
            painter->restore();
            return;
        }
        const QString badge = index.data(Sidebar::badgeRole).toString();
        QStyleOptionViewItem rowOption(option);
        if (!badge.isEmpty()) rowOption.rect.setRight(option.rect.right() - badgeWidth(badge) - 8);
        QStyledItemDelegate::paint(painter, rowOption, index);
        if (badge.isEmpty()) return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QFont font = bold(style::caption());
        const QFontMetrics metrics(font);
        const int width = badgeWidth(badge), height = metrics.height() + 2;
        const QRectF capsule(option.rect.right() - width - 6, option.rect.center().y() - height / 2.0 + 1,
                             width, height);
        QPainterPath shape;
        shape.addRoundedRect(capsule, height / 2.0, height / 2.0);
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillPath(shape,
                          selected ? QColor(255, 255, 255, 60) : style::faded(style::secondary(), 0.18));
        painter->setFont(font);
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : style::secondary());
        painter->drawText(capsule, Qt::AlignCenter, badge);
        painter->restore();
    }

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
    static int badgeWidth(const QString& badge) {
        return QFontMetrics(bold(style::caption())).horizontalAdvance(badge) + 14;
    }
};

QPushButton* footerButton(const std::string& symbol, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setIcon(style::symbol(symbol, style::secondary()));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 2px 0; }"));
    setTextColor(button, style::secondary());
    return button;
}

} // namespace

Sidebar::Sidebar(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), list_(new QListWidget(this)),
      moreTools_(footerButton("square.grid.2x2", this)),
      howItWorks_(footerButton("questionmark.circle", this)), observation_(model, [this] { refresh(); }) {
    setMinimumWidth(210);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setItemDelegate(new RowDelegate(list_));
    list_->setIconSize(QSize(16, 16));
    list_->setAutoFillBackground(false);
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, style::windowBackground());
    list_->setPalette(palette);
    layout->addWidget(list_, 1);

    auto* footer = new QWidget(this);
    auto* buttons = new QVBoxLayout(footer);
    buttons->setContentsMargins(18, 12, 18, 12);
    buttons->setSpacing(10);
    buttons->addWidget(moreTools_);
    buttons->addWidget(howItWorks_);
    layout->addWidget(footer);

    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        if (selecting_) return;
        const auto selected = list_->selectedItems();
        if (selected.isEmpty()) return model_.setPage(std::nullopt);
        const int at = selected.front()->data(Qt::UserRole).toInt();
        if (at >= 0 && at < static_cast<int>(shown_.size())) model_.setPage(shown_[at].page);
    });
    connect(moreTools_, &QPushButton::clicked, this,
            [this] { model_.setMoreTools(!model_.showMoreTools()); });
    connect(howItWorks_, &QPushButton::clicked, this, [this] { model_.openWelcome(); });
    refresh();
}

std::optional<std::string> Sidebar::count(TweakGroup group) const {
    const auto [on, total] = model_.switchedOn(group);
    if (on < 1) return std::nullopt;
    return localizedFormat("%lld of %lld", {std::to_string(on), std::to_string(total)});
}

std::vector<Sidebar::Row> Sidebar::rows() const {
    const std::optional<std::string> aiBadge =
        model_.aiPending() ? std::optional<std::string>("1") : std::nullopt;
    std::vector<Row> rows;
    const auto add = [&rows](const Page& page, std::optional<std::string> badge = std::nullopt) {
        rows.push_back({std::nullopt, page, std::move(badge)});
    };
    const auto section = [&rows](const char* title) {
        rows.push_back({title, Page::overview(), std::nullopt});
    };
    const auto group = [&](TweakGroup g) { add(Page::of(g), count(g)); };
    add(Page::overview());
    if (!model_.showMoreTools()) {
        add(Page::intelligence(), aiBadge);
        add(Page::changes());
        return rows;
    }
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

QListWidgetItem* Sidebar::row(const Page& page, const std::optional<std::string>& badge) {
    // White on the selection's accent colour.
    QIcon icon = style::symbol(page.symbol(), style::accent());
    icon.addPixmap(style::symbol(page.symbol(), Qt::white).pixmap(16, 16), QIcon::Selected);
    auto* item = new QListWidgetItem(icon, style::text(page.title()));
    if (badge) item->setData(badgeRole, QString::fromStdString(*badge));
    return item;
}

void Sidebar::refresh() {
    moreTools_->setText(model_.showMoreTools() ? localized("Hide More Tools") : localized("Show More Tools"));
    howItWorks_->setText(localized("How Hushmark Works"));
    auto rows = this->rows();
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
                item->setFlags(Qt::NoItemFlags);
            } else {
                item = row(entry.page, entry.badge);
            }
            item->setData(Qt::UserRole, static_cast<int>(at));
            list_->addItem(item);
        }
        selecting_ = false;
    }
    select();
}

void Sidebar::select() {
    const auto& page = model_.page();
    QListWidgetItem* wanted = nullptr;
    for (int at = 0; page && at < list_->count(); ++at) {
        const Row& entry = shown_[at];
        if (!entry.section && entry.page == *page) wanted = list_->item(at);
    }
    const auto selected = list_->selectedItems();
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
