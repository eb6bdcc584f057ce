// The Undo page: what the program changed on this Mac and still remembers, and undoing all of it.
#pragma once

#include "app/window/pages/PageKit.hpp"

namespace hushmark::window {

class ChangesView : public ModelPage {
    Q_OBJECT

public:
    ChangesView(AppModel& model, QWidget* parent);
    /// The title of a journal entry's owner: a tweak's title, a listed background item, else the id.
    std::string title(const std::string& owner) const;
    /// The journal's entries, newest first.
    static std::vector<std::pair<std::string, Engine::Journal::Entry>>
    newestFirst(const Engine::Journal& journal);

protected:
    void build(QVBoxLayout* column) override;

private:
    RowList* changes_;
};

} // namespace hushmark::window
