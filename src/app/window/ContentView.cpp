#include "app/window/ContentView.hpp"

#include "app/window/PendingBar.hpp"
#include "app/window/ReviewSheet.hpp"
#include "app/window/RunSheet.hpp"
#include "app/window/Sidebar.hpp"
#include "app/window/pages/PageKit.hpp"
#include "app/window/pages/Pages.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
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
    // A keyboard in the page goes with it to the page that replaces it.
    const bool keyboard = focus::within(view_);
    if (keyboard) setFocus(Qt::OtherFocusReason);
    // Later, not now: the old page may be among the observers the model is calling.
    view_->hide();
    if (auto* left = qobject_cast<ModelPage*>(view_))
        left->leave();
    else
        view_->deleteLater();
    view_ = makePage(page_, model_, this);
    layout()->addWidget(view_);
    if (keyboard) view_->setFocus(Qt::OtherFocusReason);
}

ContentView::ContentView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), splitter_(new QSplitter(Qt::Horizontal, this)),
      sidebar_(new Sidebar(model, splitter_)), detail_(nullptr), bar_(nullptr), host_(nullptr),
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

    host_ = SheetHost::over(this);
    // The control that opened a sheet is gone when it closes: the page takes the keyboard; after a
    // sheet that opened by itself, the sidebar does, as it has it when the window first opens.
    host_->setFallbackFocus([this](bool hadOpener) -> QWidget* {
        if (hadOpener && detail_->view() != nullptr) return detail_->view();
        return sidebar_->list();
    });
}

void ContentView::showEvent(QShowEvent*) {
    if (shown_ || waiting_) return;
    waiting_ = true;
    window()->installEventFilter(this);
    // A window that is never drawn gets its sheets all the same.
    QTimer::singleShot(250, this, [this] { presentAfterFirstFrame(); });
}

bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Paint && waiting_)
        QTimer::singleShot(0, this, [this] { presentAfterFirstFrame(); });
    return QWidget::eventFilter(watched, event);
}

void ContentView::presentAfterFirstFrame() {
    if (shown_) return;
    window()->removeEventFilter(this);
    waiting_ = false;
    shown_ = true;
    emit firstFrame();
    presentSheets();
}

bool ContentView::tab(bool next) {
    std::vector<QWidget*> stops;
    for (const QWidget* region :
         {static_cast<QWidget*>(sidebar_), static_cast<QWidget*>(detail_), static_cast<QWidget*>(bar_)}) {
        const auto inside = focus::stops(region);
        stops.insert(stops.end(), inside.begin(), inside.end());
    }
    focus::step(stops, next);
    return true;
}

bool ContentView::pressDefault() {
    if (host_->showing() || !bar_->isVisible() || !bar_->review()->isEnabled()) return false;
    bar_->review()->click();
    return true;
}

template <typename View>
void ContentView::follow(QPointer<View>& sheet, bool wanted, const std::function<View*()>& make) {
    if (wanted && sheet == nullptr) {
        sheet = make();
        sheet->open();
    } else if (!wanted && sheet != nullptr) {
        // Later: its views may be among the observers the model is calling.
        View* closing = sheet;
        sheet = nullptr;
        closing->end();
        closing->deleteLater();
    }
}

void ContentView::presentSheets() {
    if (!shown_) return;
    follow<Sheet>(welcome_, model_.showingWelcome(), [this] { return makeWelcomeSheet(model_, this); });
    follow<ReviewSheet>(review_, model_.reviewing(), [this] { return new ReviewSheet(model_, this); });
    follow<RunSheet>(run_, model_.run().has_value(), [this] { return new RunSheet(model_, this); });
}

} // namespace hushmark::window
