// The Storage page: disk space to get back, ticked by group, moved to the Trash or deleted after a
// confirmation, with a report of what happened.
#pragma once

#include "app/window/pages/PageKit.hpp"

namespace hushmark::window {

class StorageView : public ModelPage {
    Q_OBJECT

public:
    StorageView(AppModel& model, QWidget* parent);
    /// The titles (untranslated) of the chosen groups that are deleted outright, in list order.
    std::vector<std::string> permanentChosen() const;

protected:
    void build(QVBoxLayout* column) override;

private:
    void beforeScan(QVBoxLayout* column);
    QWidget* row(const StorageItem& item);
    void action(QVBoxLayout* column);
    void askToClean();
};

} // namespace hushmark::window
