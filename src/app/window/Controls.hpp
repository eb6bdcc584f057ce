// Small building blocks of the frame's views: labels in the shared look, a spinner, a disclosure
// group, a divider, a sheet that only its model condition opens and closes, and a model observation
// that ends with its view.
#pragma once

#include "app/model/AppModel.hpp"

#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QFrame;

namespace hushmark::window {

/// A data text or a key, looked up; with arguments, each "%@" and "%lld" filled in turn.
QString localized(const std::string& key, const std::vector<std::string>& arguments = {});

/// A label in the given font and colour; wrapping ones grow in height instead of being cut.
QLabel* makeLabel(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent,
                  bool wrap = true);
/// The label of a symbol image.
QLabel* makeSymbol(const std::string& name, QColor color, int size, QWidget* parent);
QFrame* makeDivider(QWidget* parent);
void setTextColor(QWidget* widget, QColor color);
/// The prominent look of a sheet's or bar's main button: filled with the accent colour.
void makeProminent(QWidget* button);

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

/// A title with a disclosure triangle that shows and hides the content under it; starts closed.
class Disclosure : public QWidget {
    Q_OBJECT

public:
    Disclosure(const QString& title, QWidget* content, QWidget* parent = nullptr);
    bool isOpen() const;
    void setOpen(bool open);
    QToolButton* toggle() const { return toggle_; }

private:
    QToolButton* toggle_;
    QWidget* content_;
};

/// A window-modal sheet over the main window. It never closes itself: Escape and the window's close
/// button only call `dismissed` (when set), and the owner closes it with `finish()` once the model's
/// condition no longer holds.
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

} // namespace hushmark::window
