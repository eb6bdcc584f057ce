#include "Run.hpp"
#include "app/window/MainWindow.hpp"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

bool nonEmpty(const QImage& image) {
    if (image.isNull() || image.width() == 0 || image.height() == 0) return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first) return true;
    return false;
}

std::string mapsOf(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    return std::string(std::istreambuf_iterator<char>(maps), {});
}

// Whether the process has a handler for SIGTERM (its "SigCgt" mask in /proc).
bool catchesTermination(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

} // namespace

TEST(Window, MainWindowShowsAndGrabsToANonEmptyPicture) {
    int argc = 1;
    char name[] = "window_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    hushmark::window::MainWindow window;
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Hushmark"));

    testing_support::TempFolder folder("window");
    const QString file = QString::fromStdString((folder.path() / "main-window.png").string());
    ASSERT_TRUE(window.grab().save(file, "PNG"));
    EXPECT_TRUE(nonEmpty(QImage(file)));
}

TEST(Window, AppCommandLoadsTheModuleAndQuitsWhenAsked) {
    testing_support::SimulatedMac mac;
    const pid_t child = fork();
    if (child == 0) {
        setenv("HUSHMARK_MAC_ROOT", mac.root().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(testing_support::hushmark().c_str(), "hushmark", "app", "ignored", "arguments", nullptr);
        _exit(127);
    }
    bool loaded = false;
    for (int i = 0; i < 200 && !loaded; ++i) {
        const std::string maps = mapsOf(child);
        loaded = maps.find("hushmark-app.so") != std::string::npos &&
                 maps.find("libQt6Widgets") != std::string::npos;
        if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(loaded);
    // Asked to quit only once the application catches the request (a busy machine loads Qt slowly).
    for (int i = 0; i < 400 && !catchesTermination(child); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Window, TheCommandLineProgramDoesNotLinkQt) {
    auto outcome = testing_support::run("/usr/bin/ldd", {testing_support::hushmark().string()});
    ASSERT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("libhushmark.so"), std::string::npos);
    EXPECT_EQ(outcome.out.find("Qt"), std::string::npos) << outcome.out;
}
