// A drawn picture of System Settings at "General › Device Management" that shows where to approve
// the program's profile, or where to remove it.
#pragma once

#include <QWidget>

class QSequentialAnimationGroup;

namespace hushmark::window {

class SettingsGuide : public QWidget {
    Q_OBJECT

public:
    explicit SettingsGuide(bool remove, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    bool remove() const { return remove_; }
    /// Whether the highlight pulses: started when first shown, unless Reduce Motion is on.
    bool pulsing() const { return animation_ != nullptr; }
    /// The phase of the pulse, 0 (outline 1.5 points, no ring) to 1 (outline 3 points, ring 4 points).
    double phase() const { return phase_; }

    /// The system's Reduce Motion setting, as the guide reads it when shown.
    static bool reduceMotion();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool remove_;
    bool shown_ = false;
    double phase_ = 0;
    QSequentialAnimationGroup* animation_ = nullptr;
};

} // namespace hushmark::window
