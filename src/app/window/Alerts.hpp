// The application's own panels, as the Mac draws them: the standard About panel, and the alerts of
// the application menu's actions (the icon, a bold title, the informative text, and the buttons with
// the default one in the accent colour).
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

class QLabel;
class QPushButton;

namespace hushmark::window {

/// One of the application's alerts, or the About panel.
struct Alert {
    QString title;
    QString text; ///< the informative text
    /// The buttons, the first one the default; none means the one OK button.
    QStringList buttons;
    /// Only the About panel has credits.
    QString credits;
};

/// An alert, run modally for the whole application.
class AlertPanel : public QDialog {
    Q_OBJECT

public:
    explicit AlertPanel(const Alert& alert, QWidget* parent = nullptr);
    /// The button chosen, by its place in the alert's list (0 for OK); -1 for none.
    int chosen() const { return chosen_; }
    QLabel* title() const { return title_; }
    const std::vector<QPushButton*>& buttons() const { return buttons_; }

public slots:
    /// Escape: the "Cancel" button when the alert has one, the one button when it has only that.
    void reject() override;

private:
    void choose(int button);

    QLabel* title_;
    std::vector<QPushButton*> buttons_;
    int cancel_ = -1;
    int chosen_ = -1;
};

/// The standard About panel: the icon, the name in bold, the version, and the credits in 11 points in
/// the secondary colour. It stays open beside the window until closed, as the Mac's does.
class AboutPanel : public QDialog {
    Q_OBJECT

public:
    explicit AboutPanel(const Alert& about, QWidget* parent = nullptr);
    QLabel* name() const { return name_; }
    QLabel* version() const { return version_; }
    QLabel* credits() const { return credits_; }

    /// Shows the panel; one at a time.
    static AboutPanel* show(const Alert& about);

private:
    QLabel* name_;
    QLabel* version_;
    QLabel* credits_;
};

/// Shows the alert (or, with credits, the About panel) and gives the button chosen.
int presentAlert(const Alert& alert);

} // namespace hushmark::window
