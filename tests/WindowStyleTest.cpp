// The window's one look: the Mac's appearance and accent colour, followed as they change; the label
// colours in their order; the symbols; the switch and the focus ring; the window used by keyboard.
#include "Window.hpp"
#include "app/window/ContentView.hpp"
#include "app/window/Controls.hpp"
#include "app/window/MainWindow.hpp"
#include "app/window/PendingBar.hpp"
#include "app/window/ReviewSheet.hpp"
#include "app/window/Sidebar.hpp"
#include "app/window/Style.hpp"
#include "app/window/pages/OverviewView.hpp"
#include "platform/Preferences.hpp"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <cmath>

using namespace hushmark;
using namespace hushmark::window;
using testing_support::WindowTest;

namespace {

namespace prefs = platform::preferences;

// An empty optional stands for an absent key, which is how the tests get back to light and blue.
// The ASSERT only leaves this helper, so a failed write is reported but the calling test runs on.
void setGlobal(const std::string& key, const std::optional<platform::Plist>& value) {
    ASSERT_EQ(prefs::setValue(key, value, prefs::anyApplication, prefs::Host::any), "");
}

// One fixed pixel format, with an alpha channel, lets pictures be compared with each other and
// their transparency be read.
QImage picture(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// A floating panel's picture: clear in its corners, a soft shade under its face, opaque in the middle.
void expectRoundOnAShadow(const QImage& panel, const std::string& what) {
    EXPECT_EQ(qAlpha(panel.pixel(0, 0)), 0) << what;
    EXPECT_EQ(qAlpha(panel.pixel(panel.width() - 1, 0)), 0) << what;
    // The fifth row from the bottom, at the middle column, must lie below the face yet inside the
    // shadow. The checks therefore need a panel that keeps a few pixels of margin under its face.
    const int under = qAlpha(panel.pixel(panel.width() / 2, panel.height() - 5));
    EXPECT_GT(under, 0) << what << ": the shadow";
    EXPECT_LT(under, 128) << what << ": the shadow";
    EXPECT_EQ(qAlpha(panel.pixel(panel.width() / 2, panel.height() / 2)), 255) << what;
}

// Whether some pixel of the picture is close to the colour.
bool holds(const QImage& image, const QColor& color) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The three channel differences are added up and must stay below 24. Against (0, 122,
            // 255) a pixel of (5, 128, 250) differs by 5 + 6 + 5 = 16 and counts. Alpha is not
            // compared, so a faint pixel with matching channels counts too.
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                    std::abs(pixel.blue() - color.blue()) <
                24)
                return true;
        }
    return false;
}

} // namespace

// Goes through the stored settings and never calls style::setAppearance, so it passes only if the
// running window notices the change by itself. Each step writes a key, waits for
// style::appearance() to show it, then pumps so that palette and widgets catch up before they are
// checked.
TEST_F(WindowTest, TheWindowFollowsTheMacsAppearanceWhileItIsOpen) {
    start();
    skipWelcome();
    model().setMoreTools(true);
    pump();
    EXPECT_FALSE(style::appearance().dark) << "a Mac without the setting is light";
    // Kept to the end of the test, where going back to light must give exactly this colour again.
    const QColor light = QApplication::palette().color(QPalette::Window);
    EXPECT_GT(light.lightness(), 200);

    setGlobal("AppleInterfaceStyle", platform::Plist("Dark"));
    // The new value arrives some time after the write, so the test waits for it. An ASSERT,
    // because none of the checks below mean anything while the appearance is still light.
    ASSERT_TRUE(waitUntil([] { return style::appearance().dark; }, 5));
    pump();
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 60);
    EXPECT_LT(window().content()->sidebar()->palette().color(QPalette::Window).lightness(), 60);
    EXPECT_GT(style::primary().lightness(), 200) << "light text on dark";

    // Stored as a number: 1 is orange, as in the table of the next test.
    setGlobal("AppleAccentColor", platform::Plist(std::int64_t{1}));
    ASSERT_TRUE(waitUntil([] { return style::appearance().accent == 1; }, 5));
    pump();
    EXPECT_EQ(style::accent(), style::orange());
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), style::orange());
    // The overview was drawn again: its prominent button is orange now.
    EXPECT_TRUE(holds(picture(window().content()->detail()), style::orange()));
    testing_support::savePicture(&window(), pictures.path(), "window-dark-orange");

    setGlobal("AppleInterfaceStyle", std::nullopt);
    setGlobal("AppleAccentColor", std::nullopt);
    // Two keys were removed and their changes may be noticed one after the other, so the wait is
    // for both.
    ASSERT_TRUE(waitUntil([] { return !style::appearance().dark && !style::appearance().accent; }, 5));
    pump();
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), light);
    EXPECT_EQ(style::accent(), QColor(0, 122, 255));
}

