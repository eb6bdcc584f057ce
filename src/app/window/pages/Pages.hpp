// The page views of the main window's detail column, and the first-run welcome sheet.
#pragma once

#include "app/model/AppModel.hpp"

#include <QWidget>

namespace hushmark::window {

/// The view of one page. It reads the model whenever it is drawn and follows its changes itself.
QWidget* makePage(const Page& page, AppModel& model, QWidget* parent);

class Sheet;

/// The welcome sheet of the window `parent` is in, shown while the model's showingWelcome holds.
Sheet* makeWelcomeSheet(AppModel& model, QWidget* parent);

} // namespace hushmark::window
