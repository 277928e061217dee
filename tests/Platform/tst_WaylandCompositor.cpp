// The tests' headless compositors as the Wayland tests use them: mutter with its D-Bus services on
// its own bus, KWin with the KDE portal's GlobalShortcuts on its own bus, each stopped with the
// object; a compositor that cannot start here is skipped with the reason.

#include "support/WaylandCompositor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QLocalSocket>
#include <QtTest>

using namespace halvorane::test;

// Starts each kind of compositor, asks one of its D-Bus services for a property, and then checks
// that the compositor's socket is dead once the object is gone. Both rows run the same steps, so
// the table holds only what differs: the kind and the address of the property.
class TestWaylandCompositor : public QObject {
    Q_OBJECT

private slots:
    void itsBusServices_data() {
        QTest::addColumn<WaylandCompositor::Kind>("kind");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("property");
        QTest::newRow("mutter") << WaylandCompositor::Kind::mutter << "org.gnome.Mutter.DisplayConfig"
                                << "/org/gnome/Mutter/DisplayConfig"
                                << "org.gnome.Mutter.DisplayConfig"
                                << "PowerSaveMode";
        QTest::newRow("kwin") << WaylandCompositor::Kind::kwin << "org.freedesktop.portal.Desktop"
                              << "/org/freedesktop/portal/desktop"
                              << "org.freedesktop.portal.GlobalShortcuts"
                              << "version";
    }
    void itsBusServices() {
        QFETCH(WaylandCompositor::Kind, kind);
        QFETCH(QString, service);
        QFETCH(QString, path);
        QFETCH(QString, interface);
        QFETCH(QString, property);
        // Declared outside the block because it is probed after the compositor has been destroyed.
        QString socket;
        {
            WaylandCompositor compositor(kind);
            if (const QString why = compositor.start(); !why.isEmpty())
                QSKIP(qPrintable(why));
            socket = compositor.waylandDisplay();
            // Programs started with this environment must reach the compositor's own bus, not the
            // session bus of whoever runs the tests.
            QVERIFY(compositor.environment().value("DBUS_SESSION_BUS_ADDRESS") == compositor.sessionBus());
            QDBusConnection bus = QDBusConnection::connectToBus(compositor.sessionBus(), "compositor");
            // A service may register some time after start() returns, hence the polling for up to
            // ten seconds.
            QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(service), 10000);
            QDBusInterface object(service, path, "org.freedesktop.DBus.Properties", bus);
            // Reading a property shows that the object answers, which a registered name alone does
            // not.
            const QDBusReply<QDBusVariant> reply = object.call("Get", interface, property);
            QVERIFY2(reply.isValid(), qPrintable(reply.error().message()));
        }
        // Qt keeps connections by name, and the next row would be handed this dead one if the name
        // were still taken.
        QDBusConnection::disconnectFromBus("compositor");
        QLocalSocket gone;
        gone.connectToServer(socket);
        QVERIFY(!gone.waitForConnected(100));
    }
};

QTEST_GUILESS_MAIN(TestWaylandCompositor)
#include "tst_WaylandCompositor.moc"
