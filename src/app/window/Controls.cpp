#include "app/window/Controls.hpp"

#include "app/model/L10n.hpp"
#include "app/window/Style.hpp"

#include <QCloseEvent>
#include <QFrame>
#include <QPainter>
#include <QVBoxLayout>

namespace hushmark::window {

QString localized(const std::string& key, const std::vector<std::string>& arguments) {
    return QString::fromStdString(arguments.empty() ? L(key) : localizedFormat(key, arguments));
}

void setTextColor(QWidget* widget, QColor color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void makeProminent(QWidget* button) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, style::accent());
    palette.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(palette);
}

QLabel* makeLabel(const QString& text, const QFont& font, std::optional<QColor> color, QWidget* parent,
                  bool wrap) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    // Wrapping makes the label's height follow its width, so it grows instead of being cut.
    label->setWordWrap(wrap);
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

QFrame* makeDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    setTextColor(line, style::faded(style::secondary(), 0.35));
    return line;
}

Observation::Observation(AppModel& model, std::function<void()> changed)
    : model_(model), token_(model.observe(std::move(changed))) {}

Observation::~Observation() {
    model_.stopObserving(token_);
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
        pen.setColor(style::faded(style::secondary(), 1.0 - age / 13.0));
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
    toggle_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px 0; }"));
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setArrowType(Qt::RightArrow);
    layout->addWidget(toggle_);
    content_->setParent(this);
    layout->addWidget(content_);
    content_->hide();
    connect(toggle_, &QToolButton::toggled, this, [this](bool open) {
        toggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        content_->setVisible(open);
    });
}

bool Disclosure::isOpen() const {
    return toggle_->isChecked();
}

void Disclosure::setOpen(bool open) {
    toggle_->setChecked(open);
}

Sheet::Sheet(QWidget* parent) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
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
    if (finishing_) return QDialog::closeEvent(event);
    event->ignore();
    if (dismissed) dismissed();
}

} // namespace hushmark::window
