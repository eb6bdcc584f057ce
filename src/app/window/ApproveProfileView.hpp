// What the run sheet shows while a run waits for the user in System Settings: to install the
// program's new profile, or to remove the installed one.
#pragma once

#include "app/model/AppModel.hpp"

#include <QWidget>

class QPushButton;

namespace hushmark::window {

class Disclosure;

class ApproveProfileView : public QWidget {
    Q_OBJECT

public:
    ApproveProfileView(AppModel& model, bool remove, QWidget* parent = nullptr);

    bool remove() const { return remove_; }
    /// "What's in this profile?": only when installing.
    Disclosure* contents() const { return contents_; }
    Disclosure* trouble() const { return trouble_; }
    QPushButton* cancel() const { return cancel_; }
    QPushButton* showSettings() const { return showSettings_; }
    /// "Show the Profile File": only when installing.
    QPushButton* showFile() const { return showFile_; }
    /// The row of Cancel and "Show System Settings", which stays in view under the rest.
    QWidget* footer() const { return footer_; }

    /// Opens the groups that the view before it had open: the same wait, drawn again.
    void keepOpen(const ApproveProfileView& before);

    static QWidget* stepRow(int number, const std::string& title, const std::optional<std::string>& detail,
                            bool active, bool done, QWidget* parent);

private:
    bool remove_;
    Disclosure* contents_ = nullptr;
    Disclosure* trouble_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* showSettings_ = nullptr;
    QPushButton* showFile_ = nullptr;
    QWidget* footer_ = nullptr;
};

} // namespace hushmark::window
