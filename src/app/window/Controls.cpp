/*
 * Supplies the window's small building blocks: functions that return labels, buttons and rows
 * already set up, and classes that measure, paint or arrange themselves. A function without a
 * parent argument leaves its result to be owned by the layout or widget it is put into. Plain and
 * wrapping labels are TextLabels, which measure their text through a cached line layout and fall
 * back to QLabel for what that doesn't cover. The painted classes either ask style for their
 * colours at each drawing or keep the ones their caller gave. Observation is no widget: it ties a
 * subscription to the model to its owner's life.
 */
#include "app/window/Controls.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Focus.hpp"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace hushmark::window {

namespace {

// A hairline that takes the separator colour of the appearance in force each time it is drawn.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), style::separator()); }
};

} // namespace

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

QString localized(const std::string& key, const std::vector<std::string>& arguments) {
    return qt(arguments.empty() ? L(key) : localizedFormat(key, arguments));
}

// Sets three roles because Qt's widgets read their text colour from different ones: labels from
// WindowText, entry fields from Text, buttons from ButtonText. The disabled group gets the colour
// at 0.45, so a later setEnabled(false) dims the text without another call here. The other roles
// stay as the widget had them.
void setTextColor(QWidget* widget, QColor color) {
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor shown = group == QPalette::Disabled ? style::faded(color, 0.45) : color;
        palette.setColor(group, QPalette::WindowText, shown);
        palette.setColor(group, QPalette::Text, shown);
        palette.setColor(group, QPalette::ButtonText, shown);
    }
    widget->setPalette(palette);
}

QLabel* plainLabel(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent) {
    auto* label = new TextLabel(text, parent);
    // As plain text, a title or command that happens to hold markup is shown letter by letter
    // instead of being taken for rich text.
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    if (color) setTextColor(label, *color);
    return label;
}

