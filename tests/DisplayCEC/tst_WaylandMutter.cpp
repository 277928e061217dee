#include "DisplayCEC/DisplayPower.h"
#include "DisplayCEC/InputQuiet.h"
#include "Platform/CompositorPower.h"
#include "Platform/DBusIdleTime.h"
#include "Platform/IdleTime.h"
#include "Platform/WaylandConnection.h"
#include "Platform/WaylandDisplays.h"
#include "support/Await.h"
#include "support/FakeCECDevices.h"
#include "support/HeadlessCompositor.h"
#include "support/LogCapture.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QtTest>

using namespace halvorane;

namespace {

const QString remoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");

QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                  const QVariantList &arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message);
}

// Mutter's "PowerSaveMode" as it answers it.
QVariant powerSaveMode() {
    const QDBusMessage reply =
        call("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig", "org.freedesktop.DBus.Properties",
             "Get", {"org.gnome.Mutter.DisplayConfig", "PowerSaveMode"});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

} // namespace

// The program on Qt's wayland platform under a headless mutter (on the test's own session bus),
// where one starts: GNOME's idle monitor and display configuration.
class TestWaylandMutter : public QObject {
    Q_OBJECT
    QString problem;
    test::LogCapture log;

public:
    explicit TestWaylandMutter(QString why) : problem(std::move(why)) {}

private slots:
    void initTestCase() {
        if (!problem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("headless mutter does not start here: ") + problem));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    }
    void init() { log.clear(); }

    // GNOME's idle monitor is chosen; a key injected through mutter's remote desktop resets it.
    void idleCrossesItsThresholdAndComesBackAfterAKey() {
        const std::unique_ptr<IdleTime> idle =
            IdleTime::forWayland(QDBusConnection::sessionBus(), WaylandConnection::shared());
        QVERIFY(dynamic_cast<DBusIdleTime *>(idle.get()));
        QVERIFY(test::await(InputQuiet(*idle).waitUntilQuiet(1.0, 10.0)));
        const QDBusMessage session =
            call(remoteDesktop, "/org/gnome/Mutter/RemoteDesktop", remoteDesktop, "CreateSession");
        QCOMPARE(session.type(), QDBusMessage::ReplyMessage);
        const QString path = session.arguments().value(0).value<QDBusObjectPath>().path();
        const QString sessionInterface = remoteDesktop + ".Session";
        QCOMPARE(call(remoteDesktop, path, sessionInterface, "Start").type(), QDBusMessage::ReplyMessage);
        for (bool pressed : {true, false})
            QCOMPARE(call(remoteDesktop, path, sessionInterface, "NotifyKeyboardKeycode", {30u, pressed}).type(),
                     QDBusMessage::ReplyMessage);
        QTRY_VERIFY(idle->idleSeconds() < 1.0);
        call(remoteDesktop, path, sessionInterface, "Stop");
    }

    // "PowerSaveMode" goes to 3 on sleep and back to 0 on wake, with the display log's lines.
    void powerSaveModeRoundTrip() {
        std::unique_ptr<CompositorPower> power = CompositorPower::mutter(QDBusConnection::sessionBus());
        QVERIFY(power);
        WaylandDisplays displays(std::move(power));
        test::FakeCECDevices cec;
        DisplayPower displayPower(displays, cec, DisplayTools{"/nonexistent/xset", "/nonexistent/cec-ctl"});
        QCOMPARE(test::await(displayPower.sleepDisplay()), QStringLiteral("exit=0"));
        QCOMPARE(powerSaveMode(), QVariant(3));
        QCOMPARE(displays.areAsleep(), std::optional<bool>(true));
        QCOMPARE(test::await(displayPower.wakeDisplay()), QStringLiteral("exit=0"));
        QCOMPARE(powerSaveMode(), QVariant(0));
        QCOMPARE(displays.areAsleep(), std::optional<bool>(false));
        QCOMPARE(log.messages("display"), (QStringList{"Sleep display: exit=0", "Wake display: exit=0"}));
    }
};

int main(int argc, char *argv[]) {
    test::HeadlessCompositor mutter;
    const QString problem = mutter.start(test::HeadlessCompositor::Kind::mutter);
    if (!problem.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    TestWaylandMutter test(problem);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WaylandMutter.moc"
