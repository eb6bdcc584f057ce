#include "app/window/Controls.hpp"

#include "app/model/L10n.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace hushmark::window {

namespace {

bool quitting = false;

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

QString localized(const std::string& key, const std::vector<std::string>& arguments) {
    return QString::fromStdString(arguments.empty() ? L(key) : localizedFormat(key, arguments));
}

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

QPushButton* makeButton(const QString& text, style::ButtonKind kind, bool large, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    style::setKind(button, kind, large);
    return button;
}

QLabel* makeLabel(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent,
                  bool wrap) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    // Wrapping makes the label's height follow its width, so it grows instead of being cut.
    label->setWordWrap(wrap);
    // Without a colour of its own the label takes the palette's text colour, which follows the
    // appearance by itself.
    if (color) setTextColor(label, *color);
    return label;
}

QLabel* makeSymbol(const std::string& name, QColor color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(style::symbol(name, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    label->setObjectName(QString::fromStdString("symbol:" + name));
    return label;
}

QWidget* makeDivider(QWidget* parent) {
    return new Divider(parent);
}

Observation::Observation(AppModel& model, std::function<void()> changed)
    : model_(model), token_(model.observe(std::move(changed))) {}

Observation::~Observation() {
    model_.stopObserving(token_);
}

namespace {
constexpr int trackWidth = 32, trackHeight = 18, knobInset = 2;
}

Switch::Switch(const QString& accessibleName, QWidget* parent) : QCheckBox(parent) {
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize Switch::sizeHint() const {
    return {trackWidth + 2 * style::focusMargin, trackHeight + 2 * style::focusMargin};
}

QSize Switch::minimumSizeHint() const {
    return sizeHint();
}

bool Switch::hitButton(const QPoint& position) const {
    return rect().contains(position);
}

void Switch::checkStateSet() {
    QCheckBox::checkStateSet();
    // Set from outside (a page built again): the knob stands where the value says at once.
    if (!sliding_) knob_ = isChecked() ? 1 : 0;
    update();
}

void Switch::nextCheckState() {
    const double from = knob_;
    sliding_ = true;
    QCheckBox::nextCheckState();
    sliding_ = false;
    knob_ = from;
    if (slide_ == nullptr) {
        slide_ = new QVariantAnimation(this);
        slide_->setDuration(120);
        slide_->setEasingCurve(QEasingCurve::OutCubic);
        connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            knob_ = value.toDouble();
            update();
        });
    }
    slide_->stop();
    slide_->setStartValue(knob_);
    slide_->setEndValue(isChecked() ? 1.0 : 0.0);
    slide_->start();
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(QPointF((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0),
                       QSizeF(trackWidth, trackHeight));
    QPainterPath shape;
    shape.addRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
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
    painter.drawEllipse(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(darkLook ? QColor(236, 236, 236) : QColor(Qt::white));
    painter.drawEllipse(knob);
    painter.setOpacity(1);
    if (style::showsFocus(this)) style::drawFocusRing(painter, shape);
}

Capsule::Capsule(const QString& text, const QFont& font, QColor textColor, QColor fill, int horizontal,
                 int vertical, QWidget* parent)
    : QLabel(text, parent), fill_(fill) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(horizontal, vertical, horizontal, vertical);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTextColor(this, textColor);
}

void Capsule::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        const QRectF area(rect());
        shape.addRoundedRect(area, area.height() / 2, area.height() / 2);
        painter.fillPath(shape, fill_);
    }
    QLabel::paintEvent(event);
}

Spinner::Spinner(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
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
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double outer = size_ / 2.0, inner = outer * 0.45;
    QPen pen(style::secondary());
    pen.setWidthF(std::max(1.5, size_ / 12.0));
    pen.setCapStyle(Qt::RoundCap);
    // Twelve spokes, the newest darkest, fading behind it as it turns.
    for (int spoke = 0; spoke < 12; ++spoke) {
        const int age = (step_ - spoke + 12) % 12;
        pen.setColor(style::faded(style::primary(), 1.0 - age / 13.0));
        painter.setPen(pen);
        painter.save();
        painter.rotate(spoke * 30.0);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        painter.restore();
    }
}

void Spinner::showEvent(QShowEvent*) {
    timer_.start();
}

void Spinner::hideEvent(QHideEvent*) {
    timer_.stop();
}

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
    content_->hide();
    connect(toggle_, &QToolButton::toggled, this, [this](bool open) {
        showChevron();
        content_->setVisible(open);
    });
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

bool applicationQuitting() {
    return quitting;
}

void setApplicationQuitting(bool value) {
    quitting = value;
}

QKeySequence quitKeys() {
    return QKeySequence(Qt::CTRL | Qt::Key_Q);
}

void quitsOnShortcut(QWidget* window) {
    auto* quit = new QShortcut(quitKeys(), window);
    QObject::connect(quit, &QShortcut::activated, qApp, &QApplication::quit);
}

Sheet::Sheet(QWidget* parent) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    quitsOnShortcut(this);
}

void Sheet::finish() {
    finishing_ = true;
    hide();
}

void Sheet::reject() {
    if (finishing_) return QDialog::reject();
    if (dismissed) dismissed();
}

void Sheet::closeEvent(QCloseEvent* event) {
    if (finishing_ || quitting) return QDialog::closeEvent(event);
    event->ignore();
    if (dismissed) dismissed();
}

ConfirmSheet::ConfirmSheet(const QString& title, const QString& message, const QString& action,
                           bool destructive, std::function<void()> act, QWidget* parent)
    : Sheet(parent), act_(std::move(act)), destructive_(destructive) {
    setObjectName(QStringLiteral("confirmation"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(420);
    dismissed = [this] { choose(false); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(8);
    title_ = makeLabel(title, style::weighted(style::headline(), QFont::Bold), std::nullopt, this);
    message_ = makeLabel(message, style::body(), style::secondary(), this);
    layout->addWidget(title_);
    layout->addWidget(message_);
    layout->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = makeButton(localized("Cancel"), style::ButtonKind::standard, true, this);
    action_ = makeButton(action, destructive ? style::ButtonKind::standard : style::ButtonKind::prominent,
                         true, this);
    if (destructive) style::setDestructive(action_);
    action_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(action_);
    layout->addLayout(buttons);
    setFixedHeight(layout->totalHeightForWidth(420));
    connect(cancel_, &QPushButton::clicked, this, [this] { choose(false); });
    connect(action_, &QPushButton::clicked, this, [this] { choose(true); });
    paintColors();
    style::onAppearanceChange(this, [this] { paintColors(); });
}

void ConfirmSheet::paintColors() {
    setTextColor(title_, style::primary());
    setTextColor(message_, style::secondary());
}

void ConfirmSheet::choose(bool act) {
    // Closed first: the action may open the run sheet over the window.
    auto action = std::move(act_);
    act_ = nullptr;
    finish();
    close();
    if (act && action) action();
}

} // namespace hushmark::window
