// The list of pages beside the main window's page, with its section titles and badges, and the two
// buttons under it.
#pragma once

#include "app/model/AppModel.hpp"
#include "app/window/Controls.hpp"

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace hushmark::window {

class Sidebar : public QWidget {
    Q_OBJECT

public:
    /// Item data: a row's page index in `rows()`, its badge text, and whether it is a section title.
    static constexpr int badgeRole = Qt::UserRole + 1;
    static constexpr int sectionRole = Qt::UserRole + 2;
    static constexpr int symbolRole = Qt::UserRole + 3;

    explicit Sidebar(AppModel& model, QWidget* parent = nullptr);

    /// One line of the list: a section title, or a page with its optional badge.
    struct Row {
        std::optional<std::string> section;
        Page page;
        std::optional<std::string> badge;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> rows() const;
    /// "%lld of %lld" for a group with at least one wanted tweak; nothing otherwise.
    std::optional<std::string> count(TweakGroup group) const;

    QListWidget* list() const { return list_; }
    QPushButton* moreTools() const { return moreTools_; }
    QPushButton* howItWorks() const { return howItWorks_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void restyle();
    void select();
    QListWidgetItem* row(const Page& page, const std::optional<std::string>& badge);

    AppModel& model_;
    QListWidget* list_;
    QPushButton* moreTools_;
    QPushButton* howItWorks_;
    std::vector<Row> shown_;
    bool selecting_ = false;
    Observation observation_;
};

} // namespace hushmark::window
