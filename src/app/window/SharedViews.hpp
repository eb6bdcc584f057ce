// Small views several pages and sheets share, the card look, the program's web addresses, and the
// tables of promises and feature descriptions.
#pragma once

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

/// The card look of the overview's blocks: a rounded control-coloured fill with a hairline border.
/// Callers pad what they put inside.
class Card : public QFrame {
    Q_OBJECT

public:
    explicit Card(QWidget* parent = nullptr, int radius = 12);
    void setRadius(int radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int radius_;
};

/// A rounded rectangle of one fill and an optional stroke behind its content.
class SoftCard : public QFrame {
    Q_OBJECT

public:
    SoftCard(QColor fill, QColor stroke = Qt::transparent, double strokeWidth = 0, QWidget* parent = nullptr);
    void setColors(QColor fill, QColor stroke, double strokeWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor stroke_;
    double strokeWidth_;
};

/// The standard section footer: a localisation key in the callout font, secondary, wrapping.
class Footer : public QLabel {
    Q_OBJECT

public:
    explicit Footer(const std::string& text, QWidget* parent = nullptr);
};

/// A text that wraps onto as many lines as it needs.
QLabel* wrappingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
/// A one-line text.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
/// A symbol image as a label of the given size.
QLabel* symbolLabel(const std::string& symbol, const QColor& color, int size, QWidget* parent = nullptr);
/// A button drawn as a link in the tint colour.
QPushButton* linkButton(const QString& text, QWidget* parent = nullptr);
/// A symbol beside a text, as one row.
QWidget* iconLabel(const std::string& symbol, const QColor& symbolColor, const QString& text,
                   const QFont& font, const QColor& textColor, QWidget* parent = nullptr);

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

/// The program's pages on the code host.
namespace links {
const std::string& repository();
/// The readme section of the repository page, where the demo is.
const std::string& readme();
/// The issue about macOS updates held back while the models are blocked.
const std::string& heldBackUpdate();
/// Opens an http or https address in the browser; anything else is refused (false).
bool open(const std::string& address);
} // namespace links

} // namespace hushmark::window
