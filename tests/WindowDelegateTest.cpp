// The application delegate's actions: the About panel, the release check with a fake HTTP client,
// the Qt Network client against a server on this machine, and installing the command link.
#include "Window.hpp"
#include "app/window/Alerts.hpp"
#include "app/window/AppDelegate.hpp"
#include "app/window/NetworkClient.hpp"
#include "app/window/Style.hpp"
#include "core/Shell.hpp"
#include "platform/Paths.hpp"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

using namespace hushmark;
using namespace hushmark::window;
using testing_support::WindowTest;
namespace fs = std::filesystem;

namespace {

// Records every alert and answers with the given button.
class Alerts {
public:
    // Swaps the handler that AppDelegate::present calls, so an alert is noted and answered at once
    // with no panel and no wait. The answer is an index into the alert's buttons: for {"Install",
    // "Cancel"}, 0 is Install and 1 is Cancel. One object gives the same answer to every alert it
    // sees.
    explicit Alerts(int answer = 0) {
        previous_ = AppDelegate::present.replace([this, answer](const Alert& alert) {
            shown.push_back(alert);
            return answer;
        });
    }
    // Puts back whatever handler was there before, not a fixed default. Nested objects therefore
    // have to go in the reverse order of their making, which scopes ensure.
    ~Alerts() { AppDelegate::present.replace(previous_); }
    // The handler holds this object's address and the destructor restores a shared hook, so a copy
    // would restore it a second time while the notes still went to the first object.
    Alerts(const Alerts&) = delete;
    Alerts& operator=(const Alerts&) = delete;
    std::vector<Alert> shown;

private:
    std::function<int(const Alert&)> previous_;
};

// Stands in for the network during a release check: keeps the requests it is given and answers
// them with one fixed response. The hook holds a maker of clients, not a client, hence the lambda
// that returns a lambda.
class FakeClient {
public:
    explicit FakeClient(Updates::Response response) {
        previous_ = AppDelegate::updateClient.replace([this, response] {
            return [this, response](const Updates::Request& request,
                                    std::function<void(Updates::Response)> done) {
                requests.push_back(request);
                // Answers before the client call returns, so any delay a test sees before the
                // alert comes from the delegate, not from here.
                done(response);
            };
        });
    }
    ~FakeClient() { AppDelegate::updateClient.replace(previous_); }
    FakeClient(const FakeClient&) = delete;
    FakeClient& operator=(const FakeClient&) = delete;
    std::vector<Updates::Request> requests;

private:
    std::function<Updates::Client()> previous_;
};

// An answer that arrived, whatever its status: the empty error keeps a 403 or 429 apart from a
// request that failed, such as a time-out.
Updates::Response reply(int status, const std::string& body) {
    return {std::nullopt, status, body};
}

} // namespace

