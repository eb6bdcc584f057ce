// The window on a fresh simulated Mac for tests: one application object for the process, the
// model's jobs run by the real executor, and helpers that wait for the event loop and read widgets.
#pragma once

#include "Run.hpp"
#include "app/window/HushmarkApp.hpp"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

class WindowTest : public ::testing::Test {
protected:
    explicit WindowTest(std::vector<std::string> init = {"--auto", "--time-scale", "50", "--model-bytes",
                                                         "2000000"});
    void SetUp() override;
    void TearDown() override;

    /// Runs the event loop until the condition holds; false after the seconds passed.
    static bool waitUntil(const std::function<bool()>& condition, double seconds = 30);
    /// Runs the event loop for a moment.
    static void pump(int milliseconds = 50);

    /// Starts the application: the model reads the Mac, the window shows; waits for the first loads.
    void start();
    hushmark::AppModel& model() { return app->model(); }
    hushmark::window::MainWindow& window() { return app->window(); }
    /// Closes the welcome sheet a fresh Mac opens with.
    void skipWelcome();

    /// The texts of the labels and buttons shown inside the widget, in creation order.
    static QStringList texts(const QWidget* root);
    static bool shows(const QWidget* root, const QString& text);
    /// Saves the widget's pictures, light and dark, under the test's folder (see `savePictures`).
    void screenshot(QWidget* widget, const std::string& name);
    /// The Mac's record of opened files and addresses.
    std::string opened() const;

    SimulatedMac mac;
    TempFolder pictures{"window-pictures"};
    std::unique_ptr<hushmark::window::HushmarkApp> app;
};

/// Saves the widget's picture as <folder>/<name>.png and checks that it is not one flat colour; a copy
/// goes to HUSHMARK_SCREENSHOTS when that is set.
void savePicture(QWidget* widget, const std::filesystem::path& folder, const std::string& name);
/// The widget in both appearances, as <name>-light.png and <name>-dark.png; the views are drawn again
/// in each, and the appearance in force before comes back after.
void savePictures(QWidget* widget, const std::filesystem::path& folder, const std::string& name);
/// Runs the event loop for a moment and deletes what views left for deletion.
void settleViews(int milliseconds = 60);

} // namespace testing_support
