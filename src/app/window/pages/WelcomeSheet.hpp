// The first-run guide: what the program does, how a change goes from choice to approval, and where the
// user wants to start.
#pragma once

#include "app/model/AppModel.hpp"
#include "app/window/Focus.hpp"
#include "app/window/Sheets.hpp"

#include <array>
#include <functional>

namespace hushmark::window {

class WelcomeSheet : public Sheet {
    Q_OBJECT

public:
    enum class Start { appleIntelligence, recommended, own };
    static constexpr std::array<Start, 3> allStarts{Start::appleIntelligence, Start::recommended, Start::own};

    WelcomeSheet(AppModel& model, QWidget* parent);
    ~WelcomeSheet() override;

    std::string title(Start start) const;
    std::string summary(Start start) const;
    std::string detail(Start start) const;
    Start start() const { return start_; }
    void select(Start start);
    /// Closes the sheet and applies the start; with none it only closes.
    void finish(std::optional<Start> start);

protected:
    /// The cancel key: Skip on the first page, nothing elsewhere.
    void cancelKey() override;

private:
    void refresh();
    void rebuild();
    /// A page change eases in.
    static void fadeIn(QWidget* content);
    QWidget* intro();
    QWidget* howItWorks();
    QWidget* chooseStart();
    QWidget* footer();
    QWidget* stepCard(int number, const std::string& title, const std::string& detail, bool highlight);
    QWidget* startRow(Start start);
    /// The arrow keys on a start's row: the start before (-1) or after (1) is chosen.
    void moveChoice(Start from, int by);

    AppModel& model_;
    int token_ = 0;
    Start start_ = Start::appleIntelligence;
    bool pending_ = false;
    // What the sheet last showed; it is built again only when one of these changes.
    int shownPage_ = -1;
    Start shownStart_ = Start::appleIntelligence;
    std::int64_t shownTotal_ = -1;
    bool wasShowing_ = false;
    FocusKeeper keeper_{this};
};

} // namespace hushmark::window
