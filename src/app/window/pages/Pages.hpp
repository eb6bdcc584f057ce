// The page views of the main window's detail column, and the first-run welcome sheet.
#pragma once

#include "app/model/AppModel.hpp"

#include <QDialog>
#include <QWidget>

namespace hushmark::window {

/// The view of one page. It reads the model whenever it is drawn and follows its changes itself.
QWidget* makePage(const Page& page, AppModel& model, QWidget* parent);

/// The welcome sheet: a window-modal dialog over `parent`, shown while the model's showingWelcome holds.
QDialog* makeWelcomeSheet(AppModel& model, QWidget* parent);

} // namespace hushmark::window