QLabel* wrappingLabel(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent) {
    auto* label = new TextLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    if (color) setTextColor(label, *color);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // This policy replaces the one the label has, so it must carry the height-for-width flag
    // itself. Without it a layout wouldn't ask how tall the text becomes at the width it gets, and
    // wrapped lines could be cut off.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

// Defined here, where QTextLayout is a complete type, as the layout the label owns is deleted with
// it.
TextLabel::~TextLabel() = default;

// Measures the bare text, without margins, broken at the given width, and returns nothing when
// QLabel has to do it. The layout is kept for as long as text and font stay the same, and the
// sizes found are kept by width, since a layout pass asks for the same few widths again and again.
std::optional<QSize> TextLabel::textSize(int width) const {
    // Only plain, unselectable, non-empty text in no frame, left to right, without focus and without
    // tabs, carriage returns or alternatives: the rest the label measures itself. (A plain text's
    // links flag, a label's default, changes nothing in how it is drawn.)
    const auto selectable = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    if (textFormat() != Qt::PlainText || frameWidth() > 0 || indent() > 0 ||
        (textInteractionFlags() & selectable) != 0 || layoutDirection() != Qt::LeftToRight ||
        text().isEmpty() || text().contains(QLatin1Char('\t')) || text().contains(QLatin1Char('\r')) ||
        text().contains(QChar(0x9c)) || buddy() != nullptr || focusPolicy() != Qt::NoFocus)
        return std::nullopt;
    // A new text or font makes every stored size wrong, so the sizes are cleared together with the
    // layout they came from.
    if (layout_ == nullptr || laidOut_ != text() || laidOutIn_ != font()) {
        laidOut_ = text();
        laidOutIn_ = font();
        QString lines = laidOut_;
        // QTextLayout doesn't end a line at a newline character; it does at Unicode's line
        // separator.
        lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
        layout_ = std::make_unique<QTextLayout>(lines, laidOutIn_);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        layout_->setTextOption(option);
        // Keeps the shaped text after endLayout, so breaking it again at another width doesn't
        // repeat that work.
        layout_->setCacheEnabled(true);
        sizes_.clear();
    }
    // Text that doesn't wrap breaks only where it has line ends, whatever the width.
    const bool wraps = wordWrap();
    // A wrapping width is never below 0, so -1 stands only for unwrapped text. Both kinds can
    // share the list of sizes without being mistaken for each other, even when word wrap is
    // switched later.
    width = wraps ? std::max(0, width) : -1;
    for (const auto& [at, size] : sizes_)
        if (at == width) return size;
    // Broken into lines as the label draws them: whole-pixel line tops, the font's leading between.
    const qreal leading = QFontMetricsF(laidOutIn_).leading();
    qreal height = -leading;
    qreal widest = 0;
    layout_->beginLayout();
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        // Unwrapped text gets a width so large that only line separators end a line. At width 0,
        // wrapping text breaks after each word, which makes the widest line the longest word;
        // minimumSizeHint relies on that.
        line.setLineWidth(wraps ? width : 0x01000000);
        height = std::ceil(height + leading) + line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout_->endLayout();
    const QSize size(static_cast<int>(std::ceil(widest)),
                     static_cast<int>(std::ceil(std::max<qreal>(0, height))));
    // At most eight widths are kept. The one stored first goes first, however often it was asked
    // for since.
    if (sizes_.size() >= 8) sizes_.erase(sizes_.begin());
    sizes_.emplace_back(width, size);
    return size;
}

// Turns a width of the whole label into a size of the whole label: the margins come off before the
// text is measured and go back on afterwards. A negative width means that none is given and the
// preferred size is wanted. Nothing is returned when textSize returns nothing.
std::optional<QSize> TextLabel::sizeForWidth(int width) const {
    // As QLabel: never broken narrower than the label may be, and a label with a minimum width
    // takes that instead of a preferred shape.
    if (minimumWidth() > 0) width = std::max(width, minimumWidth());
    const int extra = 2 * margin();
    const QMargins around = contentsMargins();
    const QSize edges(extra + around.left() + around.right(), extra + around.top() + around.bottom());
    std::optional<QSize> text;
    if (width < 0 && wordWrap()) {
        // QLabel's preferred shape: 80 average characters wide, narrowed while it stays short.
        const QFontMetrics metrics(font());
        const int wide = std::min(metrics.averageCharWidth() * 80, maximumWidth()) - edges.width();
        text = textSize(wide);
        // Each step halves the width only if the text is still wide enough to fill more than that
        // half. With wide at 560 and lines of 16, a text 300 wide is measured again at 280 and
        // becomes two lines; at 32 high it isn't under 32, so it stays. A text 200 wide skips the
        // first step and is broken at 140 by the second.
        if (text && text->height() < 4 * metrics.lineSpacing() && text->width() > wide / 2)
            text = textSize(wide / 2);
        if (text && text->height() < 2 * metrics.lineSpacing() && text->width() > wide / 4)
            text = textSize(wide / 4);
    } else {
        // Unwrapped text without a given width comes here too; the negative number does no harm,
        // as textSize ignores the width then.
        text = textSize(width - edges.width());
    }
    if (!text) return std::nullopt;
    return (*text + edges).expandedTo(minimumSize());
}

QSize TextLabel::sizeHint() const {
    // Polishing can still change the font through the style. Measured before that, the size would
    // belong to a font the label isn't drawn in.
    ensurePolished();
    if (auto size = sizeForWidth(-1)) return *size;
    return QLabel::sizeHint();
}

QSize TextLabel::minimumSizeHint() const {
    ensurePolished();
    // For unwrapped text all three sizes are the same, as the width doesn't count, so the label
    // can't be made narrower than its full text.
    const auto preferred = sizeForWidth(-1);
    const auto oneLine = sizeForWidth(QWIDGETSIZE_MAX);
    const auto narrowest = sizeForWidth(0);
    if (!preferred || !oneLine || !narrowest) return QLabel::minimumSizeHint();
    // As narrow as its longest word, as tall as one line, never taller than it would like to be.
    return {narrowest->width(), std::min(oneLine->height(), preferred->height())};
}

int TextLabel::heightForWidth(int width) const {
    if (auto size = sizeForWidth(width)) return std::max(size->height(), minimumHeight());
    return QLabel::heightForWidth(width);
}

// The pixmap is drawn once, in the colour given, so a caller that wants another colour later has
// to set a new pixmap. The object name carries the symbol's name, by which the label can be found
// among its parent's children.
QLabel* symbolLabel(const std::string& name, QColor color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(style::symbol(name, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(qt("symbol:" + name));
    return label;
}

QLabel* appIcon(int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setObjectName(QStringLiteral("appIcon"));
    if (!QApplication::windowIcon().isNull()) {
        label->setPixmap(QApplication::windowIcon().pixmap(size, size));
        return label;
    }
    QPixmap drawn(size, size);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(style::rounded(QRectF(0, 0, size, size), size * 0.22), style::accent());
    // The fraction is cut off: at size 64 the mark is 38 wide and starts 13 from the left and the
    // top.
    const int mark = size * 0.6;
    painter.drawPixmap((size - mark) / 2, (size - mark) / 2,
                       style::symbol("checkmark.shield.fill", Qt::white, mark).pixmap(mark, mark));
    // Painting has to be finished before the pixmap is handed to the label, which takes a copy
    // that shares its data.
    painter.end();
    label->setPixmap(drawn);
    return label;
}

QWidget* iconLabel(const std::string& symbol, QColor symbolColor, const QString& text, const QFont& font,
                   QColor textColor, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The symbol is as tall as a line of the font and is held at the top, so it stays beside the
    // first line when the text wraps. It needs no parent here: adding it to the layout makes it a
    // child of the row.
    layout->addWidget(symbolLabel(symbol, symbolColor, QFontMetrics(font).height()), 0, Qt::AlignTop);
    layout->addWidget(wrappingLabel(text, font, textColor), 1);
    return row;
}

QWidget* makeDivider(QWidget* parent) {
    return new Divider(parent);
}

QPushButton* makeButton(const QString& text, style::ButtonKind kind, bool large, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    // In a dialog a push button is auto-default unless told otherwise, and Return would then press
    // whichever button had the keyboard.
    button->setAutoDefault(false);
    style::setKind(button, kind, large);
    // A link is as big as its text: its ring stands around it, with room for the letters.
    if (kind == style::ButtonKind::link) focus::ringAround(button, 5, 2);
    return button;
}

QPushButton* makeLink(const QString& text, QWidget* parent) {
    auto* link = makeButton(text, style::ButtonKind::link, false, parent);
    link->setFont(style::callout());
    return link;
}

QToolButton* makeToolbarButton(const char* name, const std::string& text, const std::string& symbol) {
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setText(localized(text));
    button->setIcon(style::symbol(symbol, style::primary()));
    button->setIconSize(QSize(14, 14));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

// The value is set before the caller can connect to the switch, so building a page doesn't look
// like the user flipping it. The knob stands at its end from the start, without sliding.
QCheckBox* makeSwitch(const std::string& name, const QString& accessibleName, bool on, bool enabled) {
    auto* toggle = new Switch(accessibleName);
    toggle->setObjectName(qt(name));
    toggle->setChecked(on);
    toggle->setEnabled(enabled);
    return toggle;
}

QCheckBox* makeCheckbox(const std::string& name, const QString& accessibleName, bool on) {
    auto* box = new QCheckBox;
    box->setObjectName(qt(name));
    box->setAccessibleName(accessibleName);
    box->setChecked(on);
    return box;
}

QScrollArea* makeScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    // The content is resized with the viewport, so it takes the width there is and scrolls only up
    // and down.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not a stop of the keyboard's own: Tab goes to the controls inside.
    scroll->setFocusPolicy(Qt::NoFocus);
    // With neither the area nor its viewport filled, whatever lies behind shows through.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// Lays the items out side by side; a null item stands for a flexible gap. If an item expands, it
// takes the spare width and the gap gets none: a label, null and a button put the button at the
// right edge through the gap, while a wrapping label in the label's place pushes it there itself.
QWidget* hrow(const std::vector<QWidget*>& items, int spacing, Qt::Alignment align) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // A widget expands by its own policy, or, holding a layout, by what that layout holds.
    const auto expands = [](const QWidget* item) {
        if (item == nullptr) return false;
        if (item->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) return true;
        return item->layout() != nullptr && (item->layout()->expandingDirections() & Qt::Horizontal);
    };
    const bool anyExpands = std::any_of(items.begin(), items.end(), expands);
    for (QWidget* item : items) {
        if (item == nullptr)
            layout->addStretch(anyExpands ? 0 : 1);
        else
            layout->addWidget(item, expands(item) ? 1 : 0, align);
    }
    return row;
}

// Stacks the items from top to bottom. Null has no meaning here as it has in hrow, so each item
// must be a widget.
QWidget* vcolumn(const std::vector<QWidget*>& items, int spacing) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items) layout->addWidget(item);
    return column;
}

// The label takes all the spare width; the value keeps its own and stands at the right edge,
// centred on the label's height.
QWidget* labelledRow(QWidget* label, QWidget* value) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(label, 1);
    layout->addWidget(value, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

// Subscribes on construction and unsubscribes on destruction, so the callback can't be called on
// an owner that is gone. The model must outlive this object. An owner does best to declare it as
// its last member, as DetailView and ContentView do: it then starts after the other members are
// set and ends before they are destroyed.
Observation::Observation(AppModel& model, std::function<void()> changed)
    : model_(model), token_(model.observe(std::move(changed))) {}

Observation::~Observation() {
    model_.stopObserving(token_);
}

namespace {
// From these the knob is 18 - 2 * 2 = 14 across and travels 32 - 2 * 2 - 14 = 14 from off to on.
constexpr int trackWidth = 32, trackHeight = 18, knobInset = 2;
}

// Behaves as a check box, with state, signals and keyboard left to QCheckBox; only the size, the
// hit area and the drawing are its own.
Switch::Switch(const QString& accessibleName, QWidget* parent) : QCheckBox(parent) {
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize Switch::sizeHint() const {
    // A widget can't paint outside its own area, so the focus ring around the track needs this
    // margin on each side.
    return {trackWidth + 2 * style::focusMargin, trackHeight + 2 * style::focusMargin};
}

QSize Switch::minimumSizeHint() const {
    return sizeHint();
}

bool Switch::hitButton(const QPoint& position) const {
    // QCheckBox takes clicks only where the style would draw its box and text. Here the track is
    // drawn instead, so the whole widget counts.
    return rect().contains(position);
}

void Switch::checkStateSet() {
    QCheckBox::checkStateSet();
    // Set from outside (a page built again): the knob stands where the value says at once.
    if (!sliding_) knob_ = isChecked() ? 1 : 0;
    update();
}

// Runs when the user flips the switch, by mouse or keyboard. While the base class changes the
// state, sliding_ keeps checkStateSet from putting the knob at its end, so that the knob can slide
// there from where it stood.
void Switch::nextCheckState() {
    const double from = knob_;
    sliding_ = true;
    QCheckBox::nextCheckState();
    sliding_ = false;
    knob_ = from;
    // Made at the first flip and then used again, so a switch that nobody touches has no
    // animation.
    if (slide_ == nullptr) {
        slide_ = new QVariantAnimation(this);
        slide_->setDuration(120);
        slide_->setEasingCurve(QEasingCurve::OutCubic);
        connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            knob_ = value.toDouble();
            update();
        });
    }
    // A flip in the middle of a slide turns the knob round from where it is, say 0.4, instead of
    // jumping to an end first. The end value is read after the base class has called the toggled
    // handlers, so it is the state they left.
    slide_->stop();
    slide_->setStartValue(knob_);
    slide_->setEndValue(isChecked() ? 1.0 : 0.0);
    slide_->start();
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track keeps its size and stands in the middle, whatever size the widget gets.
    const QRectF track(QPointF((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0),
                       QSizeF(trackWidth, trackHeight));
    const QPainterPath shape = style::rounded(track, trackHeight / 2.0);
    if (!isEnabled()) painter.setOpacity(0.45);
    const bool darkLook = style::appearance().dark;
    // The off track is a faint fill; the on track fades into the accent colour as the knob slides.
    const QColor off = darkLook ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 28);
    painter.fillPath(shape, off);
    if (knob_ > 0) painter.fillPath(shape, style::faded(style::accent(), knob_));
    const double diameter = trackHeight - 2 * knobInset;
    const double travel = trackWidth - 2 * knobInset - diameter;
    const QRectF knob(track.left() + knobInset + travel * knob_, track.top() + knobInset, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, darkLook ? 60 : 36));
    // A faint disc half a pixel larger and lower than the knob gives it a soft shadow.
    painter.drawEllipse(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(darkLook ? QColor(236, 236, 236) : QColor(Qt::white));
    painter.drawEllipse(knob);
    // The focus ring is drawn at full strength, whatever opacity was set above.
    painter.setOpacity(1);
    if (style::showsFocus(this)) style::drawFocusRing(painter, shape);
}

Capsule::Capsule(const QString& text, const QFont& font, QColor textColor, QColor fill, int horizontal,
                 int vertical, QWidget* parent)
    : QLabel(text, parent), fill_(fill) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    // The padding is set as contents margins, so QLabel's size hint already includes it and the
    // fixed size policy leaves room for it.
    setContentsMargins(horizontal, vertical, horizontal, vertical);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTextColor(this, textColor);
}

