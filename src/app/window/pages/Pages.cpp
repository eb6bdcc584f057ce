/*
 * Picks the concrete view class for a page's kind and makes the welcome sheet, so callers need
 * only the base types and none of the views' headers.
 */
#include "app/window/pages/Pages.hpp"

#include "app/window/pages/BackgroundView.hpp"
#include "app/window/pages/ChangesView.hpp"
#include "app/window/pages/IntelligenceView.hpp"
#include "app/window/pages/OverviewView.hpp"
#include "app/window/pages/StorageView.hpp"
#include "app/window/pages/TweakGroupView.hpp"
#include "app/window/pages/WelcomeSheet.hpp"

namespace hushmark::window {

// Makes a new view on each call and keeps none; `page.group` is read for the group kind only.
QWidget* makePage(const Page& page, AppModel& model, QWidget* parent) {
    switch (page.kind) {
    case Page::Kind::overview:
        return new OverviewView(model, parent);
    case Page::Kind::intelligence:
        return new IntelligenceView(model, parent);
    case Page::Kind::group:
        return new TweakGroupView(model, page.group, parent);
    case Page::Kind::background:
        return new BackgroundView(model, parent);
    case Page::Kind::storage:
        return new StorageView(model, parent);
    case Page::Kind::changes:
        return new ChangesView(model, parent);
    }
    // Reached only when `kind` matches no case above, so the caller still gets a widget.
    return new OverviewView(model, parent);
}

// Does not check showingWelcome itself: when to call is up to the caller.
Sheet* makeWelcomeSheet(AppModel& model, QWidget* parent) {
    return new WelcomeSheet(model, parent);
}

} // namespace hushmark::window
