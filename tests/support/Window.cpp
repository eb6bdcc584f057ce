/*
 * Drives the real window application inside the test process and reads back what it shows. Every
 * test points the platform layer at its own simulated Mac, starts the app there, turns the event
 * loop by hand until the model has loaded, then reads widget texts or saves pictures. One
 * QApplication serves the whole process, while the app under test is made in start and dropped in
 * TearDown. The model and window exist only after start, so it comes before the helpers that use
 * them.
 */
#include "Window.hpp"

#include "app/window/MainWindow.hpp"
#include "app/window/Style.hpp"
#include "core/Engine.hpp"
#include "platform/Files.hpp"
#include "platform/Paths.hpp"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QThreadPool>
#include <fstream>

namespace testing_support {

namespace {

// The offscreen platform with a screen of a common size, and a small one to its right (a laptop's
// 1024 by 700); the platform's own is smaller than the window.
void useScreens() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // A platform chosen from outside wins. Once set below, the variable reads
    // "offscreen:configfile=...", so later calls also stop here.
    if (!platform.isEmpty() && platform != "offscreen") return;
    static const TempFolder folder("screens");
    const auto file = folder.path() / "screens.json";
    std::ofstream(file) << R"({"screens": [
        {"name": "Main", "x": 0, "y": 0, "width": 1440, "height": 900},
        {"name": "Small", "x": 1440, "y": 0, "width": 1024, "height": 700}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + file.c_str());
}

// QApplication keeps references to argc and argv, so both are static, and the screens must be set
// up before it is constructed. It is never deleted and lasts until the process ends.
QApplication& application() {
    useScreens();
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Samples every third pixel both ways, so a difference that falls only between the samples goes
// unseen.
bool varied(const QImage& image) {
    if (image.isNull() || image.width() == 0 || image.height() == 0) return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first) return true;
    return false;
}

} // namespace

WindowTest::WindowTest(std::vector<std::string> init) : mac(init) {
    application();
}

void WindowTest::SetUp() {
    hushmark::platform::useMac(mac.root());
    hushmark::Engine::setFolder(std::nullopt);
}

// The order matters: the app goes first, then pool jobs finish and their queued events are
// delivered, all while the simulated Mac is still in force.
void WindowTest::TearDown() {
    app.reset();
    QThreadPool::globalInstance()->waitForDone();
    pump();
    hushmark::platform::useMac(std::nullopt);
}

// The condition is tested before the clock, so one that already holds returns true at once, even
// with zero seconds.
bool WindowTest::waitUntil(const std::function<bool()>& condition, double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void WindowTest::pump(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void WindowTest::start() {
    app = std::make_unique<hushmark::window::HushmarkApp>();
    app->launch();
    // A failed assertion leaves only this function; the calling test goes on unless it checks for
    // the failure.
    ASSERT_TRUE(waitUntil([&] { return !model().loadingModels(); }));
    pump();
}

void WindowTest::skipWelcome() {
    model().closeWelcome();
    pump();
}

QStringList WindowTest::texts(const QWidget* root) {
    QStringList found;
    for (const QWidget* widget : root->findChildren<QWidget*>()) {
        // Visibility is judged relative to root, so this also works while root itself is not on
        // screen.
        if (!widget->isVisibleTo(root)) continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
            found << label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
                 button && !button->text().isEmpty())
            found << button->text();
    }
    return found;
}

bool WindowTest::shows(const QWidget* root, const QString& text) {
    return texts(root).contains(text);
}

void WindowTest::screenshot(QWidget* widget, const std::string& name) {
    savePictures(widget, pictures.path(), name);
}

void settleViews(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Plain processEvents does not carry out deleteLater outside a running loop, so those
        // events are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void savePictures(QWidget* widget, const std::filesystem::path& folder, const std::string& name) {
    namespace style = hushmark::window::style;
    const style::Appearance before = style::appearance();
    for (const bool dark : {false, true}) {
        style::Appearance look = before;
        look.dark = dark;
        style::setAppearance(look);
        settleViews();
        savePicture(widget, folder, name + (dark ? "-dark" : "-light"));
    }
    // A failed assertion in savePicture returns only from there, so the earlier appearance is
    // still restored.
    style::setAppearance(before);
    settleViews();
}

void savePicture(QWidget* widget, const std::filesystem::path& folder, const std::string& name) {
    const QImage image = widget->grab().toImage();
    const QString file = QString::fromStdString((folder / (name + ".png")).string());
    ASSERT_TRUE(image.save(file, "PNG"));
    // The picture is read back from disk, so the file itself is checked and not just the image in
    // memory.
    EXPECT_TRUE(varied(QImage(file))) << name;
    // Kept for a person to look at when asked for.
    if (const char* keep = std::getenv("HUSHMARK_SCREENSHOTS"))
        image.save(QString::fromStdString(std::string(keep) + "/" + name + ".png"), "PNG");
}

std::string WindowTest::opened() const {
    return hushmark::platform::readFile(mac.root() / ".macsim" / "opened.log").value_or("");
}

} // namespace testing_support