TEST_F(WindowTest, TheAboutPanelAndTheReleaseCheck) {
    {
        // The block ends this recorder before the cases below install their own.
        Alerts alerts;
        AppDelegate::showAbout();
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0].title, "Hushmark");
        EXPECT_EQ(alerts.shown[0].text, "Version 1.2.2");
        EXPECT_EQ(alerts.shown[0].credits, "Debloats macOS and can undo every change.");
    }
    struct Case {
        Updates::Response response;
        QString title;
        QString text;
        // Empty means the alert names no buttons of its own; AlertPanel then shows a single OK.
        QStringList buttons;
    };
    // The running version is 1.2.2, so the cases are the same release, an older one, a newer one
    // and two refusals. Tags come with and without the leading "v", and the texts show the version
    // without it. The older release has no html_url, which must not matter when there is nothing
    // to download. A new app version means changing these texts and tags.
    const Case cases[] = {
        {reply(
             200,
             R"({"tag_name": "v1.2.2", "html_url": "https://github.com/hushmark/hushmark/releases/tag/v1.2.2"})"),
         "Hushmark is up to date.",
         "You have 1.2.2, the latest version.",
         {}},
        {reply(200, R"({"tag_name": "1.2.1"})"),
         "Hushmark is up to date.",
         "You have 1.2.2, the latest version.",
         {}},
        {reply(
             200,
             R"({"tag_name": "v1.2.3", "html_url": "https://github.com/hushmark/hushmark/releases/tag/v1.2.3"})"),
         "Hushmark 1.2.3 is available.",
         "You have 1.2.2. Download the new version from GitHub and replace this app with it.",
         {"Download", "Not Now"}},
        {reply(403, "{}"),
         "Hushmark couldn't check for updates.",
         "GitHub is limiting requests right now. Try again in a while.",
         {}},
        {reply(429, "{}"),
         "Hushmark couldn't check for updates.",
         "GitHub is limiting requests right now. Try again in a while.",
         {}},
    };
    for (const auto& entry : cases) {
        // A new client and recorder for every case, so the counts and shown[0] below belong to
        // this case alone.
        FakeClient client(entry.response);
        Alerts alerts;
        AppDelegate::checkForUpdates();
        EXPECT_TRUE(alerts.shown.empty()) << "the check answers later, on the main loop";
        ASSERT_TRUE(waitUntil([&] { return !alerts.shown.empty(); }, 5));
        // Comparing the whole list checks two things: exactly one request went out, and it equals
        // the one Updates::request() builds.
        EXPECT_EQ(client.requests, std::vector<Updates::Request>{Updates::request()});
        EXPECT_EQ(alerts.shown[0].title, entry.title);
        EXPECT_EQ(alerts.shown[0].text, entry.text);
        EXPECT_EQ(alerts.shown[0].buttons, entry.buttons);
    }
    // "Download" opens the release's page.
    FakeClient client(reply(
        200,
        R"({"tag_name": "v2.0", "html_url": "https://github.com/hushmark/hushmark/releases/tag/v2.0"})"));
    // 0 is the first button, "Download".
    Alerts download(0);
    AppDelegate::checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return !download.shown.empty(); }, 5));
    // The newline closes the match, so a longer address that merely begins with this one doesn't
    // pass.
    EXPECT_NE(opened().find("address https://github.com/hushmark/hushmark/releases/tag/v2.0\n"),
              std::string::npos);
}

TEST_F(WindowTest, TheAboutPanelAndTheAlertsAreTheMacsOwn) {
    start();
    skipWelcome();
    // The standard About panel: the name in bold, the credits small and secondary.
    AboutPanel* about =
        AboutPanel::show({"Hushmark", "Version 1.2.2", {}, "Debloats macOS and can undo every change."});
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(about->findChildren<QPushButton*>().isEmpty()) << "a panel, not an alert";
    EXPECT_GE(about->name()->font().weight(), QFont::Bold);
    EXPECT_EQ(about->credits()->font().pixelSize(), 11);
    EXPECT_EQ(about->credits()->palette().color(QPalette::WindowText), style::secondary());
    EXPECT_EQ(about->credits()->text(), "Debloats macOS and can undo every change.");
    // The second call passes other credits and still gets the same panel back.
    EXPECT_EQ(AboutPanel::show({"Hushmark", "Version 1.2.2", {}, "x"}), about) << "one at a time";
    // Neither panel can be stretched or zoomed; the About panel closes with its close button.
    const auto fixedWithout = [](const QDialog& panel, Qt::WindowFlags buttons) {
        // Equal minimum and maximum sizes leave no room to resize. The flags are tested as a mask:
        // one of the given buttons being present is enough to fail.
        EXPECT_EQ(panel.minimumSize(), panel.maximumSize()) << panel.objectName().toStdString();
        EXPECT_EQ(panel.size(), panel.minimumSize()) << panel.objectName().toStdString();
        EXPECT_FALSE(panel.windowFlags() & buttons) << panel.objectName().toStdString();
    };
    fixedWithout(*about, Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(about->windowFlags() & Qt::WindowCloseButtonHint);
    screenshot(about, "about");
    about->close();

    // An alert: its title in bold, the default button in the accent colour at the trailing end.
    AlertPanel alert(
        {"Install the hushmark command?", "This links the command to this app.", {"Install", "Cancel"}, {}});
    // Shown without a modal loop, so the test goes on; the events are then processed so that the
    // buttons have their places before x() is compared.
    alert.show();
    QApplication::processEvents();
    EXPECT_GE(alert.title()->font().weight(), QFont::Bold);
    ASSERT_EQ(alert.buttons().size(), 2u);
    EXPECT_TRUE(alert.buttons()[0]->isDefault());
    EXPECT_EQ(alert.buttons()[0]->property("hushmarkButtonKind").toString(), "prominent");
    // The list's order is the order of the answers, not of the screen: button 0 stands to the
    // right of button 1.
    EXPECT_GT(alert.buttons()[0]->x(), alert.buttons()[1]->x());
    fixedWithout(alert,
                 Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    screenshot(&alert, "alert");
    AlertPanel ok({"Hushmark is up to date.", "You have 1.2.2, the latest version.", {}, {}});
    ASSERT_EQ(ok.buttons().size(), 1u);
    EXPECT_EQ(ok.buttons()[0]->text(), "OK");
    // With a single button, rejecting gives 0; with Install and Cancel, Escape gives 1, as the
    // test of the keys below checks.
    ok.reject();
    EXPECT_EQ(ok.chosen(), 0) << "Escape answers the one button";
}

// Presses the key in the modal alert once it shows, and gives the alert's answer.
static int answerWithKey(const Alert& alert, Qt::Key key) {
    // The call to present at the end blocks until the alert is answered, so the key has to come
    // from a timer set up beforehand, which fires inside the alert's own event loop.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            // Stopped before the key is sent, so later ticks can't press it again.
            timer.stop();
            QTest::keyClick(box, key);
            // An alert the key leaves open is closed, so the test fails instead of hanging.
            QTimer::singleShot(2000, box, [box] { static_cast<QDialog*>(box)->QDialog::done(-1); });
        }
    });
    timer.start(20);
    return AppDelegate::present(alert);
}

