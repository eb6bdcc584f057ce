// The window's one set of building blocks: texts and labels in the shared look, symbols, buttons,
// rows and columns, the switch, the capsule, the spinner, the disclosure group, the card looks, a
// scrolling column, and a model observation that ends with its view.
#pragma once

#include "app/model/AppModel.hpp"
#include "app/window/Style.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QScrollArea;
class QVariantAnimation;

namespace hushmark::window {

/// A text of the program as it is.
QString qt(const std::string& text);
/// A data text or a key, looked up; with arguments, each "%@" and "%lld" filled in turn.
QString localized(const std::string& key, const std::vector<std::string>& arguments = {});

/// A one-line text in the font and colour; without a colour it takes the palette's text colour, which
/// follows the appearance by itself.
QLabel* plainLabel(const QString& text, const QFont& font, std::optional<QColor> color = std::nullopt,
                   QWidget* parent = nullptr);
/// A text that wraps onto as many lines as it needs: its height follows its width, so it grows
/// instead of being cut. It shapes its text once, however many widths a layout asks it about.
QLabel* wrappingLabel(const QString& text, const QFont& font, std::optional<QColor> color = std::nullopt,
                      QWidget* parent = nullptr);
/// A symbol image of the size, named "symbol:<name>" for finding it again.
QLabel* symbolLabel(const std::string& name, QColor color, int size, QWidget* parent = nullptr);
/// A symbol beside a text that wraps, as one row; the symbol is as tall as a line of the font.
QWidget* iconLabel(const std::string& symbol, QColor symbolColor, const QString& text, const QFont& font,
                   QColor textColor, QWidget* parent = nullptr);
/// The application's icon at that size: the bundle's own, or the shield drawn on the accent colour.
QLabel* appIcon(int size, QWidget* parent = nullptr);
/// The widget's text in the colour; dimmed while the widget is disabled.
void setTextColor(QWidget* widget, QColor color);

/// A hairline across, in the separator colour of the appearance in force.
QWidget* makeDivider(QWidget* parent = nullptr);
/// A push button in one of the window's looks.
QPushButton* makeButton(const QString& text, style::ButtonKind kind, bool large = false,
                        QWidget* parent = nullptr);
/// A button drawn as a link in the tint colour, in the callout font.
QPushButton* makeLink(const QString& text, QWidget* parent = nullptr);
/// A toolbar button with its symbol beside its text, named for finding it again.
QToolButton* makeToolbarButton(const char* name, const std::string& text, const std::string& symbol);
/// A switch named for finding it again, its accessible name the setting it switches.
QCheckBox* makeSwitch(const std::string& name, const QString& accessibleName, bool on, bool enabled);
/// A checkbox without a visible text, named for finding it again.
QCheckBox* makeCheckbox(const std::string& name, const QString& accessibleName, bool on);
/// A column that scrolls vertically when its content is taller than it, on the colour behind it; it
/// takes no keyboard focus of its own. (Its content gets a fill of its own when set; views that show
/// what is behind take it off again.)
QScrollArea* makeScrollArea(QWidget* parent = nullptr);

/// Widgets side by side, with a stretch where `nullptr` stands. An expanding widget takes the room
/// before any stretch does, so a text there wraps only when the row is full.
QWidget* hrow(const std::vector<QWidget*>& items, int spacing, Qt::Alignment align = Qt::AlignVCenter);
/// Widgets stacked, leading-aligned.
QWidget* vcolumn(const std::vector<QWidget*>& items, int spacing);
/// A label at the leading edge and a value at the trailing edge.
QWidget* labelledRow(QWidget* label, QWidget* value);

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

/// An indeterminate progress spinner, named "progress".
class Spinner : public QWidget {
    Q_OBJECT

public:
    /// What lies behind it. On a sheet it paints the sheet's colour itself, so a turn paints nothing
    /// under it, the sheet's shadow and dimming among them; elsewhere what is behind shows through.
    enum class Behind { anything, sheet };
    explicit Spinner(int size = 16, QWidget* parent = nullptr, Behind behind = Behind::anything);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int size_;
    Behind behind_;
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

/// The card look of the overview's blocks: a rounded control-coloured fill with a hairline border.
/// Callers pad what they put inside.
class Card : public QFrame {
    Q_OBJECT

public:
    explicit Card(QWidget* parent = nullptr, int radius = 12);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int radius_;
};

/// A rounded rectangle of one fill and an optional stroke behind its content.
class SoftCard : public QFrame {
    Q_OBJECT

public:
    SoftCard(QColor fill, QColor stroke = Qt::transparent, double strokeWidth = 0, QWidget* parent = nullptr,
             int radius = 12);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor stroke_;
    double strokeWidth_;
    int radius_;
};

/// The label `plainLabel` and `wrappingLabel` make: every size the layouts ask of it, as QLabel
/// measures it, from one layout of its text instead of several a query.
class TextLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
    ~TextLabel() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

private:
    /// The text's bounding size with its lines broken at the width (at its own line ends only when
    /// it doesn't wrap), as the label draws it; nothing for a label QLabel lays out otherwise.
    std::optional<QSize> textSize(int width) const;
    /// QLabel's size for a width, -1 asking for its preferred shape; nothing as above.
    std::optional<QSize> sizeForWidth(int width) const;

    mutable std::unique_ptr<QTextLayout> layout_;
    mutable QString laidOut_;
    mutable QFont laidOutIn_;
    mutable std::vector<std::pair<int, QSize>> sizes_;
};

/// A one-line text shortened in the middle when it does not fit; `text()` stays the whole text.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

/// Items side by side that go on to a new line when the row is full, as text does.
class FlowRow : public QWidget {
    Q_OBJECT

public:
    FlowRow(const std::vector<QWidget*>& items, int spacing, int lineSpacing, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    /// Places the items in the width (when `place`), and gives the height they take.
    int arrange(int width, bool place) const;

    std::vector<QWidget*> items_;
    int spacing_;
    int lineSpacing_;
};

} // namespace hushmark::window
