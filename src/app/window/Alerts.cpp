#include "app/window/Alerts.hpp"

#include "app/window/Controls.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace hushmark::window {

namespace {

constexpr int alertWidth = 260;

// A panel of the size its content takes at its width, which can't be stretched or zoomed, as the Mac
// draws its alerts and its About panel.
void fixSize(QDialog& panel, int width) {
    panel.setFixedSize(width, panel.heightForWidth(width));
}

QLabel* centred(QLabel* label) {
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// The window an alert belongs to: the active one, or, while none is (the one an alert just left is
// being made active again), the application's window on screen.
QWidget* keyWindow() {
    if (QWidget* active = QApplication::activeWindow()) return active;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowType() == Qt::Window) return widget;
    return nullptr;
}

// The window that had the keyboard before a panel took it: it is made active again once the panel
// closes, as the Mac's key window is after an alert, and so its control that had it gets it back.
class KeyboardReturn {
public:
    KeyboardReturn() : window_(keyWindow()) {}
    void giveBack() const {
        if (window_ == nullptr || !window_->isVisible() || QApplication::activeWindow() == window_) return;
        window_->activateWindow();
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

AlertPanel::AlertPanel(const Alert& alert, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("alert"));
    // A title bar without buttons: the alert's own buttons (and Escape) answer it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20 - style::focusMargin);
    layout->setSpacing(10);
    layout->addWidget(appIcon(64), 0, Qt::AlignHCenter);
    title_ = centred(wrappingLabel(alert.title, style::weighted(style::headline(), QFont::Bold)));
    layout->addWidget(title_);
    if (!alert.text.isEmpty()) layout->addWidget(centred(wrappingLabel(alert.text, style::callout())));
    layout->addSpacing(6);
    const QStringList names = alert.buttons.isEmpty() ? QStringList{localized("OK")} : alert.buttons;
    // The default button, the first, stands at the trailing end, as on the Mac.
    auto* row = new QHBoxLayout;
    row->setSpacing(8 - 2 * style::focusMargin);
    for (int at = 0; at < names.size(); ++at) {
        const bool first = at == 0;
        auto* button = makeButton(
            names[at], first ? style::ButtonKind::prominent : style::ButtonKind::standard, false, this);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (first) button->setDefault(true);
        if (names[at] == localized("Cancel")) cancel_ = at;
        connect(button, &QPushButton::clicked, this, [this, at] { choose(at); });
        buttons_.push_back(button);
        row->insertWidget(0, button);
    }
    layout->addLayout(row);
    fixSize(*this, alertWidth);
}

void AlertPanel::choose(int button) {
    chosen_ = button;
    done(button == cancel_ ? QDialog::Rejected : QDialog::Accepted);
}

void AlertPanel::reject() {
    if (cancel_ >= 0) return choose(cancel_);
    if (buttons_.size() == 1) return choose(0);
}

AboutPanel::AboutPanel(const Alert& about, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("about"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The close button alone.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 22, 20, 22);
    layout->setSpacing(6);
    layout->addWidget(appIcon(64), 0, Qt::AlignHCenter);
    layout->addSpacing(6);
    QFont bold = style::weighted(style::headline(), QFont::Bold);
    bold.setPixelSize(14);
    name_ = centred(wrappingLabel(about.title, bold));
    QFont small = style::body();
    small.setPixelSize(11);
    version_ = centred(wrappingLabel(about.text, small, style::secondary()));
    credits_ = centred(wrappingLabel(about.credits, small, style::secondary()));
    credits_->setObjectName(QStringLiteral("credits"));
    layout->addWidget(name_);
    layout->addWidget(version_);
    layout->addSpacing(8);
    layout->addWidget(credits_);
    fixSize(*this, 280);
    style::onAppearanceChange(this, [this] {
        for (QLabel* secondary : {version_, credits_}) setTextColor(secondary, style::secondary());
    });
}

AboutPanel* AboutPanel::show(const Alert& about) {
    static QPointer<AboutPanel> shown;
    if (shown == nullptr) shown = new AboutPanel(about);
    if (!shown->isVisible())
        connect(
            shown, &QDialog::finished, shown, [back = KeyboardReturn()] { back.giveBack(); },
            Qt::SingleShotConnection);
    shown->QDialog::show();
    shown->raise();
    shown->activateWindow();
    return shown;
}

int presentAlert(const Alert& alert) {
    if (!alert.credits.isEmpty()) {
        AboutPanel::show(alert);
        return 0;
    }
    const KeyboardReturn back;
    AlertPanel panel(alert, keyWindow());
    panel.exec();
    back.giveBack();
    return panel.chosen();
}

} // namespace hushmark::window
