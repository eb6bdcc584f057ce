// The sheet that lists, before anything on the Mac changes, exactly what Apply will do, and starts
// the run. Its plan is computed once per opening, off the main thread, from the model's choices.
#pragma once

#include "app/model/AppModel.hpp"
#include "app/window/Sheets.hpp"

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace hushmark::window {

class ReviewSheet : public Sheet {
    Q_OBJECT

public:
    ReviewSheet(AppModel& model, QWidget* parent);

    /// The changes announced: the tweaks to apply and to revert, and one for a pending Apple
    /// Intelligence change; 0 while the plan is computed.
    int changeCount() const;
    const std::optional<Plan>& plan() const { return plan_; }

    QLabel* title() const { return title_; }
    QWidget* chips() const { return chips_; }
    QWidget* list() const { return list_; }
    QCheckBox* showCommands() const { return showCommands_; }
    QPushButton* cancel() const { return cancel_; }
    QPushButton* applyButton() const { return apply_; }

    static QWidget* chip(const QString& text, QColor color, QWidget* parent);
    static QWidget* step(int number, const std::string& key, QWidget* parent);

private:
    struct Shown {
        bool aiPending;
        bool aiOff;
        size_t kept;
        std::optional<std::int64_t> modelBytes;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const;
    void setPlan(Plan plan);
    void render();
    void fillList();
    std::optional<std::int64_t> modelBytes() const;

    AppModel& model_;
    std::optional<Plan> plan_;
    std::optional<Shown> rendered_;
    QLabel* title_;
    QWidget* chips_;
    QStackedWidget* content_;
    QWidget* list_;
    QCheckBox* showCommands_;
    QPushButton* cancel_;
    QPushButton* apply_;
    Observation observation_;
};

} // namespace hushmark::window
