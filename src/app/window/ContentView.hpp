// The main window's root: the sidebar and the page beside it, the pending-changes bar under the page,
// and the window's three sheets (welcome, review, run), each shown while its model condition holds.
#pragma once

#include "app/model/AppModel.hpp"
#include "app/window/Focus.hpp"
#include "app/window/ReviewSheet.hpp"
#include "app/window/RunSheet.hpp"
#include "app/window/Sheets.hpp"

#include <QPointer>
#include <QWidget>
#include <optional>

class QSplitter;

namespace hushmark::window {

class PendingBar;
class Sidebar;

/// The page chosen in the sidebar; it follows the model's page, none showing the overview.
class DetailView : public QWidget {
    Q_OBJECT

public:
    DetailView(AppModel& model, QWidget* parent = nullptr);
    const Page& page() const { return page_; }
    QWidget* view() const { return view_; }

private:
    void show(const Page& page);

    AppModel& model_;
    Page page_;
    QWidget* view_ = nullptr;
    Observation observation_;
};

class ContentView : public QWidget {
    Q_OBJECT

public:
    explicit ContentView(AppModel& model, QWidget* parent = nullptr);

    Sidebar* sidebar() const { return sidebar_; }
    DetailView* detail() const { return detail_; }
    PendingBar* pendingBar() const { return bar_; }
    QSplitter* splitter() const { return splitter_; }
    SheetHost* sheets() const { return host_; }
    Sheet* welcomeSheet() const { return welcome_; }
    ReviewSheet* reviewSheet() const { return review_; }
    RunSheet* runSheet() const { return run_; }

    /// Return in the window: the pending bar's review, while it shows and no sheet does.
    bool pressDefault();
    /// Tab (or Shift+Tab) in the window: from the sidebar to the page to the pending bar, and round.
    bool tab(bool next);

signals:
    /// The window has drawn its first frame (or was never drawn for a moment after it showed).
    void firstFrame();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override { return tab(next); }

private:
    void presentSheets();
    /// The sheets the model asks for at launch come once the window has drawn its first frame, as
    /// the Mac slides a sheet down over a window already on screen.
    void presentAfterFirstFrame();
    /// Shows or ends one sheet by its condition; made by `make` when it opens.
    template <typename View>
    void follow(QPointer<View>& sheet, bool wanted, const std::function<View*()>& make);

    AppModel& model_;
    QSplitter* splitter_;
    Sidebar* sidebar_;
    DetailView* detail_;
    PendingBar* bar_;
    SheetHost* host_;
    QPointer<Sheet> welcome_;
    QPointer<ReviewSheet> review_;
    QPointer<RunSheet> run_;
    bool shown_ = false;
    bool waiting_ = false;
    Observation observation_;
};

} // namespace hushmark::window
