// The window's sheets: drawn over the main window, modal to it, closed by their owner once its
// condition no longer holds; and the window's own confirmation.
#pragma once

#include "app/window/Controls.hpp"

#include <QDialog>
#include <functional>

class QPushButton;

namespace hushmark::window {

/// Whether the application is quitting: sheets then close without their dismissal actions.
bool applicationQuitting();
void setApplicationQuitting(bool quitting);
/// Cmd-Q (Control is Command on the Mac), on every platform the window runs on.
QKeySequence quitKeys();
/// Gives a window of its own (a sheet) the Quit shortcut, which the blocked main window can't take.
void quitsOnShortcut(QWidget* window);

/// A window-modal sheet over the main window. It never closes itself: Escape and the window's close
/// button only call `dismissed` (when set), and the owner closes it with `finish()` once the model's
/// condition no longer holds. Quitting closes it, without `dismissed`.
class Sheet : public QDialog {
    Q_OBJECT

public:
    explicit Sheet(QWidget* parent);
    std::function<void()> dismissed;
    void finish();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool finishing_ = false;
};

/// The window's own confirmation: a title, a message that wraps, Cancel (Escape) and the action
/// (Return). The action runs only when chosen; any choice closes the sheet, which then goes.
class ConfirmSheet : public Sheet {
    Q_OBJECT

public:
    ConfirmSheet(const QString& title, const QString& message, const QString& action, bool destructive,
                 std::function<void()> act, QWidget* parent);

    QLabel* title() const { return title_; }
    QLabel* message() const { return message_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* actionButton() const { return action_; }

private:
    void choose(bool act);
    void paintColors();

    std::function<void()> act_;
    bool destructive_;
    QLabel* title_;
    QLabel* message_;
    QPushButton* cancel_;
    QPushButton* action_;
};

} // namespace hushmark::window
