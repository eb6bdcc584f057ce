// One tweak in the review sheet: whether the run applies it or puts it back, its title, a lock when
// the profile holds it in place, and on request the command or profile key behind each change.
#pragma once

#include "core/Tweaks.hpp"

#include <QWidget>

class QLabel;

namespace hushmark::window {

class ChangeRow : public QWidget {
    Q_OBJECT

public:
    ChangeRow(const Tweak& tweak, bool adding, bool showCommands, QWidget* parent = nullptr);
    void setShowCommands(bool show);

    const Tweak& tweak() const { return tweak_; }
    bool adding() const { return adding_; }
    /// The lock symbol, or nothing when no change of the tweak comes from the profile.
    QLabel* lock() const { return lock_; }
    QWidget* commands() const { return commands_; }

private:
    Tweak tweak_;
    bool adding_;
    QLabel* lock_ = nullptr;
    QWidget* commands_;
};

} // namespace hushmark::window
