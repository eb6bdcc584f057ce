#include "app/window/ContentView.hpp"

#include "app/window/PendingBar.hpp"
#include "app/window/ReviewSheet.hpp"
#include "app/window/RunSheet.hpp"
#include "app/window/Sidebar.hpp"
#include "app/window/pages/Pages.hpp"

#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace hushmark::window {

DetailView::DetailView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), page_(model.page().value_or(Page::overview())),
      observation_(model, [this] { show(model_.page().value_or(Page::overview())); }) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = makePage(page_, model_, this);
    layout->addWidget(view_);
}

void DetailView::show(const Page& page) {
    if (page == page_) return;
    page_ = page;
    // Later, not now: the old page may be among the observers the model is calling.
    view_->hide();
    view_->deleteLater();
    view_ = makePage(page_, model_, this);
    layout()->addWidget(view_);
}

ContentView::ContentView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), splitter_(new QSplitter(Qt::Horizontal, this)),
      sidebar_(new Sidebar(model, splitter_)), detail_(nullptr), bar_(nullptr),
      observation_(model, [this] { presentSheets(); }) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    auto* column = new QWidget(splitter_);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    detail_ = new DetailView(model, column);
    bar_ = new PendingBar(model, column);
    columnLayout->addWidget(detail_, 1);
    columnLayout->addWidget(bar_);

    splitter_->addWidget(sidebar_);
    splitter_->addWidget(column);
    splitter_->setCollapsible(0, false);
    splitter_->setCollapsible(1, false);
    splitter_->setStretchFactor(1, 1);
    splitter_->setHandleWidth(1);
    splitter_->setSizes({230, 770});
}

void ContentView::showEvent(QShowEvent*) {
    if (shown_) return;
    shown_ = true;
    presentSheets();
}

void ContentView::closeSheetsForQuit() {
    quitting_ = true;
    for (auto* sheet : window()->findChildren<QDialog*>()) {
        if (!sheet->isVisible()) continue;
        if (auto* closing = qobject_cast<Sheet*>(sheet))
            closing->finish();
        else
            sheet->hide(); // the welcome sheet: no Skip, so "WelcomeSeen" stays as it was
    }
    if (welcome_) welcome_->disconnect(this);
    for (QDialog* gone :
         {static_cast<QDialog*>(welcome_), static_cast<QDialog*>(review_), static_cast<QDialog*>(run_)})
        if (gone != nullptr) gone->deleteLater();
    welcome_ = nullptr;
    review_ = nullptr;
    run_ = nullptr;
}

void ContentView::reopenSheets() {
    quitting_ = false;
    presentSheets();
}

void ContentView::presentSheets() {
    if (!shown_ || quitting_) return;
    QWidget* over = window();
    // Closed sheets go later: their views may be among the observers the model is calling.
    if (model_.showingWelcome() && !welcome_) {
        welcome_ = makeWelcomeSheet(model_, over);
        connect(welcome_, &QDialog::finished, this, [this] {
            if (model_.showingWelcome() && !applicationQuitting()) model_.closeWelcome();
        });
        welcome_->open();
    } else if (!model_.showingWelcome() && welcome_) {
        QDialog* sheet = welcome_;
        welcome_ = nullptr;
        sheet->done(QDialog::Accepted);
        sheet->deleteLater();
    }

    if (model_.reviewing() && !review_) {
        review_ = new ReviewSheet(model_, over);
        review_->open();
    } else if (!model_.reviewing() && review_) {
        review_->finish();
        review_->deleteLater();
        review_ = nullptr;
    }

    if (model_.run() && !run_) {
        run_ = new RunSheet(model_, over);
        run_->open();
    } else if (!model_.run() && run_) {
        run_->finish();
        run_->deleteLater();
        run_ = nullptr;
    }

    // With its last sheet gone the window takes the keys again, as the Mac gives them back to it.
    const bool sheetUp = welcome_ || review_ || run_;
    if (hadSheet_ && !sheetUp && over->isVisible()) over->activateWindow();
    hadSheet_ = sheetUp;
}

} // namespace hushmark::window
