// A drawn picture of System Settings at "General › Device Management" that shows where to approve
// the program's profile, or where to remove it.
#pragma once

#include <QWidget>

namespace hushmark::window {

class SettingsGuide : public QWidget {
    Q_OBJECT

public:
    explicit SettingsGuide(bool remove, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool remove_;
};

} // namespace hushmark::window
