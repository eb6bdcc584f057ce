// The Background Items page: other apps' launchd agents and daemons, switched off and on at once, and
// leftovers moved to the Trash after a confirmation.
#pragma once

#include "app/window/pages/PageKit.hpp"

namespace hushmark::window {

class BackgroundView : public ModelPage {
    Q_OBJECT

public:
    BackgroundView(AppModel& model, QWidget* parent);

protected:
    void build(QVBoxLayout* column) override;
    void toolbar(QHBoxLayout* bar) override;

private:
    QWidget* row(const BackgroundItem& item, bool leftover, bool trashColumn);
    void askToTrash(const BackgroundItem& item);

    RowList* list_;
};

} // namespace hushmark::window
