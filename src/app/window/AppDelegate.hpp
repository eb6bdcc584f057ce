// The application's delegate: brings the main window up after launch, and the three actions of the
// application menu: the About panel, the release check and the command link.
#pragma once

#include "app/window/Alerts.hpp"
#include "core/Replaceable.hpp"
#include "core/Updates.hpp"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace hushmark::window {

class AppDelegate : public QObject {
    Q_OBJECT

public:
    /// The link the command is installed as, a macOS path.
    static inline const std::string commandLink = "/usr/local/bin/hushmark";

    /// One main-loop turn later, asks `reopen` for the main window when no window is on screen.
    void applicationDidFinishLaunching(std::function<void()> reopen);
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    static void showAbout();
    /// Starts the release check and returns at once; the result comes as an alert.
    static void checkForUpdates();
    static void installCommandLineTool();

    /// Shows an alert modally and gives the index of the button chosen (0 for OK). Tests replace it.
    static Replaceable<int(const Alert&)> present;
    /// The HTTP client of the release check. Tests replace it.
    static Replaceable<Updates::Client()> updateClient;
};

} // namespace hushmark::window