// The block ends the first painter before QLabel opens its own: only one painter may be active on
// a widget at a time. The fill comes first, as it would cover the text otherwise.
void Capsule::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        painter.fillPath(style::rounded(area, area.height() / 2), fill_);
    }
    QLabel::paintEvent(event);
}

Spinner::Spinner(int size, QWidget* parent, Behind behind) : QWidget(parent), size_(size), behind_(behind) {
    setObjectName(QStringLiteral("progress"));
    setFixedSize(size, size);
    // Promises Qt that each paint covers the whole widget, so what lies behind isn't redrawn at
    // every step. paintEvent keeps the promise by filling the background first; without that fill,
    // old spokes would stay visible.
    if (behind == Behind::sheet) setAttribute(Qt::WA_OpaquePaintEvent);
    // Twelve steps of 80 ms make one turn in just under a second.
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
}

QSize Spinner::sizeHint() const {
    return {size_, size_};
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (behind_ == Behind::sheet) painter.fillRect(rect(), style::windowBackground());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double outer = size_ / 2.0, inner = outer * 0.45;
    QPen pen(style::secondary());
    pen.setWidthF(std::max(1.5, size_ / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    // Twelve spokes, the newest darkest, fading behind it as it turns.
    for (int spoke = 0; spoke < 12; ++spoke) {
        // Adding 12 keeps the remainder from going negative. At step 2, spoke 2 has age 0 and full
        // strength, spoke 1 has age 1 and 12/13, and spoke 3, the oldest, has age 11 and 2/13.
        const int age = (step_ - spoke + 12) % 12;
        pen.setColor(style::faded(style::primary(), 1.0 - age / 13.0));
        painter.setPen(pen);
        painter.save();
        painter.rotate(spoke * 30.0);
        // The round cap reaches half the pen's width past the end of the line, so the line stops
        // that much earlier and the spoke stays inside the widget.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        painter.restore();
    }
}

// The timer runs only while the spinner is visible, so a hidden one wakes nothing up. It goes on
// from the step where it stopped.
void Spinner::showEvent(QShowEvent*) {
    timer_.start();
}

void Spinner::hideEvent(QHideEvent*) {
    timer_.stop();
}

// A heading that opens and closes the content below it. The button's checked state is the only
// record of being open: isOpen reads it, setOpen sets it, and the toggled handler updates the
// chevron and the content, so a click and a call take the same path. The content becomes a child
// of this widget.
Disclosure::Disclosure(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), toggle_(new QToolButton(this)), content_(content) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toggle_->setText(title);
    toggle_->setCheckable(true);
    toggle_->setAutoRaise(true);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setIconSize(QSize(11, 11));
    toggle_->setAccessibleName(title);
    showChevron();
    layout->addWidget(toggle_, 0, Qt::AlignLeft);
    content_->setParent(this);
    layout->addWidget(content_);
    // Hidden explicitly, as the content would otherwise appear together with its parent while the
    // button is unchecked.
    content_->hide();
    connect(toggle_, &QToolButton::toggled, this, [this](bool open) {
        showChevron();
        content_->setVisible(open);
    });
    // The chevron is an icon drawn in a fixed colour, so a change of appearance needs a new one.
    style::onAppearanceChange(this, [this] { showChevron(); });
}

void Disclosure::showChevron() {
    toggle_->setIcon(style::symbol(isOpen() ? "chevron.down" : "chevron.right", style::secondary(), 11));
}

bool Disclosure::isOpen() const {
    return toggle_->isChecked();
}

void Disclosure::setOpen(bool open) {
    toggle_->setChecked(open);
}

Card::Card(QWidget* parent, int radius) : QFrame(parent), radius_(radius) {}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 0.5 wide outline falls on each side of the path; the inset of 0.25 keeps the
    // outer half inside the widget.
    const QPainterPath shape = style::rounded(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), radius_);
    painter.fillPath(shape, style::controlBackground());
    painter.setPen(QPen(style::faded(style::separator(), 0.6), 0.5));
    painter.drawPath(shape);
}

