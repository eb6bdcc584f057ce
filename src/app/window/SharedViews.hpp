// Small views several pages and sheets share.
#pragma once

#include <QToolButton>
#include <QWidget>
#include <string>

namespace hushmark::window {

/// The numbered circle of a step list; a green check mark once the step is done.
class StepBadge : public QWidget {
    Q_OBJECT

public:
    StepBadge(int number, bool done, bool active, QWidget* parent = nullptr);
    void setState(bool done, bool active);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int number_;
    bool done_;
    bool active_;
};

/// The small "i" button that opens a popover with a title and an explanation (data texts).
class InfoButton : public QToolButton {
    Q_OBJECT

public:
    InfoButton(std::string title, std::string text, QWidget* parent = nullptr);

private:
    std::string title_;
    std::string text_;
};

} // namespace hushmark::window