TEST_F(WindowTest, EscapeInAnAlertAnswersCancel) {
    EXPECT_EQ(answerWithKey({"Install the hushmark command?", "", {"Install", "Cancel"}, {}}, Qt::Key_Escape),
              1);
    EXPECT_EQ(answerWithKey({"Install the hushmark command?", "", {"Install", "Cancel"}, {}}, Qt::Key_Return),
              0);
}

TEST_F(WindowTest, TheNetworkClientReadsStatusBodyAndTimeOut) {
    QTcpServer server;
    // No port is given, so the system picks a free one; the request's address takes it from
    // serverPort().
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    bool answer = true;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // The socket is captured by value because the local pointer is gone once the outer handler
        // returns; the test's own variables outlive both.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            received += socket->readAll();
            // The request may arrive in pieces, so they are gathered until the blank line that
            // ends the headers; a GET has no body to wait for. The flag is read through a
            // reference, so clearing it later silences this same server.
            if (answer && received.contains("\r\n\r\n"))
                socket->write(
                    "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        });
    });
    // Just the address is changed, so the headers checked below are those of the real release
    // check.
    Updates::Request request = Updates::request();
    request.url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/repos/latest";
    std::optional<Updates::Response> response;
    networkClient()(request, [&](Updates::Response got) { response = std::move(got); });
    ASSERT_TRUE(waitUntil([&] { return response.has_value(); }, 10));
    // A 429 is still an answer: it arrives as status and body, with no error set.
    EXPECT_FALSE(response->error);
    EXPECT_EQ(response->status, 429);
    EXPECT_EQ(response->body, "{}");
    EXPECT_TRUE(received.startsWith("GET /repos/latest HTTP/1.1\r\n"));
    EXPECT_TRUE(received.contains("Accept: application/vnd.github+json\r\n"));

    // A server that never answers runs into the time-out.
    answer = false;
    received.clear();
    request.timeoutSeconds = 0.3;
    // Without this, the earlier response would end the next wait at once.
    response.reset();
    networkClient()(request, [&](Updates::Response got) { response = std::move(got); });
    ASSERT_TRUE(waitUntil([&] { return response.has_value(); }, 10));
    ASSERT_TRUE(response->error);
    EXPECT_EQ(response->error->code, -1001);
    EXPECT_EQ(response->error->localizedDescription(), "The request timed out.");
}

