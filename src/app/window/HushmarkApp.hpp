// The window application's structure: the one application model for the life of the process, the
// delegate, the main window and the program's menu commands.
#pragma once

#include "app/model/AppModel.hpp"
#include "app/window/AppDelegate.hpp"

#include <QObject>
#include <memory>

class QMenuBar;

namespace hushmark::window {

class MainWindow;
class QtExecutor;

class HushmarkApp : public QObject {
    Q_OBJECT

public:
    /// Makes the delegate, then the model, which reads the Mac before any window shows; then the window.
    HushmarkApp();
    ~HushmarkApp() override;

    /// Shows the main window and tells the delegate the launch is done.
    void launch();

    AppModel& model() { return *model_; }
    MainWindow& window() { return *window_; }
    AppDelegate& delegate() { return delegate_; }

    /// The program's commands in the menu bar.
    static void addCommands(QMenuBar& bar, AppModel& model);

protected:
    /// Sees the application's quit request before the windows are asked to close.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Quit, Cmd-Q or a termination request: a waiting run stops waiting as its Cancel would, and the
    /// sheets close without their dismissal actions, so nothing refuses the quit.
    void prepareToQuit();
    void followSheets();
    /// Gives the global thread pool back the threads it had before the first frame.
    void restorePool();

    AppDelegate delegate_;
    std::shared_ptr<QtExecutor> executor_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<MainWindow> window_;
    int poolThreads_ = 0;
};

} // namespace hushmark::window