// Checks the mapping from stored value to colour, ten values in two appearances. It reads the
// settings by hand after each write, so it doesn't depend on the change being noticed.
TEST_F(WindowTest, TheAccentColourIsTheOneTheMacNames) {
    start();
    skipWelcome();
    // An empty `stored` means the key is absent, which is a case of its own: it gives blue.
    struct Case {
        std::optional<platform::Plist> stored;
        QColor light;
        QColor dark;
    };
    // The last two rows hold text instead of a number. "3" is read as 3 and gives green in both
    // appearances, while "pink" can't be read as a number and gives the same blue as an absent
    // key.
    const std::vector<Case> cases{
        {platform::Plist(std::int64_t{-1}), {142, 142, 147}, {152, 152, 157}}, // graphite
        {platform::Plist(std::int64_t{0}), {255, 59, 48}, {255, 69, 58}},      // red
        {platform::Plist(std::int64_t{1}), {255, 149, 0}, {255, 159, 10}},     // orange
        {platform::Plist(std::int64_t{2}), {255, 204, 0}, {255, 214, 10}},     // yellow
        {platform::Plist(std::int64_t{3}), {52, 199, 89}, {48, 209, 88}},      // green
        {std::nullopt, {0, 122, 255}, {10, 132, 255}},                         // blue
        {platform::Plist(std::int64_t{5}), {175, 82, 222}, {191, 90, 242}},    // purple
        {platform::Plist(std::int64_t{6}), {255, 45, 85}, {255, 55, 95}},      // pink
        {platform::Plist("3"), {52, 199, 89}, {48, 209, 88}},                  // a number as text
        {platform::Plist("pink"), {0, 122, 255}, {10, 132, 255}},              // not a number: blue
    };
    for (const auto& test : cases) {
        setGlobal("AppleAccentColor", test.stored);
        for (const bool dark : {false, true}) {
            // Light is tested as the absence of the key; a stored "Light" is checked after the
            // loop.
            setGlobal("AppleInterfaceStyle", dark ? std::optional(platform::Plist("Dark")) : std::nullopt);
            // Applied at once, so the colour checked below belongs to the values just written.
            style::setAppearance(style::readAppearance());
            EXPECT_EQ(style::accent(), dark ? test.dark : test.light)
                << (test.stored ? "set" : "absent") << (dark ? ", dark" : ", light");
        }
    }
    setGlobal("AppleInterfaceStyle", platform::Plist("Light"));
    EXPECT_FALSE(style::readAppearance().dark) << "only \"Dark\" is dark";
}

TEST_F(WindowTest, LabelColoursFallInTheirOrder) {
    start();
    skipWelcome();
    for (const bool dark : {false, true}) {
        // Set directly, without touching the stored settings, since only the colours derived from
        // the appearance matter here.
        style::setAppearance({dark, std::nullopt});
        const double secondary = style::secondary().alphaF(), tertiary = style::tertiary().alphaF(),
                     quaternary = style::quaternary().alphaF();
        // The comparisons are strict: two levels with the same opacity would fail, and so would a
        // faintest level that can't be seen at all.
        EXPECT_GT(style::primary().alphaF(), secondary);
        EXPECT_GT(secondary, tertiary);
        EXPECT_GT(tertiary, quaternary);
        EXPECT_GT(quaternary, 0);
        // Opacity multiplies: a faded tertiary is fainter than the tertiary itself.
        EXPECT_NEAR(style::faded(style::tertiary(), 0.5).alphaF(), tertiary * 0.5, 0.01);
        EXPECT_LT(style::faded(style::secondary(), 0.25).alphaF(), secondary);
    }
    // The appearance is shared by the whole program, so it is put back to its default for whatever
    // runs next.
    style::setAppearance({});
}

