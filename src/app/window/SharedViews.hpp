// Small views several pages and sheets share, and the tables of promises and feature descriptions.
#pragma once

#include "app/window/Controls.hpp"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hushmark::window {

/// The numbered circle of a step list; a green check mark once the step is done.
class StepBadge : public QWidget {
    Q_OBJECT

public:
    StepBadge(int number, bool done, bool active, QWidget* parent = nullptr);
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
    /// Whether the popover is open.
    bool shown() const;
    /// The popover, made when first opened.
    QFrame* popover() const { return popover_; }

private:
    void flip();
    /// Where the popover of that size goes on screen.
    QPoint popoverPlace(const QSize& size) const;

    std::string title_;
    std::string text_;
    QFrame* popover_ = nullptr;
};

/// The standard section footer: a localisation key in the callout font, secondary, wrapping.
QLabel* footerLabel(const std::string& text, QWidget* parent = nullptr);

/// One of the welcome sheet's promises.
struct Promise {
    std::string id; ///< random, made with the row
    std::string symbol;
    std::string title;
    std::string detail;
    /// The colour of the symbol, in the appearance in force: the accent colour or green.
    QColor (*tint)();
};

namespace Promises {
/// The four promises, in the order the welcome sheet shows them.
const std::vector<Promise>& all();
} // namespace Promises

/// One promise on a softly filled card.
class PromiseCard : public SoftCard {
    Q_OBJECT

public:
    explicit PromiseCard(const Promise& promise, QWidget* parent = nullptr);
};

/// The "Safe by design" card's content: four checks and two links. It draws no background.
class SafetyCard : public QWidget {
    Q_OBJECT

public:
    explicit SafetyCard(std::function<void()> showWelcome, QWidget* parent = nullptr);
    /// One check line.
    static QWidget* check(const std::string& key, QWidget* parent);
};

namespace FeatureBlurbs {
/// The one-line description of each Apple Intelligence feature, by feature id.
const std::map<std::string, std::string>& text();
} // namespace FeatureBlurbs

} // namespace hushmark::window
