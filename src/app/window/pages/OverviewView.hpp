// The overview page: the status hero, the held-back-update notice, the tiles and presets (or the
// card that offers them) and the safety card.
#pragma once

#include "app/window/SharedViews.hpp"
#include "app/window/pages/PageKit.hpp"

#include <QPushButton>
#include <cstdint>
#include <optional>

namespace hushmark::window {

namespace DiskSize {
/// The capacity of the start-up volume, asked afresh on every read; nothing when it can't be told.
std::optional<std::int64_t> total();
} // namespace DiskSize

/// The status card at the top of the overview.
namespace StatusHero {
/// The hero's one-sentence state line.
std::string subtitle(const AppModel& model);
/// The hero card, as the model is now.
QWidget* make(AppModel& model);
} // namespace StatusHero

/// One summary tile: a card that is a button.
class StatTile : public QPushButton {
    Q_OBJECT

public:
    StatTile(const std::string& title, const std::string& value, const std::string& link,
             std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QLabel* title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
};

/// The tiles side by side, sharing the width; a title that takes two lines in a narrow window gives
/// the others its height, so their values and links stay in line.
class TileRow : public QWidget {
    Q_OBJECT

public:
    TileRow(const std::vector<StatTile*>& tiles, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<StatTile*> tiles_;
};

class OverviewView : public ModelPage {
    Q_OBJECT

public:
    OverviewView(AppModel& model, QWidget* parent);

protected:
    void build(QVBoxLayout* column) override;

private:
    QWidget* updateNotice(const std::string& name);
    QWidget* moreTools();
    void tools(QVBoxLayout* column);
};

} // namespace hushmark::window