// Draws every name in the same colour and size and uses the pixels themselves as the map's key.
// Two names that share a drawing then meet at the same entry.
TEST_F(WindowTest, EverySymbolIsADrawingOfItsOwn) {
    start();
    skipWelcome();
    // Written out by hand; the symbols of the pages and of the tweak groups are added below, so a
    // new tweak group in allTweakGroups is covered without a change here.
    std::vector<std::string> names{"apple.intelligence",
                                   "arrow.clockwise",
                                   "arrow.uturn.backward",
                                   "arrow.uturn.backward.circle.fill",
                                   "checklist",
                                   "checkmark",
                                   "checkmark.seal",
                                   "checkmark.shield",
                                   "checkmark.shield.fill",
                                   "circle",
                                   "circle.fill",
                                   "exclamationmark.triangle",
                                   "exclamationmark.triangle.fill",
                                   "eye",
                                   "hand.raised",
                                   "info.circle",
                                   "internaldrive",
                                   "largecircle.fill.circle",
                                   "lock.fill",
                                   "minus.circle",
                                   "plus.circle.fill",
                                   "questionmark.circle",
                                   "questionmark.folder",
                                   "square.grid.2x2",
                                   "trash",
                                   "wifi.slash",
                                   "chevron.right",
                                   "chevron.down"};
    for (const Page& page : {Page::overview(), Page::intelligence(), Page::backgroundItems(),
                             Page::storagePage(), Page::changes()})
        names.push_back(page.symbol());
    for (TweakGroup group : allTweakGroups) names.push_back(Page::of(group).symbol());
    // From the bytes of a drawing to the first name that gave it.
    std::map<QByteArray, std::string> drawings;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // Stops the test at an unknown name, which the trace above puts into the message.
        ASSERT_TRUE(style::hasSymbol(name));
        const QImage image = style::symbol(name, Qt::black, 24).pixmap(24, 24).toImage();
        // Counts the pixels that are more than half opaque. At one pixel per point, more than 20
        // of 576 have to be covered.
        int covered = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) covered += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(covered, 20) << "a drawing, not an empty box";
        // The byte array takes a copy of the pixels, so the key stays valid after the image of
        // this round is gone.
        const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        // emplace leaves an existing entry alone and returns it. A name that is listed twice finds
        // itself and passes; a different name with the same pixels fails and is told which one it
        // looks like.
        const auto [at, fresh] = drawings.emplace(bytes, name);
        EXPECT_TRUE(fresh || at->second == name) << "looks the same as " << at->second;
    }
    EXPECT_FALSE(style::hasSymbol("no.such.symbol"));
    // Drawn in the colour asked for.
    EXPECT_TRUE(
        holds(style::symbol("lock.fill", style::orange(), 24).pixmap(24, 24).toImage(), style::orange()));
}

