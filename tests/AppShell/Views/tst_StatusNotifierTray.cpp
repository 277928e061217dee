// The tray item with a StatusNotifierItem host (KDE, GNOME's AppIndicator extension, Xfce) on a
// session bus and an X server of the test's own, without an XEmbed tray. A process of its own:
// Qt decides once, at the first tray icon, whether icons go to such a host.

#include "AppShell/Views/Kit/TVPalette.h"
#include "AppShell/Views/Panel/StatusItemController.h"
#include "support/FakeDesktopPortal.h"
#include "support/FakeServices.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/ImagePixels.h"
#include "support/PrivateXServer.h"

#include <QApplication>
#include <QCursor>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// The icon the program ships, from the source tree.
QIcon shippedTemplate() {
    QIcon icon;
    icon.addFile(HALVORANE_SOURCE_DIR "/src/AppShell/Resources/MenuBarIcon.png");
    icon.addFile(HALVORANE_SOURCE_DIR "/src/AppShell/Resources/MenuBarIcon@2x.png");
    return icon;
}

} // namespace

class TestStatusNotifierTray : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus");
    }

    // The host comes after the program: the icon is made then and registers; activating it opens
    // the panel under the pointer. The host draws the icon on a background that cannot be read:
    // the edged glyph, whatever the program's colour scheme.
    void aHostThatComesLaterGetsTheIcon() {
        FakeDesktopPortal portal(1);
        QVERIFY(portal.registerOnBus());
        FakeServices services;
        StatusItemController item(*services, {}, shippedTemplate());
        QCOMPARE(item.trayIcon(), nullptr);

        FakeStatusNotifierWatcher watcher;
        QVERIFY(watcher.registerOnBus());
        QTRY_VERIFY(item.trayIcon());
        QTRY_COMPARE(watcher.items().size(), 1);
        QVERIFY(watcher.items().first().endsWith("/StatusNotifierItem"));

        for (const uint scheme : {1u, 2u}) {
            portal.setColorScheme(scheme);
            QTRY_COMPARE(TVPalette::desktopAppearance(), scheme == 1 ? Appearance::dark : Appearance::light);
            QCoreApplication::processEvents();
            QCOMPARE(item.iconColor(), std::nullopt);
            const QImage drawn = item.trayIcon()->icon().pixmap(QSize(22, 22), 1.0).toImage();
            QVERIFY(shows(drawn, QColor(0x14, 0x1B, 0x2B), 3));
            QVERIFY(shows(drawn, QColor(0xE8, 0xEE, 0xF7), 3));
        }

        QCursor::setPos(400, 300);
        QTRY_COMPARE(QCursor::pos(), QPoint(400, 300));
        QVERIFY(watcher.activateLast(400, 300));
        QTRY_VERIFY(item.panel().isVisible());
        QVERIFY(!item.panel().isWindow());
        const QRect content = item.panel().contentGeometry();
        QCOMPARE(content.top(), 300 + 1 + 5);
        QVERIFY(qAbs(content.center().x() - 400) <= 1);
        item.closePanel();
    }
};

HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestStatusNotifierTray)

#include "tst_StatusNotifierTray.moc"
