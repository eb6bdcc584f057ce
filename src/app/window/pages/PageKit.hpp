// What the pages share: a scrolling page built again from the model whenever the model changes, the
// grouped form's sections and rows, confirmations, and the presets' names.
#pragma once

#include "app/model/AppModel.hpp"
#include "app/window/Controls.hpp"
#include "app/window/Focus.hpp"
#include "app/window/pages/RowList.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

namespace hushmark::window {

/// A page of the detail column. It keeps no state of the model's: whenever the model changes it is
/// built again from it (once per turn of the event loop), keeping the scroll position and the focus;
/// so it is when the appearance changes.
class ModelPage : public QScrollArea {
    Q_OBJECT

public:
    ModelPage(AppModel& model, std::string title, int maxWidth, QWidget* parent);
    ~ModelPage() override;
    AppModel& model() const { return model_; }
    /// Builds the page from the model now.
    void refresh();
    /// Leaves the page, hidden: it no longer follows the model, and goes over the next turns, its
    /// long lists a few rows a turn.
    void leave();

protected:
    /// Fills the page's column; called by `refresh`.
    virtual void build(QVBoxLayout* column) = 0;
    /// Adds the page's toolbar items, right of its title.
    virtual void toolbar(QHBoxLayout* bar);
    /// The spacing of the page's column and its padding.
    void setColumnSpacing(int spacing, int padding);

    /// Asks first, in a sheet over the window, with one action and a Cancel button; `action` runs on
    /// the action only.
    void confirm(const std::string& title, const std::string& message, const std::string& actionText,
                 bool destructive, std::function<void()> action);

private:
    void refreshLater();
    /// Lets the viewport reach under the vertical bar while the bar shows.
    void layBarOver();
    std::vector<RowList*> lists() const;
    void dropSome();

    AppModel& model_;
    std::string title_;
    int maxWidth_;
    int spacing_ = 20;
    int padding_ = 24;
    int token_ = 0;
    bool pending_ = false;
    bool left_ = false;
    /// The column the page is built in, and what the last build put there.
    QWidget* inner_ = nullptr;
    std::vector<QPointer<QWidget>> built_;
    FocusKeeper keeper_{this};
};

/// A section of a grouped form: an optional header, the rows on a card with hairlines between them,
/// an optional footer. Rows may be empty (a header and footer alone).
void addSection(QVBoxLayout* column, QWidget* header, const std::vector<QWidget*>& rows, QWidget* footer);
/// The same with a long list's rows.
void addSection(QVBoxLayout* column, QWidget* header, RowList* rows, QWidget* footer);

/// The header text of a section.
QLabel* sectionHeader(const std::string& key);
/// A switch: the label column at the leading edge, the switch at the trailing edge; the label is
/// dimmed while the switch is disabled.
QWidget* switchRow(QWidget* label, QCheckBox* toggle);
/// What the pages show of a preset.
struct PresetInfo {
    std::string symbol;
    std::string name;
    std::string description;
};
const PresetInfo& presetInfo(Preset preset);

} // namespace hushmark::window
