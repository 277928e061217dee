// The tray icon's colour, on an X server of the test's own (the test plays the tray, or runs
// trayer on it) and a session bus of its own (the fake desktop portal).

#include "AppShell/Views/StatusItemController.h"
#include "AppShell/Views/TVPalette.h"
#include "Platform/SystemTray.h"
#include "support/FakeDesktopPortal.h"
#include "support/ImagePixels.h"
#include "support/PrivateXServer.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace halvorane;

namespace {

QColor rgb(quint32 value) { return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

QString artefact(const QString &name) {
    QDir folder(QCoreApplication::applicationDirPath());
    folder.mkpath("artefacts");
    return folder.filePath("artefacts/" + name + ".png");
}

// The icon the program ships, from the source tree.
QIcon shippedTemplate() {
    QIcon icon;
    icon.addFile(HALVORANE_SOURCE_DIR "/src/AppShell/Resources/MenuBarIcon.png");
    icon.addFile(HALVORANE_SOURCE_DIR "/src/AppShell/Resources/MenuBarIcon@2x.png");
    return icon;
}

// Whether the image shows a pixel of about that colour.
bool shows(const QImage &image, const QColor &color) { return test::shows(image, color, 3); }

// A window of the test's that holds the tray's selection and, when given, names the tray's colours.
class FakeTrayManager {
public:
    FakeTrayManager(Display *display, std::optional<QColor> foreground) : m_display(display) {
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        if (foreground) {
            long colors[12] = {};
            colors[0] = foreground->red() * 257;
            colors[1] = foreground->green() * 257;
            colors[2] = foreground->blue() * 257;
            XChangeProperty(display, m_window, XInternAtom(display, "_NET_SYSTEM_TRAY_COLORS", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<unsigned char *>(colors), 12);
        }
        XSetSelectionOwner(display, XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False), m_window, CurrentTime);
        XSync(display, False);
    }
    ~FakeTrayManager() {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }

private:
    Display *m_display;
    Window m_window;
};

} // namespace

class TestStatusItemController : public QObject {
    Q_OBJECT
    Display *m_display = nullptr;
    std::unique_ptr<test::FakeDesktopPortal> m_portal;

    bool trayIsOwned() const {
        return XGetSelectionOwner(m_display, XInternAtom(m_display, "_NET_SYSTEM_TRAY_S0", False)) != None;
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus");
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);
        m_portal = std::make_unique<test::FakeDesktopPortal>(0);
        QVERIFY(m_portal->registerOnBus());
    }
    void cleanupTestCase() {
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
                    QVERIFY(qAbs(pixel.alpha() - shape.pixelColor(x, y).alpha()) <= 1); // the same shape
                    if (pixel.alpha() == 255) {
                        ++opaque;
                        QCOMPARE(pixel, tint);
                    }
                }
            QVERIFY(opaque > size.width()); // the glyph, not an empty image
        }
        // For the eye: both sizes on a dark panel.
        QPixmap panel(QSize(44 + 22 + 12, 44 + 8));
        panel.fill(rgb(0x1E2128));
        QPainter painter(&panel);
        painter.drawPixmap(4, 15, icon.pixmap(QSize(22, 22), 1.0));
        QPixmap doubled = icon.pixmap(QSize(22, 22), 2.0);
        doubled.setDevicePixelRatio(1.0); // shown pixel for pixel
        painter.drawPixmap(30, 4, doubled);
        painter.end();
        QVERIFY(panel.save(artefact("tray-icon-1x-2x-dark-panel")));
    }

    void theTraysOwnColourComesFirst() {
        QCOMPARE(SystemTray::foregroundColor(), std::nullopt); // no tray
        {
            const FakeTrayManager tray(m_display, std::nullopt);
            QCOMPARE(SystemTray::foregroundColor(), std::nullopt); // a tray that names no colour
        }
        const FakeTrayManager tray(m_display, QColor(255, 128, 0));
        QCOMPARE(SystemTray::foregroundColor(), std::optional(QColor(255, 128, 0)));
        m_portal->setColorScheme(1);
        QTRY_COMPARE(TVPalette::desktopAppearance(), Appearance::dark);
        QCOMPARE(StatusItemController::panelTextColor(), QColor(255, 128, 0));
        m_portal->setColorScheme(0);
        QTRY_COMPARE(TVPalette::desktopAppearance(), Appearance::light);
    }

    void otherwiseTheDesktopsSchemeDecidesAndIsFollowed() {
        QVERIFY(!trayIsOwned());
        m_portal->setColorScheme(1);
        QTRY_COMPARE(TVPalette::desktopAppearance(), Appearance::dark);
        StatusItemController item(shippedTemplate(), "Halvorane");
        QCOMPARE(item.iconColor(), rgb(0xE8EEF7)); // light on a dark panel
        QVERIFY(shows(item.trayIcon().icon().pixmap(QSize(22, 22), 1.0).toImage(), rgb(0xE8EEF7)));
        m_portal->setColorScheme(2);
        QTRY_COMPARE(item.iconColor(), rgb(0x141B2B)); // dark on a light panel, without a restart
        QVERIFY(shows(item.trayIcon().icon().pixmap(QSize(22, 22), 2.0).toImage(), rgb(0x141B2B)));
        m_portal->setColorScheme(0);
        QTRY_COMPARE(TVPalette::desktopAppearance(), Appearance::light);
    }

    void onADarkAndALightPanel_data() {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<QStringList>("panel");
        QTest::addColumn<quint32>("glyph");
        QTest::newRow("dark-panel") << 1u << QStringList{"--transparent", "true", "--tint", "0x1E2128", "--alpha", "0"}
                                    << quint32(0xE8EEF7);
        QTest::newRow("light-panel") << 2u << QStringList{"--transparent", "false"} << quint32(0x141B2B);
    }
    void onADarkAndALightPanel() {
        QFETCH(uint, scheme);
        QFETCH(QStringList, panel);
        QFETCH(quint32, glyph);
        if (QStandardPaths::findExecutable("trayer").isEmpty())
            QSKIP("needs trayer");
        QProcess trayer;
        trayer.start("trayer", QStringList{"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                           "32", "--SetDockType", "true"} +
                                   panel);
        QVERIFY(trayer.waitForStarted());
        QTRY_VERIFY(trayIsOwned());
        m_portal->setColorScheme(scheme);
        QTRY_COMPARE(TVPalette::desktopAppearance(), scheme == 1 ? Appearance::dark : Appearance::light);
        {
            StatusItemController item(shippedTemplate(), "Halvorane");
            QTRY_VERIFY(item.trayIcon().geometry().x() > 0); // embedded in the panel
            const QRect icon = item.trayIcon().geometry();
            QImage shot;
            QTRY_VERIFY(shows(shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(icon), rgb(glyph)));
            QVERIFY(shot.save(artefact("tray-icon-" + QString(QTest::currentDataTag()))));
            const QRect around = icon.adjusted(-40, -4, 4, 4).intersected(QGuiApplication::primaryScreen()->geometry());
            QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(around).save(
                artefact("tray-icon-" + QString(QTest::currentDataTag()) + "-panel")));
        }
        trayer.terminate();
        trayer.waitForFinished();
        QTRY_VERIFY(!trayIsOwned());
        m_portal->setColorScheme(0);
    }
};

HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestStatusItemController)

#include "tst_StatusItemController.moc"