SoftCard::SoftCard(QColor fill, QColor stroke, double strokeWidth, QWidget* parent, int radius)
    : QFrame(parent), fill_(fill), stroke_(stroke), strokeWidth_(strokeWidth), radius_(radius) {}

void SoftCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = strokeWidth_ / 2;
    const QPainterPath shape = style::rounded(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_);
    painter.fillPath(shape, fill_);
    // A pen of width 0 still draws a thin line in Qt, so a card without a stroke must skip the pen
    // altogether.
    if (strokeWidth_ > 0 && stroke_.alpha() > 0) {
        painter.setPen(QPen(stroke_, strokeWidth_));
        painter.drawPath(shape);
    }
}

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(text, parent), color_(color) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    // With the width ignored and a minimum of 0, a long text doesn't widen the window; the label
    // takes what the layout gives it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

// The text is shortened only as it is drawn, so text() keeps the full string and a wider label
// shows more of it. The middle is left out, which keeps both the start and the end readable.
void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(isEnabled() ? color_ : style::faded(color_, 0.45));
    const QRect area = contentsRect();
    painter.drawText(area, Qt::AlignLeading | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
}

// Sets its items in lines like words, without a QLayout: arrange does both the measuring and the
// placing. The items become children of this row and none may be null.
FlowRow::FlowRow(const std::vector<QWidget*>& items, int spacing, int lineSpacing, QWidget* parent)
    : QWidget(parent), items_(items), spacing_(spacing), lineSpacing_(lineSpacing) {
    for (QWidget* item : items_) item->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Breaks the visible items into lines for the given width and returns the height they need; the
// items are moved only if place is set. Measuring and placing share this code, so the height
// reported always fits the lines made.
int FlowRow::arrange(int width, bool place) const {
    std::vector<std::vector<QWidget*>> lines(1);
    int x = 0;
    for (QWidget* item : items_) {
        if (item->isHidden()) continue;
        const int wide = item->sizeHint().width();
        // In a width of 100 with spacing 8, items 40, 40 and 30 wide start at 0, 48 and 96; the
        // third would end at 126 and opens a new line. The test for x > 0 keeps an item wider than
        // the whole row from leaving an empty line before it.
        if (x > 0 && x + wide > width) {
            lines.emplace_back();
            x = 0;
        }
        lines.back().push_back(item);
        x += wide + spacing_;
    }
    const auto sizeIn = [width](QWidget* item) {
        QSize size = item->sizeHint();
        // An item wider than the row is cut to the row's width and, if it can wrap, given the
        // height it needs there.
        if (size.width() > width) {
            size.setWidth(width);
            if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(width));
        }
        return size;
    };
    int y = 0;
    for (const auto& line : lines) {
        int tallest = 0;
        for (QWidget* item : line) tallest = std::max(tallest, sizeIn(item).height());
        int at = 0;
        // Items of one line share its middle.
        for (QWidget* item : line) {
            const QSize size = sizeIn(item);
            if (place) item->setGeometry(at, y + (tallest - size.height()) / 2, size.width(), size.height());
            at += size.width() + spacing_;
        }
        y += tallest + lineSpacing_;
    }
    // Takes off the spacing added after the last line. If no item is visible, the single empty
    // line comes to 0.
    return std::max(0, y - lineSpacing_);
}

// Asks for room for all visible items on one line, with spacing only between them.
QSize FlowRow::sizeHint() const {
    int width = 0, height = 0;
    for (QWidget* item : items_) {
        if (item->isHidden()) continue;
        width += (width > 0 ? spacing_ : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

QSize FlowRow::minimumSizeHint() const {
    int width = 0;
    for (QWidget* item : items_)
        if (!item->isHidden()) width = std::max(width, item->sizeHint().width());
    // As narrow as the widest item, with the height that all the lines take at that width.
    return {width, heightForWidth(width)};
}

int FlowRow::heightForWidth(int width) const {
    return arrange(width, false);
}

void FlowRow::resizeEvent(QResizeEvent*) {
    arrange(width(), true);
}

bool FlowRow::event(QEvent* event) {
    // Without a layout, Qt sends this event here when an item's size hint changes or an item is
    // shown or hidden. The parent is told that the hints may differ, and the items are placed
    // again at once, as the row's own size may stay the same and bring no resize event.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(event);
}

} // namespace hushmark::window
