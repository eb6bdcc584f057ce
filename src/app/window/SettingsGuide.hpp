// A drawn picture of System Settings at "General › Device Management" that shows where to approve
// the program's profile, or where to remove it.
#pragma once

#include <QPixmap>
#include <QRectF>
#include <QRegion>
#include <QWidget>
#include <optional>

class QPainter;
class QTimeLine;

namespace hushmark::window {

class SettingsGuide : public QWidget {
    Q_OBJECT

public:
    explicit SettingsGuide(bool remove, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    bool remove() const { return remove_; }
    /// Whether the highlight pulses: started when first shown, unless Reduce Motion is on.
    bool pulsing() const { return pulse_ != nullptr; }
    /// The phase of the pulse, 0 (outline 1.5 points, no ring) to 1 (outline 3 points, ring 4 points).
    double phase() const { return phase_; }

    /// The system's Reduce Motion setting, as the guide reads it when shown.
    static bool reduceMotion();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The two places the pulse draws on: the profile row and the dialog's main button face.
    struct Places {
        QRectF row;
        QRectF mainFace;
    };
    /// Where they lie at this size, measured once.
    const Places& places() const;
    /// What a frame of the pulse paints again: the bands its two strokes can reach.
    QRegion pulsed() const;
    void paintStill(QPainter& painter) const;
    void paintPulse(QPainter& painter) const;

    bool remove_;
    bool shown_ = false;
    double phase_ = 0;
    QTimeLine* pulse_ = nullptr;
    /// The picture without the pulse, drawn once for the size and appearance.
    QPixmap still_;
    mutable std::optional<Places> places_;
};

} // namespace hushmark::window
