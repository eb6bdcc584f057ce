// The strip under the page that counts the changes chosen but not applied, and offers to discard
// them or to review and apply them. It shows only while there is at least one.
#pragma once

#include "app/model/AppModel.hpp"
#include "app/window/Controls.hpp"

#include <QFrame>

class QLabel;
class QPushButton;

namespace hushmark::window {

class PendingBar : public QFrame {
    Q_OBJECT

public:
    explicit PendingBar(AppModel& model, QWidget* parent = nullptr);

    /// The pending tweaks, and one more when the Apple Intelligence choice is pending.
    static int count(const AppModel& model);

    QLabel* title() const { return title_; }
    QPushButton* discard() const { return discard_; }
    QPushButton* review() const { return review_; }

private:
    void refresh();
    void restyle();

    AppModel& model_;
    QLabel* dot_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* title_;
    QPushButton* discard_;
    QPushButton* review_;
    Observation observation_;
};

} // namespace hushmark::window
