// Small building blocks of the frame's views: labels in the shared look, a switch, a spinner, a
// disclosure group, a divider, a capsule badge, a sheet that only its model condition opens and
// closes, the confirmation sheet, and a model observation that ends with its view.
#pragma once

#include "app/model/AppModel.hpp"
#include "app/window/Style.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QVariantAnimation;

namespace hushmark::window {

/// A data text or a key, looked up; with arguments, each "%@" and "%lld" filled in turn.
QString localized(const std::string& key, const std::vector<std::string>& arguments = {});

/// A label in the given font and colour; wrapping ones grow in height instead of being cut.
QLabel* makeLabel(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent,
                  bool wrap = true);
/// The label of a symbol image.
QLabel* makeSymbol(const std::string& name, QColor color, int size, QWidget* parent);
/// A hairline across, in the separator colour of the appearance in force.
QWidget* makeDivider(QWidget* parent);
/// The widget's text in the colour; dimmed while the widget is disabled.
void setTextColor(QWidget* widget, QColor color);
/// A push button in one of the window's looks.
QPushButton* makeButton(const QString& text, style::ButtonKind kind, bool large, QWidget* parent);

/// Calls the function on every change of the model while this lives.
class Observation {
public:
    Observation(AppModel& model, std::function<void()> changed);
    ~Observation();
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;

private:
    AppModel& model_;
    int token_;
};

/// A switch: a track with a round knob, filled with the accent colour while on. It takes the
/// keyboard's focus with Tab and flips with Space; its accessible name is the setting it switches.
class Switch : public QCheckBox {
    Q_OBJECT

public:
    explicit Switch(const QString& accessibleName, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    /// Where the knob stands, 0 (off) to 1 (on); it slides when the switch flips.
    double knob_ = 0;
    bool sliding_ = false;
    QVariantAnimation* slide_ = nullptr;
};

/// A short text on a capsule of a fill: the window's badges and chips.
class Capsule : public QLabel {
    Q_OBJECT

public:
    Capsule(const QString& text, const QFont& font, QColor textColor, QColor fill, int horizontal,
            int vertical, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
};

/// An indeterminate progress spinner.
class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(int size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int size_;
    int step_ = 0;
    QTimer timer_;
};

/// A title with a disclosure chevron that shows and hides the content under it; starts closed.
class Disclosure : public QWidget {
    Q_OBJECT

public:
    Disclosure(const QString& title, QWidget* content, QWidget* parent = nullptr);
    bool isOpen() const;
    void setOpen(bool open);
    QToolButton* toggle() const { return toggle_; }

private:
    void showChevron();

    QToolButton* toggle_;
    QWidget* content_;
};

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
