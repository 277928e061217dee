// The tray item on an X server of the test's own (the test plays the tray, or runs trayer on it)
// and a session bus of its own (the fake desktop portal): the icon's colour, the windows it makes
// and lets go, and the panel that a click on the icon opens under it.

#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Panel/StatusItemController.h"
#include "AppShell/Views/Panel/TVMenuView.h"
#include "Platform/SystemTray.h"
#include "support/Artefacts.h"
#include "support/FakeDesktopPortal.h"
#include "support/FakeServices.h"
#include "support/ImagePixels.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"
#include "support/RecordingWindows.h"
#include "support/Trayer.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// Splits 0xRRGGBB into its bytes: 0xE8EEF7 becomes 232, 238, 247.
QColor rgb(quint32 value) { return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

// The icon the program ships, from the source tree.
QIcon shippedTemplate() {
    QIcon icon;
    // The source directory macro must be a string literal, since it is joined to the path at
    // compile time. The @2x file serves the double scale, where a 22-point icon has 44 pixels a
    // side.
    icon.addFile(HALVORANE_SOURCE_DIR "/src/AppShell/Resources/MenuBarIcon.png");
    icon.addFile(HALVORANE_SOURCE_DIR "/src/AppShell/Resources/MenuBarIcon@2x.png");
    return icon;
}

// Whether the image shows a pixel of about that colour.
bool showsColour(const QImage &image, const QColor &color) { return test::shows(image, color, 3); }

// The contrast of two colours as the ratio of their relative luminances (1 to 21).
qreal contrastOf(const QColor &a, const QColor &b) {
    // Each channel is made linear before the weighted sum, because sRGB values don't grow in step
    // with light. White on black gives 1.05 / 0.05 = 21 and a colour on itself gives 1; the order
    // of the arguments makes no difference.
    const auto luminance = [](const QColor &c) {
        const auto linear = [](qreal v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const qreal x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The share of the glyph's outline (the template's opaque pixels beside a clear one) that stands
// out from the background by at least 3:1, itself or its edge beside it, once drawn on it.
qreal legibleShare(const QIcon &icon, const QColor &background) {
    // The outline is taken from the shipped template and not from the icon under test, so a tinted
    // and an edged icon are measured at the same pixels.
    const QImage shape = shippedTemplate().pixmap(QSize(22, 22), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage drawn(shape.size(), QImage::Format_RGB32);
    drawn.fill(background);
    // The painter is a temporary that ends with this statement, so the image is finished before
    // its pixels are read.
    QPainter(&drawn).drawPixmap(0, 0, icon.pixmap(QSize(22, 22), 1.0));
    int glyph = 0, legible = 0;
    for (int y = 0; y < shape.height(); ++y)
        for (int x = 0; x < shape.width(); ++x) {
            // A place outside the image counts as clear, so glyph pixels on the border belong to
            // the outline.
            const auto opaque = [&](int px, int py) {
                return shape.valid(px, py) && shape.pixelColor(px, py).alpha() >= 128;
            };
            // Skips clear pixels and those whose four direct neighbours are all opaque, which
            // leaves the outline alone.
            if (!opaque(x, y) || (opaque(x - 1, y) && opaque(x + 1, y) && opaque(x, y - 1) && opaque(x, y + 1)))
                continue;
            ++glyph;
            bool stands = false;
            // Looks at the pixel and its eight neighbours and stops at the first that reaches 3:1.
            // The neighbours count because an edged icon may stand out by its edge and not by the
            // glyph's own colour.
            for (int dy = -1; dy <= 1 && !stands; ++dy)
                for (int dx = -1; dx <= 1 && !stands; ++dx)
                    if (drawn.valid(x + dx, y + dy))
                        stands = contrastOf(drawn.pixelColor(x + dx, y + dy), background) >= 3.0;
            legible += stands;
        }
    // A template without opaque pixels gives 0, so an empty image fails the check and does not
    // pass for lack of pixels.
    return glyph ? qreal(legible) / glyph : 0;
}

// A window of the test's that holds the tray's selection and, when given, names the tray's colours.
class FakeTrayManager {
public:
    // The window is never mapped; it exists to own the selection, which is how a program finds the
    // tray. Without a foreground the colours property is left out altogether, as with a tray that
    // names no colours.
    FakeTrayManager(Display *display, std::optional<QColor> foreground) : m_display(display) {
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        if (foreground) {
            // The property holds four colours of three channels, the foreground first; the other
            // nine values stay 0. The array is of long because Xlib takes 32-bit property data as
            // longs, even where a long has 64 bits.
            long colors[12] = {};
            // Multiplying by 257 stretches 8 bits to 16 without loss at either end: 255 becomes
            // 65535, 128 becomes 32896 and 0 stays 0.
            colors[0] = foreground->red() * 257;
            colors[1] = foreground->green() * 257;
            colors[2] = foreground->blue() * 257;
            XChangeProperty(display, m_window, XInternAtom(display, "_NET_SYSTEM_TRAY_COLORS", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<unsigned char *>(colors), 12);
        }
        // The selection is taken after the colours are set, so whoever finds the tray finds its
        // colours too. The sync then makes the server handle everything before the constructor
        // returns, so a question over another connection sees the tray.
        XSetSelectionOwner(display, XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False), m_window, CurrentTime);
        XSync(display, False);
    }
    ~FakeTrayManager() {
        // Destroying the owner's window also frees the selection, so after the sync the server has
        // no tray again.
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }

private:
    Display *m_display;
    Window m_window;
};

// A press and release of a pointer button at a place on the screen, through XTest.
void click(Display *display, const QPoint &at, unsigned int button = 1) {
    // The pointer must be in place before the button goes down, as a button event carries no
    // position of its own. Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XFlush(display);
}

// A window in one colour, standing for the desktop or another program's window.
class Backdrop : public QWidget {
public:
    // Without a frame the coloured area is exactly the given geometry, which the tests count on
    // when they click into it or compare places. The window shows itself at once, and goes when
    // the object leaves its scope.
    Backdrop(const QRect &geometry, const QColor &color) : QWidget(nullptr, Qt::FramelessWindowHint) {
        setGeometry(geometry);
        QPalette palette;
        palette.setColor(QPalette::Window, color);
        setPalette(palette);
        setAutoFillBackground(true);
        show();
    }
};

} // namespace

// The tests share one X connection and one fake portal, and both outlive the single test. The
// connection drives the pointer and watches selections from outside the app's own; the portal
// supplies the desktop's colour scheme. A test that starts a tray or changes the scheme has to put
// both back, since others expect to begin with no tray and scheme 0.
class TestStatusItemController : public QObject {
    Q_OBJECT
    Display *m_display = nullptr;
    std::unique_ptr<test::FakeDesktopPortal> m_portal;

    // Asks the server who owns the selection of screen 0's tray, so it holds for the fake manager
    // and for trayer alike.
    bool trayIsOwned() const {
        return XGetSelectionOwner(m_display, XInternAtom(m_display, "_NET_SYSTEM_TRAY_S0", False)) != None;
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase skips the whole class, as the portal can't be registered without
        // a bus.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus");
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);
        m_portal = std::make_unique<test::FakeDesktopPortal>(0);
        QVERIFY(m_portal->registerOnBus());
    }
    void cleanupTestCase() {
        // Also runs after a skipped start, when neither the portal nor the connection was made;
        // hence the check for a null display.
        m_portal.reset();
        if (m_display)
            XCloseDisplay(m_display);
    }

    void everySizeOfTheTemplateIsTinted() {
        const QIcon shipped = shippedTemplate();
        const QColor tint = rgb(0xE8EEF7);
        const QIcon icon = StatusItemController::tinted(shipped, tint);
        for (const qreal scale : {1.0, 2.0}) {
            const QImage shape = shipped.pixmap(QSize(22, 22), scale).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage drawn = icon.pixmap(QSize(22, 22), scale).toImage().convertToFormat(QImage::Format_ARGB32);
            const QSize size = QSize(22, 22) * scale; // the @2x image for the double scale
            QCOMPARE(drawn.size(), size);
            int opaque = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const QColor pixel = drawn.pixelColor(x, y);
                    // A difference of 1 in alpha is allowed for rounding in the drawing and the
                    // conversion.
                    QVERIFY(qAbs(pixel.alpha() - shape.pixelColor(x, y).alpha()) <= 1); // the same shape
                    // The colour is compared at fully opaque pixels alone, since partly
                    // transparent ones lose precision when their colour is stored multiplied by
                    // alpha.
                    if (pixel.alpha() == 255) {
                        ++opaque;
                        QCOMPARE(pixel, tint);
                    }
                }
            // The bar grows with the scale: more than 22 opaque pixels for the single size, more
            // than 44 for the double.
            QVERIFY(opaque > size.width()); // the glyph, not an empty image
        }
        // For the eye: both sizes on a dark panel.
        QPixmap panel(QSize(44 + 22 + 12, 44 + 8));
        panel.fill(rgb(0x1E2128));
        QPainter painter(&panel);
        // The panel is 78 by 52. The small icon sits at 4 and is centred in height, (52 - 22) / 2
        // = 15; the large one starts at 30, 4 past the small one's end at 26.
        painter.drawPixmap(4, 15, icon.pixmap(QSize(22, 22), 1.0));
        QPixmap doubled = icon.pixmap(QSize(22, 22), 2.0);
        doubled.setDevicePixelRatio(1.0); // shown pixel for pixel
        painter.drawPixmap(30, 4, doubled);
        // Painting has to end before the pixmap is saved.
        painter.end();
        QVERIFY(panel.save(artefact("tray-icon-1x-2x-dark-panel")));
    }

    void theTraysOwnColourComesFirst() {
        QCOMPARE(SystemTray::foregroundColor(), std::nullopt); // no tray
        {
            // The inner scope ends this tray before the next one takes the selection; two at once
            // would contend for it.
            const FakeTrayManager tray(m_display, std::nullopt);
            QCOMPARE(SystemTray::foregroundColor(), std::nullopt); // a tray that names no colour
        }
        const FakeTrayManager tray(m_display, QColor(255, 128, 0));
        QCOMPARE(SystemTray::foregroundColor(), std::optional(QColor(255, 128, 0)));
        // With a white background also given, the tray's own colour must still win.
        QCOMPARE(StatusItemController::trayIconColor(SystemTray::foregroundColor(), QColor(Qt::white)),
                 std::optional(QColor(255, 128, 0)));
    }

    // The icon follows what the tray shows behind it, not the program's colour scheme.
    void theIconReadsOnTheTraysBackground_data() {
        QTest::addColumn<std::optional<QColor>>("background");
        QTest::addColumn<QList<QColor>>("drawnOn");
        const QColor light = rgb(0xF2F2F2), dark = rgb(0x1E2128);
        QTest::newRow("light tray") << std::optional(light) << QList<QColor>{light};
        // Mid-grey is the hard case: its luminance is about 0.323, so white on it reaches only
        // 1.05 / 0.373, about 2.8, and misses 3:1, while black reaches about 7.5.
        QTest::newRow("mid-grey tray") << std::optional(rgb(0x9A9A9A)) << QList<QColor>{rgb(0x9A9A9A)};
        QTest::newRow("dark tray") << std::optional(dark) << QList<QColor>{dark};
        // With no known background the same icon has to read on light, dark and a strong blue
        // alike.
        QTest::newRow("unknown") << std::optional<QColor>() << QList<QColor>{light, dark, rgb(0x3D6FB6)};
    }
    void theIconReadsOnTheTraysBackground() {
        QFETCH(std::optional<QColor>, background);
        QFETCH(QList<QColor>, drawnOn);
        for (const uint scheme : {1u, 2u}) { // dark and light alike
            m_portal->setColorScheme(scheme);
            // The scheme arrives over the bus, so the test waits until the palette has it;
            // otherwise the icon could be made under the scheme before.
            QTRY_COMPARE(TVPalette::desktopAppearance(), scheme == 1 ? Appearance::dark : Appearance::light);
            const std::optional<QColor> color = StatusItemController::trayIconColor(std::nullopt, background);
            // With neither a tray colour nor a background there is nothing to choose a tint by, so
            // no colour comes back and the edged icon is used.
            QCOMPARE(color.has_value(), background.has_value());
            const QIcon icon = color ? StatusItemController::tinted(shippedTemplate(), *color)
                                     : StatusItemController::edged(shippedTemplate());
            for (const QColor &behind : drawnOn) {
                const qreal share = legibleShare(icon, behind);
                QVERIFY2(share >= 0.9,
                         qPrintable(QString("%1 of the glyph reads on %2").arg(share).arg(behind.name())));
            }
        }
        // Puts the scheme back for the tests that follow, and waits until the app has seen it.
        m_portal->setColorScheme(0);
        QTRY_COMPARE(TVPalette::desktopAppearance(), Appearance::light);
    }

    void eachWindowIsMadeOnceOrAnewAsItSays() {
        FakeServices services;
        RecordingWindows windows;
        StatusItemController item(*services, windows.factories(), shippedTemplate());
        item.openSettings();
        item.openSettings();
        item.openHelp();
        item.openDebugWindow();
        item.openDebugWindow();
        // Each of these windows is made at its first opening and shown again at the next: settings
        // and debug appear twice among the shown but once among the made.
        QCOMPARE(windows.made, (QStringList{"settings", "help", "debug"}));
        QCOMPARE(windows.shown, (QStringList{"settings", "settings", "help", "debug", "debug"}));
        // Plays the settings window asking for set-up, which must begin at choosing a TV.
        windows.openSetupFromSettings();
        QCOMPARE(windows.setupSteps, QList<SetupView::Step>{SetupView::Step::chooseTV});

        // Set-up keeps its step while open and starts afresh after it closed.
        item.showSetup(SetupView::Step::volumeKeys);
        QCOMPARE(windows.made.size(), 4); // the one set-up window open already
        // The last window made is the set-up window here, so this reports its closing to the
        // controller.
        windows.last->onClose();
        // The controller need not let go of the window inside the call that reports the close, so
        // the check waits.
        QTRY_COMPARE(item.setupWindow(), nullptr);
        item.showSetup(SetupView::Step::volumeKeys);
        QCOMPARE(windows.made.last(), QString("setup volumeKeys"));

        // About is made once while it stays open, and anew after it closed.
        item.openAbout();
        item.openAbout();
        QCOMPARE(windows.made.count("about"), 1);
        windows.last->onClose();
        QTRY_COMPARE(item.aboutWindow(), nullptr);
        item.openAbout();
        QCOMPARE(windows.made.count("about"), 2);
    }

    void aWindowWithoutItsFactoryOpensNothingAndSaysSo() {
        // The capture starts before the controller is made, because the first expected line is
        // written while it starts without a tray.
        LogCapture log;
        FakeServices services;
        // The empty factories stand for a program part that can't make any window; each request
        // must end in a log line that names the window, and set-up also names its step.
        StatusItemController item(*services, {}, shippedTemplate());
        item.showSetup(SetupView::Step::chooseTV);
        item.openSettings();
        item.openHelp();
        item.openAbout();
        item.openDebugWindow();
        QCOMPARE(
            log.messages("ui"),
            (QStringList{"Tray: none in this session, the panel opens as a window",
                         "Window not available yet: Set Up Halvorane at chooseTV",
                         "Window not available yet: Halvorane Settings", "Window not available yet: Halvorane Help",
                         "Window not available yet: About Halvorane", "Window not available yet: Halvorane Debug"}));
        QCOMPARE(item.setupWindow(), nullptr);
    }

    void openingAWindowClosesOnlyAnAttachedPanel() {
        FakeServices services;
        RecordingWindows windows;
        StatusItemController item(*services, windows.factories(), shippedTemplate());
        item.togglePanel();
        QVERIFY(item.panel().isVisible());
        // Goes through the model and not straight to the controller, which is the way that also
        // has to close an attached panel.
        item.model().openHelp();
        QVERIFY(!item.panel().isVisible());
        item.togglePanel();
        QVERIFY(QTest::qWaitForWindowActive(item.panel().panel()));
        // The drag begins at the pointer, so it is first brought inside the panel and the test
        // waits until Qt reports it there.
        QCursor::setPos(item.panel().contentGeometry().center());
        QTRY_COMPARE(QCursor::pos(), item.panel().contentGeometry().center());
        item.model().beginPanelDrag();
        QVERIFY(item.model().isPanelDetached());
        item.model().openSettings();
        item.model().openAbout();
        QVERIFY(item.panel().isVisible()); // a detached panel stays beside the window
        item.togglePanel();                // a click on the icon closes it and attaches it again
        QVERIFY(!item.panel().isVisible());
        QVERIFY(!item.model().isPanelDetached());
        // Every request reached its window, whether the panel closed for it or stayed.
        QCOMPARE(windows.shown, (QStringList{"help", "settings", "about"}));
    }

    void aClickOnTheTrayIconOpensThePanelUnderIt() {
        if (QStandardPaths::findExecutable("trayer").isEmpty())
            QSKIP("needs trayer");
        // The desktop begins at 40 from the top, which leaves the strip where the tray sits
        // uncovered.
        const Backdrop desktop(QRect(0, 40, 1280, 760), QColor(0x2E7D6B));
        const Trayer tray;
        // The tray must be there before the controller is made, so that this test covers a start
        // with a tray; the later arrival has its own test.
        QTRY_VERIFY(trayIsOwned());
        FakeServices services;
        RecordingWindows windows;
        StatusItemController item(*services, windows.factories(), shippedTemplate());
        QTRY_VERIFY(item.trayIcon() && item.trayIcon()->geometry().x() > 0); // embedded in the tray
        const QRect icon = item.trayIcon()->geometry();
        const Backdrop other(QRect(100, 500, 300, 200), QColor(0xC0392B)); // another window

        for (const unsigned int button : {1u, 3u}) { // left and right alike
            click(m_display, icon.center(), button);
            QTRY_VERIFY(item.panel().isVisible());
            // Being visible is not enough: the next click is sent after the panel has the
            // keyboard, so that opening is complete before closing begins.
            QTRY_VERIFY(QGuiApplication::focusWindow() == item.panel().panel()->windowHandle()); // it has the keyboard
            const QRect content = item.panel().contentGeometry();
            // QRect's bottom is the last row inside, so 1 leads to the first row below the icon
            // and 5 more is the gap. An icon whose last row is 23 puts the content's top at 29.
            QCOMPARE(content.top(), icon.bottom() + 1 + 5);
            // The right edge is inclusive as well: on a screen 1280 wide the content's last column
            // is 1271, with 8 columns free beside it.
            QCOMPARE(content.right(), 1280 - 8 - 1); // held 8 inside the screen's right edge
            QVERIFY(item.panel().watchesOutsideClicks());
            // A click on the icon while it is open closes it, once.
            click(m_display, icon.center(), button);
            QTRY_VERIFY(!item.panel().isVisible());
            // One click on the icon is at once a click outside the panel and a click on the icon.
            // If both were acted on, the panel would close and open again, so pending events are
            // worked off before the second look.
            for (int spin = 0; spin < 20; ++spin)
                QCoreApplication::processEvents();
            QVERIFY(!item.panel().isVisible());
        }

        // A click elsewhere closes it.
        click(m_display, icon.center());
        QTRY_VERIFY(item.panel().isVisible());
        QTRY_VERIFY(QGuiApplication::focusWindow() == item.panel().panel()->windowHandle());
        // This point lies inside the other window, which covers 100 to 399 across and 500 to 699
        // down.
        click(m_display, QPoint(250, 600));
        QTRY_VERIFY(!item.panel().isVisible());
    }

    // No tray at first: no icon, the panel opens as a window; a tray that appears later gets the
    // icon, and when it goes the panel is the program's presence again.
    void aTrayThatComesLaterGetsTheIcon() {
        if (QStandardPaths::findExecutable("trayer").isEmpty())
            QSKIP("needs trayer");
        // An earlier test's tray would spoil the start without one, so this is checked before the
        // controller is made.
        QVERIFY(!trayIsOwned());
        LogCapture log;
        FakeServices services;
        services->tvStore().selectTV(std::move(localTV().name("[TV] Living Room")));
        StatusItemController item(*services, {}, shippedTemplate());
        QCOMPARE(item.trayIcon(), nullptr);
        // Without an icon there is no other way in, so the panel itself has to open, detached and
        // as an ordinary window.
        item.keepReachable();
        QVERIFY(item.panel().isVisible());
        QVERIFY(item.panel().isWindow());
        QVERIFY(item.model().isPanelDetached());
        const QWidget *window = item.panel().panel();
        QCOMPARE(window->windowTitle(), QString("Halvorane"));
        // An ordinary window has a frame and does not stay above the others, unlike the panel
        // under the icon.
        QVERIFY(!(window->windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)));
        QCOMPARE(window->windowFlags() & Qt::WindowType_Mask, Qt::Window); // a task-bar entry
        item.closePanel();

        // Held in an optional so that the tray can be ended in the middle of the test by reset().
        std::optional<Trayer> trayer(std::in_place);
        QTRY_VERIFY(trayIsOwned());
        QTRY_VERIFY(item.trayIcon() && item.trayIcon()->geometry().x() > 0); // embedded
        // The same toggle that would open a window without a tray now places the panel under the
        // icon, so the controller has left the window form behind.
        item.togglePanel();
        QVERIFY(!item.panel().isWindow()); // under the icon again
        QCOMPARE(item.panel().contentGeometry().top(), item.trayIcon()->geometry().bottom() + 1 + 5);
        item.closePanel();

        trayer.reset();
        QTRY_COMPARE(item.trayIcon(), nullptr);
        // Nothing asked for the panel here: losing the tray must open it by itself, or the program
        // could no longer be reached.
        QVERIFY(item.panel().isVisible() && item.panel().isWindow());
        item.closePanel();
        // Each change is logged once and in this order; a controller that handled the tray's
        // coming or going twice would add a line.
        QCOMPARE(log.messages("ui").filter("Tray: "),
                 (QStringList{"Tray: none in this session, the panel opens as a window",
                              "Tray: a tray appeared, the icon goes into it",
                              "Tray: the tray went away, the panel opens as a window"}));
    }

    // The panel as a window (no tray): on the windows' background, its TV card drawn, light and dark.
    void thePanelAsAWindow_data() {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void thePanelAsAWindow() {
        QFETCH(QString, appearance);
        FakeServices services;
        services->tvStore().selectTV(std::move(localTV().name("[TV] Living Room")));
        StatusItemController item(*services, {}, shippedTemplate());
        // The property is set before the panel opens, so its first drawing already has the look
        // under test, whatever the desktop's scheme is.
        item.panel().panel()->setProperty(TVPalette::appearanceProperty, appearance);
        item.keepReachable();
        QVERIFY(QTest::qWaitForWindowExposed(item.panel().panel()));
        const std::optional<Appearance> look = TVPalette::bestMatch(appearance);
        QImage shot;
        // Each try grabs anew and keeps its picture in shot, so the checks below use the very
        // image in which the card was found.
        QTRY_VERIFY(showsColour(shot = item.panel().panel()->grab().toImage(), TVPalette::card().resolve(look)));
        QCOMPARE(shot.pixelColor(1, 1), TVPalette::windowBackground().resolve(look)); // no desktop through it
        QVERIFY(shot.save(artefact("panel-window-" + appearance)));
        item.closePanel();
    }

    void thePanelOverAColouredBackdrop_data() {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<bool>("composited");
        QTest::newRow("light") << "light" << false;
        QTest::newRow("dark") << "dark" << false;
        QTest::newRow("light-composited") << "light" << true;
        QTest::newRow("dark-composited") << "dark" << true;
    }
    void thePanelOverAColouredBackdrop() {
        QFETCH(QString, appearance);
        QFETCH(bool, composited);
        // If a check fails and the test returns early, the destructor kills the compositor, so it
        // can't run on into the next row.
        QProcess compositor;
        if (composited) {
            if (QStandardPaths::findExecutable("xcompmgr").isEmpty())
                QSKIP("needs xcompmgr");
            compositor.start("xcompmgr", {});
            QVERIFY(compositor.waitForStarted());
            // A compositor shows that it is at work by owning this selection. The panel is made
            // after that, so it finds compositing already on.
            QTRY_VERIFY(XGetSelectionOwner(m_display, XInternAtom(m_display, "_NET_WM_CM_S0", False)) != None);
        }
        const Backdrop desktop(QRect(0, 0, 1280, 800), QColor(0xE3A63B));
        FakeServices services;
        services->tvStore().selectTV(std::move(localTV().name("[TV] Living Room")));
        StatusItemController item(*services, {}, shippedTemplate());
        item.panel().panel()->setProperty(TVPalette::appearanceProperty, appearance);
        // The rectangle stands for a tray icon at the top of the screen, so the panel can be
        // placed without a tray.
        item.panel().showPanel(QRect(900, 0, 22, 24));
        QVERIFY(QTest::qWaitForWindowExposed(item.panel().panel()));
        // The 30 pixels on each side bring the backdrop into the picture, so that whatever
        // surrounds the drawn TV can be seen.
        const QRect around = item.panel().contentGeometry().adjusted(-30, -30, 30, 30);
        const QColor card = TVPalette::card().resolve(TVPalette::bestMatch(appearance));
        QImage shot;
        const auto drawn = [&] {
            // Window 0 is the root, so this takes the screen as it looks, with the backdrop around
            // the panel; a grab of the panel alone would leave that out.
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(around);
            return showsColour(shot, card);
        };
        QTRY_VERIFY(drawn()); // the bezel's colour is on the screen
        QVERIFY(shot.save(artefact("panel-over-backdrop-" + QString(QTest::currentDataTag()))));
        // Without a compositor a window can't be see-through, so its shape is cut by a mask. More
        // than four rectangles in it mean an outline that is no plain box.
        if (!composited) // cut to the drawn TV: the corners and the sides of the stand show the backdrop
            QVERIFY(item.panel().panel()->mask().rectCount() > 4);
        item.panel().closePanel();
        // The compositor must be gone before the next row starts, as the rows without one would
        // otherwise run composited.
        if (composited) {
            compositor.terminate();
            compositor.waitForFinished();
        }
    }

    void onADarkAndALightPanel_data() {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<QStringList>("panel");
        QTest::addColumn<quint32>("glyph");
        const QStringList darkPanel{"--transparent", "true", "--tint", "0x1E2128", "--alpha", "0"};
        const QStringList lightPanel{"--transparent", "false"};
        // Light glyph on the dark panel, dark glyph on the light one. The last two rows cross the
        // scheme with the panel, so an icon that followed the scheme would fail them.
        QTest::newRow("dark-panel") << 1u << darkPanel << quint32(0xE8EEF7);
        QTest::newRow("light-panel") << 2u << lightPanel << quint32(0x141B2B);
        // The program's scheme is not the tray's: the icon follows the tray.
        QTest::newRow("dark-scheme-light-panel") << 1u << lightPanel << quint32(0x141B2B);
        QTest::newRow("light-scheme-dark-panel") << 2u << darkPanel << quint32(0xE8EEF7);
    }
    void onADarkAndALightPanel() {
        QFETCH(uint, scheme);
        QFETCH(QStringList, panel);
        QFETCH(quint32, glyph);
        if (QStandardPaths::findExecutable("trayer").isEmpty())
            QSKIP("needs trayer");
        // Started with the row's options, so the panel has its colour before the icon is embedded
        // and looks at what lies behind it.
        std::optional<Trayer> trayer(std::in_place, panel);
        QTRY_VERIFY(trayIsOwned());
        m_portal->setColorScheme(scheme);
        QTRY_COMPARE(TVPalette::desktopAppearance(), scheme == 1 ? Appearance::dark : Appearance::light);
        {
            FakeServices services;
            StatusItemController item(*services, {}, shippedTemplate());
            QTRY_VERIFY(item.trayIcon() && item.trayIcon()->geometry().x() > 0); // embedded in the panel
            const QRect icon = item.trayIcon()->geometry();
            QImage shot;
            // The picture is cut to the icon's own rectangle, so the glyph's colour can't be found
            // elsewhere on the screen. It is taken again until the icon has been drawn.
            QTRY_VERIFY(
                showsColour(shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(icon), rgb(glyph)));
            QVERIFY(shot.save(artefact("tray-icon-" + QString(QTest::currentDataTag()))));
            // The margin would reach past the screen for an icon at its edge, and QImage::copy
            // fills such parts with empty pixels, so it is cut to the screen first.
            const QRect around = icon.adjusted(-40, -4, 4, 4).intersected(QGuiApplication::primaryScreen()->geometry());
            QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(around).save(
                artefact("tray-icon-" + QString(QTest::currentDataTag()) + "-panel")));
        }
        // The inner scope has ended the controller by now, so it never sees the tray go. Waiting
        // for the selection to be free lets the next row's wait find its own trayer and not this
        // one.
        trayer.reset();
        QTRY_VERIFY(!trayIsOwned());
        m_portal->setColorScheme(0);
    }
};

HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestStatusItemController)

#include "tst_StatusItemController.moc"