TEST_F(WindowTest, TheSwitchIsPaintedAndWorksFromTheKeyboard) {
    start();
    skipWelcome();
    // Parent of both switches, which it deletes when the test ends.
    QWidget host;
    auto* first = new Switch(QStringLiteral("First setting"), &host);
    auto* second = new Switch(QStringLiteral("Second setting"), &host);
    // Moved down so that the two don't overlap: the pictures and the click must each concern one
    // switch.
    second->move(0, 40);
    host.resize(120, 80);
    host.show();
    // Keyboard focus needs an active window, and the Tab presses below depend on it.
    host.activateWindow();
    pump();
    EXPECT_EQ(first->accessibleName(), "First setting");
    // The track is 32 by 18, with room for the focus ring on each side. A margin of 4, for
    // example, would make the widget 40 by 26.
    EXPECT_EQ(first->size(), QSize(32 + 2 * style::focusMargin, 18 + 2 * style::focusMargin));
    EXPECT_FALSE(holds(picture(first), style::accent())) << "off: no accent";
    first->setChecked(true);
    pump(200);
    EXPECT_TRUE(holds(picture(first), style::accent())) << "on: the accent track";

    // Tab reaches the switches, Space flips the one with the focus, and the focus shows.
    const QImage unfocused = picture(second);
    // Where the first Tab lands depends on what had the focus before, so a second one is sent only
    // if it's needed.
    QTest::keyClick(&host, Qt::Key_Tab);
    if (!second->hasFocus()) QTest::keyClick(&host, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_TRUE(style::showsFocus(second));
    // The second switch is off in both pictures, so the focus is what makes them differ.
    EXPECT_NE(picture(second), unfocused) << "a focus ring around it";
    // Pressed twice, to see it flip both ways and to leave the switch off as it began.
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_TRUE(second->isChecked());
    QTest::keyClick(second, Qt::Key_Space);
    EXPECT_FALSE(second->isChecked());
    // A click flips it too, anywhere on it, and leaves the focus where it was.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(3, 3));
    // It was switched on further up, so one click has to turn it off.
    EXPECT_FALSE(first->isChecked());
    EXPECT_TRUE(second->hasFocus());
    // A disabled switch is dimmed, on or off.
    first->setChecked(true);
    // Switched on first, because an off switch shows no accent anyway and the check would prove
    // nothing.
    first->setEnabled(false);
    pump(200);
    EXPECT_FALSE(holds(picture(first), style::accent()));
}

TEST_F(WindowTest, TheFocusRingStandsOutOnTheDarkAppearance) {
    // The contrast of the ring over what it is drawn on, as the screen shows it.
    const auto luminance = [](const QColor& color) {
        // Turns an sRGB channel from 0 to 1 into linear light: a straight line near black, a power
        // curve above it. A channel of 0.5 becomes about 0.21.
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        // The three weights add up to 1, so white has luminance 1 and black 0.
        return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
               0.0722 * linear(color.blueF());
    };
    // Blends a translucent colour onto what lies behind it: white at half opacity over black gives
    // 0.5 in each channel. Without this the ring would be measured by a colour that never reaches
    // the screen.
    const auto over = [](const QColor& color, const QColor& behind) {
        const double a = color.alphaF();
        return QColor::fromRgbF(static_cast<float>(color.redF() * a + behind.redF() * (1 - a)),
                                static_cast<float>(color.greenF() * a + behind.greenF() * (1 - a)),
                                static_cast<float>(color.blueF() * a + behind.blueF() * (1 - a)));
    };
    const style::Appearance before = style::appearance();
    // No accent set, which is blue, and 5, which is purple.
    for (const std::optional<std::int64_t> accent :
         {std::optional<std::int64_t>(), std::optional<std::int64_t>(5)}) {
        style::setAppearance({true, accent});
        for (const QColor& behind : {style::windowBackground(), style::controlBackground()}) {
            const double ring = luminance(over(style::focusRingColor(), behind));
            const double ground = luminance(over(behind, QColor(0, 0, 0)));
            // The usual contrast ratio, with 0.05 added to both sides. A ring of 0.20 on a ground
            // of 0.02 gives 0.25 / 0.07, about 3.6, and passes. The ring is on top of the
            // fraction, so it has to be the lighter of the two.
            EXPECT_GE((ring + 0.05) / (ground + 0.05), 3.0) << behind.name().toStdString();
        }
    }
    style::setAppearance(before);
}

// One continuous path, each step resting on the one before: choose a page, reach its switch, flip
// it, open the review of that change, close it.
TEST_F(WindowTest, TheWindowWorksFromTheKeyboard) {
    start();
    skipWelcome();
    auto& content = *window().content();
    QListWidget* list = content.sidebar()->list();
    list->setFocus(Qt::TabFocusReason);
    // Down moves through the pages of the sidebar.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(model().page(), Page::intelligence());
    // The page has to be built before Tab can move into it.
    pump();
    // Tab goes into the page: its first control is the switch that turns Apple Intelligence off.
    QWidget* focus = nullptr;
    // Six presses at most, so a broken focus chain fails instead of looping forever. Each press
    // goes to the widget that holds the focus at that moment.
    for (int press = 0; press < 6; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        focus = QApplication::focusWidget();
        if (focus != nullptr && focus->objectName() == "aiOff") break;
    }
    ASSERT_NE(focus, nullptr);
    // The loop can also end without having found the switch, so the name is checked again here.
    ASSERT_EQ(focus->objectName(), "aiOff");
    EXPECT_EQ(focus->accessibleName(), "Turn off Apple Intelligence");
    QTest::keyClick(focus, Qt::Key_Space);
    EXPECT_TRUE(model().aiOff());
    pump();
    // Flipping the switch has the page built again, so `focus` may point to a widget that is gone.
    // From here on the focused widget is asked for afresh.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "aiOff") << "the page built again keeps the focus";
    screenshot(&window(), "keyboard-focus");
    // Return reviews the pending change; Escape closes the review again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(model().reviewing());
    pump();
    // The sheet is fetched only after pumping, which gives the window time to open it.
    ASSERT_NE(content.reviewSheet(), nullptr);
    QTest::keyClick(content.reviewSheet(), Qt::Key_Escape);
    EXPECT_FALSE(model().reviewing());
}

TEST_F(WindowTest, TilesShareTheRowAtTheNarrowestWindow) {
    start();
    skipWelcome();
    model().setMoreTools(true);
    window().resize(860, 600);
    pump(200);
    const auto tiles = window().content()->detail()->findChildren<StatTile*>();
    ASSERT_EQ(tiles.size(), 3);
    for (const StatTile* tile : tiles) {
        // One pixel of slack, because a row doesn't always divide evenly: 500 shared by three is
        // 167, 167 and 166.
        EXPECT_NEAR(tile->width(), tiles.front()->width(), 1);
        EXPECT_GE(tile->height(), tile->heightForWidth(tile->width())) << "nothing cut";
        // A title on two lines keeps the values and links of its row in line.
        const auto* value = tile->findChild<QLabel*>(QStringLiteral("tileValue"));
        const auto* first = tiles.front()->findChild<QLabel*>(QStringLiteral("tileValue"));
        // Each position is measured from the top of its own tile, so this compares the layout
        // inside the tiles and not where they stand on the page.
        EXPECT_EQ(value->mapTo(tile, QPoint()).y(), first->mapTo(tiles.front(), QPoint()).y());
    }
    // The hero's note goes under its buttons, whole, rather than breaking into a column of words.
    const auto* hero = window().content()->detail()->findChild<QWidget*>(QStringLiteral("heroButtons"));
    ASSERT_NE(hero, nullptr);
    for (const QLabel* note : hero->findChildren<QLabel*>()) {
        // No taller than one line of its font, with 2 pixels to spare, so a note that wraps fails.
        // The width check below catches one that is cut off instead.
        EXPECT_LE(note->height(), note->fontMetrics().height() + 2) << note->text().toStdString();
        EXPECT_GE(note->width(), note->sizeHint().width()) << note->text().toStdString();
    }
    // Nothing of the page sticks out past the column it scrolls in.
    auto* page = qobject_cast<QScrollArea*>(window().content()->detail()->view());
    ASSERT_NE(page, nullptr);
    EXPECT_LE(page->widget()->width(), page->viewport()->width());
    // The right edge of each button is measured in the viewport's coordinates, so one that is
    // nested deep in the page is judged by where it really ends.
    for (const QPushButton* button : page->widget()->findChildren<QPushButton*>())
        EXPECT_LE(button->mapTo(page->viewport(), QPoint(button->width(), 0)).x(), page->viewport()->width())
            << button->text().toStdString();
    screenshot(window().content()->detail(), "overview-narrow");
}

TEST_F(WindowTest, MenusToolbarButtonsAndTooltipsAreDrawnInTheWindowsLook) {
    start();
    skipWelcome();
    model().setMoreTools(true);
    model().setPage(Page::of(TweakGroup::privacy));
    // In each appearance: the page is built again in it, its button and menu with it.
    for (const bool dark : {false, true}) {
        const std::string look = dark ? "-dark" : "-light";
        style::setAppearance({dark, std::nullopt});
        testing_support::settleViews();
        // Looked up again in each round, since the page and its button were rebuilt for the new
        // appearance.
        auto* select = window().findChild<QToolButton*>(QStringLiteral("select"));
        ASSERT_NE(select, nullptr);
        testing_support::savePicture(select, pictures.path(), "toolbar-select" + look);
        // Its symbol and title stand in the middle of the face, not at its leading edge.
        const QImage face = picture(select);
        // A spot near the top of the face serves as its plain background; whatever differs from it
        // by more than 60 in lightness counts as symbol or title.
        const QColor ground = face.pixelColor(face.width() / 2, style::focusMargin + 2);
        // Start at the opposite ends, so that the first marked pixel replaces both.
        int leftmost = face.width(), rightmost = 0;
        for (int y = style::focusMargin + 3; y < face.height() - style::focusMargin - 3; ++y)
            for (int x = style::focusMargin + 3; x < face.width() - 22; ++x) // the chevron aside
                if (std::abs(face.pixelColor(x, y).lightness() - ground.lightness()) > 60) {
                    leftmost = std::min(leftmost, x);
                    rightmost = std::max(rightmost, x);
                }
        // Compares the free space on both sides of the marks, leaving out 22 pixels for the
        // chevron. With a width of 122, a margin of 4 and marks from 20 to 85, the gaps are 16 and
        // 15, well within the 10 allowed.
        EXPECT_NEAR(leftmost - style::focusMargin, face.width() - 22 - rightmost, 10) << look;

        QMenu* menu = select->menu();
        // popup returns at once, where exec would hold the test until the menu closed.
        menu->popup(select->mapToGlobal(QPoint(0, select->height())));
        pump(100);
        // Highlights the second item without moving the real pointer.
        menu->setActiveAction(menu->actions()[1]);
        pump(50);
        const QImage open = picture(menu);
        EXPECT_TRUE(holds(open, style::accent())) << "the item under the pointer" << look;
        EXPECT_TRUE(holds(open, style::menuBackground())) << look;
        expectRoundOnAShadow(open, look + " menu");
        testing_support::savePicture(menu, pictures.path(), "menu" + look);
        menu->hide();

        QToolTip::showText(select->mapToGlobal(QPoint(4, 4)),
                           QStringLiteral("Kept in place by the Hushmark profile"), select);
        pump(100);
        QWidget* tip = nullptr;
        // Qt gives no access to the tooltip's widget, so it is found by its class name among the
        // top-level windows. Hidden ones are passed over.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
        ASSERT_NE(tip, nullptr);
        EXPECT_TRUE(holds(picture(tip), style::menuBackground())) << look;
        expectRoundOnAShadow(picture(tip), look + " tooltip");
        EXPECT_EQ(tip->font().families().front(), style::interfaceFamilies().front());
        testing_support::savePicture(tip, pictures.path(), "tooltip" + look);
        QToolTip::hideText();
        // Lets the tip go away before the next round, which would otherwise risk finding the one
        // drawn in the old appearance.
        pump(50);
    }
    style::setAppearance({});
}

TEST_F(WindowTest, ScrollBarsLieOverTheContentSoPagesKeepTheirPlace) {
    start();
    skipWelcome();
    // The overview: short with more tools hidden, taller than the window with them shown.
    const auto titleAt = [&](bool moreTools) {
        model().setMoreTools(moreTools);
        testing_support::settleViews();
        // Fetched after the views have settled, because changing the tools may replace the page's
        // view.
        auto* view = qobject_cast<QScrollArea*>(window().content()->detail()->view());
        EXPECT_NE(view, nullptr);
        // A lambda that returns a value can't use ASSERT, so it leaves by hand with a pair that
        // fails the checks at the end.
        if (view == nullptr) return std::pair{-1, false};
        // Built again and laid out, however slow the machine.
        waitUntil([&] { return view->verticalScrollBar()->isVisible() == moreTools; }, 5);
        EXPECT_EQ(view->viewport()->width(), view->width()) << "the bar takes none of the width";
        const QScrollBar* bar = view->verticalScrollBar();
        if (bar->isVisible()) {
            // childAt gives the topmost child at a point, so finding the bar at its own centre
            // shows that the content doesn't cover it.
            EXPECT_EQ(view->childAt(bar->mapTo(view, bar->rect().center())), bar)
                << "the bar lies over the content";
        }
        const auto* title = view->findChild<QLabel*>(QStringLiteral("pageTitle"));
        // Measured from the window's left edge, so the positions on the two pages can be compared.
        return std::pair{title->mapTo(&window(), QPoint()).x(), view->verticalScrollBar()->isVisible()};
    };
    const auto [shortPage, shortScrolls] = titleAt(false);
    const auto [tallPage, tallScrolls] = titleAt(true);
    EXPECT_FALSE(shortScrolls);
    // Shows that the two pages really differ in having a bar; without that, equal title positions
    // would prove nothing.
    EXPECT_TRUE(tallScrolls);
    EXPECT_EQ(shortPage, tallPage) << "the title stays where it is";
}
