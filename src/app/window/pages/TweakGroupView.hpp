// The page of one tweak group: a switch per tweak that records the pending choice, and a menu that
// selects all, the recommended or none of them.
#pragma once

#include "app/window/pages/PageKit.hpp"

namespace hushmark::window {

class TweakGroupView : public ModelPage {
    Q_OBJECT

public:
    TweakGroupView(AppModel& model, TweakGroup group, QWidget* parent);
    /// The group's rows of the tweak table, in its order.
    std::vector<Tweak> tweaks() const;

    // The select menu's commands.
    void selectAll();
    void selectRecommended();
    void deselectAll();

protected:
    void build(QVBoxLayout* column) override;
    void toolbar(QHBoxLayout* bar) override;

private:
    QWidget* row(const Tweak& tweak);

    TweakGroup group_;
};

} // namespace hushmark::window
