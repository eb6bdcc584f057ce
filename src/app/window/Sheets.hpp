// The window's sheets, as the Mac draws them: part of the window, over its content, centred under its
// title area, with an edge and a shadow and the content dimmed behind; never larger than the window,
// their body scrolling when it must. One shows at a time, the keyboard stays in it while it shows,
// and goes back to the control that had it once the sheet closes. And the window's own confirmation.
#pragma once

#include "app/window/Controls.hpp"

#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace hushmark::window {

/// Whether the application is quitting.
bool applicationQuitting();
void setApplicationQuitting(bool quitting);
/// Cmd-Q (Control is Command on the Mac), on every platform the window runs on.
QKeySequence quitKeys();

class Sheet;

/// The layer over a window's content that holds its sheets. It takes the clicks the content behind
/// would get, and keeps the keyboard in the sheet in front.
class SheetHost : public QWidget {
    Q_OBJECT

public:
    /// The host of the window `widget` is in: over the main window's content, or over the window.
    static SheetHost* of(QWidget* widget);
    /// The host over `covered`, made when first asked for.
    static SheetHost* over(QWidget* covered);
    ~SheetHost() override;

    /// The sheet in front, or nothing.
    Sheet* current() const;
    bool showing() const { return current() != nullptr; }
    /// Where the keyboard goes when a sheet closes and the control that had it is gone: given
    /// whether there was such a control.
    void setFallbackFocus(std::function<QWidget*(bool hadOpener)> fallback);

signals:
    /// A sheet opened or closed.
    void sheetsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Sheet;
    explicit SheetHost(QWidget* covered);

    struct Opened {
        QPointer<Sheet> sheet;
        QPointer<QWidget> opener;
        QString openerKey;
        bool hadOpener = false;
        /// The control inside the sheet that had the keyboard when another sheet covered it.
        QPointer<QWidget> inside;
    };

    void present(Sheet* sheet);
    void dismiss(Sheet* sheet);
    /// Places the sheet in front, and draws the content behind dimmed again.
    void place();
    /// Puts the plate under the sheet in front, or takes it away when none shows.
    void placePlate();
    void giveFocusBack(const Opened& opened);
    void keepFocusIn(QWidget* now);

    QWidget* covered_;
    /// An opaque plate under the inside of the sheet in front: the content it covers is never
    /// painted for a change in the sheet.
    QPointer<QWidget> plate_;
    /// The shadow under the sheet in front, drawn once for its size and appearance.
    QPixmap shadow_;
    QSize shadowFor_;
    bool shadowDark_ = false;
    QMetaObject::Connection focusWatch_;
    std::vector<Opened> stack_;
    std::function<QWidget*(bool)> fallback_;
};

/// A sheet: its body, which scrolls when the window is too small for it, over an optional footer
/// that always shows. It never closes itself: Escape calls `cancelKey()` and Return presses the
/// default button; the owner closes it with `end()` once its condition no longer holds.
class Sheet : public QWidget {
    Q_OBJECT

public:
    /// A sheet of the window `parent` is in.
    explicit Sheet(QWidget* parent);
    /// A sheet that goes while it shows ends first.
    ~Sheet() override;

    /// Shows the sheet over its window and gives it the keyboard.
    void open();
    /// Closes the sheet; the keyboard goes back where it was before it opened.
    void end();

    /// What Escape does, when set.
    std::function<void()> dismissed;
    /// The button Return presses, wherever the keyboard is in the sheet.
    void setDefaultButton(QPushButton* button) { default_ = button; }
    QPushButton* defaultButton() const { return default_; }

    /// The size the sheet takes when the window has room for it: fixed, or (0 by 0) its content's.
    void setPreferredSize(QSize size) { preferred_ = size; }
    /// The size the sheet takes in a room of that size.
    QSize sizeIn(QSize room) const;

protected:
    /// Puts the body and the footer into the sheet, replacing what was there; the body scrolls
    /// when it must, unless it scrolls by itself.
    void setContent(QWidget* body, QWidget* footer = nullptr, bool scrolls = true);
    /// The cancel key: `dismissed`, when set.
    virtual void cancelKey();

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The height the body and footer want at that width.
    int contentHeight(int width) const;
    void refit();

    QVBoxLayout* layout_;
    QWidget* body_ = nullptr;
    QWidget* footer_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPointer<QPushButton> default_;
    QSize preferred_;
    bool finishing_ = false;
    bool refitting_ = false;
};

/// The window's own confirmation: a title, a message that wraps, Cancel (Escape) and the action. The
/// default button, drawn prominent, answers Return: the action, or Cancel when the action is
/// destructive. The action runs only when chosen; any choice closes the sheet, which then goes.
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
    QLabel* title_;
    QLabel* message_;
    QPushButton* cancel_;
    QPushButton* action_;
};

} // namespace hushmark::window
