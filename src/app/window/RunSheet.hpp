// The sheet shown while the model's run is present: progress while the job works, the profile
// approval view while it waits for the user, and the finished view with its summary. Only the
// finished view's buttons close it.
#pragma once

#include "app/model/AppModel.hpp"
#include "app/window/Sheets.hpp"

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace hushmark::window {

/// The run's summary: whether it all worked, the space freed, the problems and the two ways out.
class FinishedView : public QWidget {
    Q_OBJECT

public:
    FinishedView(AppModel& model, std::vector<std::string> problems, std::optional<std::int64_t> freed,
                 QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    /// The freed sentence, or nothing.
    QLabel* freedText() const { return freedText_; }
    /// The problem lines as shown, or nothing when there are none.
    std::vector<QLabel*> problemLines() const { return problemLines_; }
    QWidget* problemBox() const { return problemBox_; }
    /// The scroll area of the problem lines, or nothing. It is a stop of the keyboard only while the
    /// lines are taller than their box.
    QScrollArea* problemList() const { return problemList_; }
    QWidget* sponsor() const { return sponsor_; }
    QPushButton* seeWhatChanged() const { return seeWhatChanged_; }
    QPushButton* done() const { return done_; }
    /// The row of the two buttons, which stays in view under the rest.
    QWidget* footer() const { return footer_; }

private:
    QLabel* title_ = nullptr;
    QLabel* freedText_ = nullptr;
    std::vector<QLabel*> problemLines_;
    QWidget* problemBox_ = nullptr;
    QScrollArea* problemList_ = nullptr;
    QWidget* sponsor_ = nullptr;
    QPushButton* seeWhatChanged_ = nullptr;
    QPushButton* done_ = nullptr;
    QWidget* footer_ = nullptr;
};

class RunSheet : public Sheet {
    Q_OBJECT

public:
    RunSheet(AppModel& model, QWidget* parent);
    /// The view of the run state now shown.
    QWidget* view() const { return view_; }

private:
    void follow();
    QWidget* working(const std::string& text);
    void show(QWidget* view, QWidget* footer, QPushButton* defaultButton);

    AppModel& model_;
    std::optional<RunState> shown_;
    QWidget* view_ = nullptr;
    Observation observation_;
};

} // namespace hushmark::window