TEST_F(WindowTest, InstallingTheCommandLink) {
    const auto previousUser = Shell::userID.replace([] { return 501u; }); // the dialog road, also as root
    const bool wasInApp = Shell::inApp.exchange(true);
    const fs::path link = platform::path("/usr/local/bin/hushmark");
    const std::string executable = platform::executablePath().string();
    {
        // 1 is Cancel: the question is asked once and nothing follows it.
        Alerts declined(1);
        AppDelegate::installCommandLineTool();
        ASSERT_EQ(declined.shown.size(), 1u);
        EXPECT_EQ(declined.shown[0].title, "Install the hushmark command?");
        EXPECT_EQ(declined.shown[0].text,
                  "This links /usr/local/bin/hushmark to this app, so you can run hushmark in Terminal. If "
                  "you move "
                  "or delete the app, the command stops working. macOS asks for your password.");
        EXPECT_EQ(declined.shown[0].buttons, (QStringList{"Install", "Cancel"}));
        // symlink_status looks at the link itself, so even a link to a missing file would count as
        // present here.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    }
    {
        // Both alerts get 0: Install for the question, then the notice of the result.
        Alerts installed(0);
        AppDelegate::installCommandLineTool();
        ASSERT_EQ(installed.shown.size(), 2u);
        EXPECT_EQ(installed.shown[1].title, "The hushmark command is installed.");
        EXPECT_EQ(installed.shown[1].text, "Open a new Terminal window and run hushmark status.");
        EXPECT_EQ(fs::read_symlink(link).string(), executable);
        EXPECT_EQ(testing_support::run("/bin/cat", {(mac.root() / ".macsim" / "dialog-prompt").string()}).out,
                  "Hushmark needs your password to install the hushmark command.");
    }
    {
        // Relies on the link made by the block before, so the order of these blocks matters.
        Alerts again(0);
        AppDelegate::installCommandLineTool();
        ASSERT_EQ(again.shown.size(), 1u) << "no question, no password";
        EXPECT_EQ(again.shown[0].title, "The hushmark command is already installed.");
        EXPECT_EQ(again.shown[0].text, "Open Terminal and run hushmark status.");
    }
    {
        // A link to an older copy is replaced after the question; a cancelled password dialog changes
        // nothing.
        fs::remove(link);
        fs::create_symlink("/Applications/Old.app/Contents/MacOS/hushmark", link);
        // The setting stays until "allow" below, so it covers just the first of the two attempts.
        ASSERT_EQ(mac.macsim({"dialog", "cancel"}).status, 0);
        Alerts cancelled(0);
        AppDelegate::installCommandLineTool();
        ASSERT_EQ(cancelled.shown.size(), 2u);
        EXPECT_EQ(cancelled.shown[1].title, "The hushmark command wasn't installed.");
        EXPECT_EQ(cancelled.shown[1].text, "Cancelled, so nothing that needs your password changed.");
        EXPECT_EQ(fs::read_symlink(link), "/Applications/Old.app/Contents/MacOS/hushmark");
        ASSERT_EQ(mac.macsim({"dialog", "allow"}).status, 0);
        // Takes over from the recorder above, which is still alive; its list stays at two alerts,
        // and the two are undone in reverse order.
        Alerts replaced(0);
        AppDelegate::installCommandLineTool();
        EXPECT_EQ(replaced.shown.back().title, "The hushmark command is installed.");
        EXPECT_EQ(fs::read_symlink(link).string(), executable);
    }
    {
        // The link has to go first: opening it for writing would follow it and overwrite the
        // running executable.
        fs::remove(link);
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the delegate looks.
        std::ofstream(link) << "a script of someone else's\n";
        Alerts other(0);
        AppDelegate::installCommandLineTool();
        ASSERT_EQ(other.shown.size(), 1u);
        EXPECT_EQ(other.shown[0].title, "Something else is already at /usr/local/bin/hushmark.");
        EXPECT_EQ(other.shown[0].text, "Hushmark left it as it is. Remove it first, then try again.");
        // Checked without following links, so a link put in the file's place would fail even if it
        // led to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
    }
    Shell::inApp = wasInApp;
    Shell::userID.replace(previousUser);
}
