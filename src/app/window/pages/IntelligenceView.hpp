// The Apple Intelligence page: the pending choice to turn it off, the features kept on, and the models
// on disk.
#pragma once

#include "app/window/pages/PageKit.hpp"

namespace hushmark::window {

class IntelligenceView : public ModelPage {
    Q_OBJECT

public:
    IntelligenceView(AppModel& model, QWidget* parent);
    /// The short state after a feature's title ("· On", ...); empty once the sizes are in and it is unknown.
    std::string stateText(const std::string& feature) const;

protected:
    void build(QVBoxLayout* column) override;

private:
    void models(QVBoxLayout* column);
};

} // namespace hushmark::window
