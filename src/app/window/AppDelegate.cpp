/*
 * Brings the window forward after launch and carries out the application menu's actions, each of
 * which ends in an alert shown through the replaceable present. Since present gives back the index
 * of the chosen button, an action asks, waits and goes on in one function. The release check is
 * the exception: it starts from the event loop, and its answer is queued back to the application's
 * thread before an alert is shown. The command's installation looks at what is on disk first, then
 * asks, and only then requests administrator rights.
 */
#include "app/window/AppDelegate.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Alerts.hpp"
#include "app/window/Controls.hpp"
#include "app/window/NetworkClient.hpp"
#include "app/window/Style.hpp"
#include "core/CommandLineTool.hpp"
#include "core/Shell.hpp"
#include "core/Version.hpp"
#include "platform/Paths.hpp"
#include "platform/Text.hpp"
#include "platform/Workspace.hpp"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <filesystem>

namespace hushmark::window {

namespace {

namespace fs = std::filesystem;

const std::string programVersion(version);

// Must run on the main thread, since it opens alerts. The error is handled first, so the std::get
// below can count on a release.
void showRelease(const Updates::Result& result) {
    if (const auto* error = std::get_if<Updates::Error>(&result)) {
        AppDelegate::present(
            {localized("Hushmark couldn't check for updates."),
             QString::fromStdString(platform::visible(Updates::localizedDescription(*error))),
             {},
             {}});
        return;
    }
    const auto& release = std::get<Updates::Release>(result);
    if (Updates::isNewer(release.version, programVersion)) {
        // Index 0 is Download. Neither button is called Cancel, so Escape leaves this alert open
        // until one of the two is clicked.
        const int chosen = AppDelegate::present(
            {localized("Hushmark %@ is available.", {release.version}),
             localized("You have %@. Download the new version from GitHub and replace this app with it.",
                       {programVersion}),
             {localized("Download"), localized("Not Now")},
             {}});
        if (chosen == 0) platform::workspace::openAddress(release.page);
        return;
    }
    AppDelegate::present({localized("Hushmark is up to date."),
                          localized("You have %@, the latest version.", {programVersion}),
                          {},
                          {}});
}

// Any window on screen that can be the main one: not a dialog, a menu or a tooltip.
bool mainWindowShown() {
    // The type is compared whole rather than as a flag, because Qt::Dialog and Qt::Popup contain
    // the Qt::Window bit and would pass a bit test.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowType() == Qt::Window) return true;
    return false;
}

} // namespace

Replaceable<int(const Alert&)> AppDelegate::present(presentAlert);
Replaceable<Updates::Client()> AppDelegate::updateClient(networkClient);

void AppDelegate::applicationDidFinishLaunching(std::function<void()> reopen) {
    // A regular, active application: its window in front with the keyboard, a sheet's too, since
    // sheets are part of it.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowType() == Qt::Window) {
            // Raising changes the stacking alone; activating is what asks for the keyboard.
            widget->raise();
            widget->activateWindow();
        }
    // The zero timer fires once control is back in the event loop, so a window shown later in this
    // turn still counts and reopen isn't called for it. With this as the context, the call is
    // dropped if the delegate is destroyed first.
    QTimer::singleShot(0, this, [reopen = std::move(reopen)] {
        if (!mainWindowShown()) reopen();
    });
}

// The last field, the credits, is what makes presentAlert open the About panel, which returns at
// once instead of waiting for an answer.
void AppDelegate::showAbout() {
    present({localized("Hushmark"),
             localized("Version %@", {programVersion}),
             {},
             localized("Debloats macOS and can undo every change.")});
}

void AppDelegate::checkForUpdates() {
    // Deferred so that the menu action returns before the client is made and the request begins.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        Updates::latest(updateClient(), [](Updates::Result result) {
            // The client may answer on any thread; the alert belongs to the main one.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [result = std::move(result)] { showRelease(result); },
                Qt::QueuedConnection);
        });
    });
}

void AppDelegate::installCommandLineTool() {
    const fs::path executable = platform::executablePath();
    // Without the executable's path there is nothing to link to, so the action ends with no alert.
    if (executable.empty()) return;
    const fs::path disk = platform::path(commandLink);
    std::error_code error;
    // Fails both when nothing is at the path and when something other than a link is; the branches
    // below tell these apart.
    const fs::path target = fs::read_symlink(disk, error);
    // The link's text is compared as stored, without resolving it. A link to anywhere else falls
    // through to the question below. When no link could be read, symlink_status sets error anew,
    // so the test after it concerns that call: an existing file or folder stops the installation.
    if (!error) {
        if (target.string() == executable.string()) {
            present({localized("The hushmark command is already installed."),
                     localized("Open Terminal and run hushmark status."),
                     {},
                     {}});
            return;
        }
    } else if (fs::symlink_status(disk, error).type() != fs::file_type::not_found && !error) {
        present({localized("Something else is already at %@.", {commandLink}),
                 localized("Hushmark left it as it is. Remove it first, then try again."),
                 {},
                 {}});
        return;
    }
    const int chosen =
        present({localized("Install the hushmark command?"),
                 localized("This links %@ to this app, so you can run hushmark in Terminal. If you move "
                           "or delete the app, the command stops working. macOS asks for your password.",
                           {commandLink}),
                 {localized("Install"), localized("Cancel")},
                 {}});
    // Escape chooses Cancel here, index 1, so it ends the action before a password is requested.
    if (chosen != 0) return;
    const auto result = Shell::admin(CommandLineTool::commands(executable.string(), disk.string()),
                                     L("Hushmark needs your password to install the hushmark command."));
    if (result.status == 0) {
        present({localized("The hushmark command is installed."),
                 localized("Open a new Terminal window and run hushmark status."),
                 {},
                 {}});
        return;
    }
    // The problem is optional, so a failure that has none to tell passes an empty text on.
    present({localized("The hushmark command wasn't installed."),
             QString::fromStdString(platform::visible(localizedMessage(Shell::problem(result).value_or("")))),
             {},
             {}});
}

} // namespace hushmark::window
