/*
 * Runs the idle time, display power and display removal against a real mutter session. The tests
 * act on mutter from outside the classes under test, over D-Bus or with gdbus, and then compare
 * what these classes return or log with what mutter did. The log is emptied before each test
 * because the tests compare all of its display messages.
 */
#include "DisplayCEC/DisplayEvents.h"
#include "DisplayCEC/DisplayPower.h"
#include "DisplayCEC/InputQuiet.h"
#include "Platform/CompositorPower.h"
#include "Platform/DBusIdleTime.h"
#include "Platform/IdleTime.h"
#include "Platform/WaylandConnection.h"
#include "Platform/WaylandDisplays.h"
#include "support/Await.h"
#include "support/FakeCECDevices.h"
#include "support/LogCapture.h"
#include "support/WaylandCompositor.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace halvorane;

namespace {

const QString remoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");

// Blocks until the reply comes. A failed call returns an error message and doesn't throw, so
// callers for whom success matters check the reply's type.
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
    // A reply without the expected value gives an invalid QVariant here, not a crash, since
    // value(0) tolerates an empty list.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

// Keeps only mutter's first monitor ("Meta-0"), so the second goes (gdbus writes the
// configuration's nested structure as text).
bool keepOnlyTheFirstMonitor() {
    // Ends in "--method", so each use appends the method's name and then its arguments.
    const QStringList displayConfig{"call",          "--session",
                                    "--dest",        "org.gnome.Mutter.DisplayConfig",
                                    "--object-path", "/org/gnome/Mutter/DisplayConfig",
                                    "--method"};
    QProcess state;
    state.start("gdbus", displayConfig + QStringList{"org.gnome.Mutter.DisplayConfig.GetCurrentState"});
    if (!state.waitForFinished(10000))
        return false;
    // The configuration's serial opens the reply: from "(uint32 4, ..." this captures "4". Mutter
    // refuses a change that carries an outdated serial, so it is read right before the change.
    const QRegularExpressionMatch serial =
        QRegularExpression("^\\(uint32 (\\d+),").match(QString::fromUtf8(state.readAllStandardOutput()));
    if (!serial.hasMatch())
        return false;
    QProcess apply;
    // The list names each monitor that stays on; Meta-0 is its only entry, which turns the other
    // one off.
    apply.start("gdbus", displayConfig + QStringList{"org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig",
                                                     serial.captured(1), "1",
                                                     "[(0, 0, 1.0, uint32 0, true, [('Meta-0', "
                                                     "'1280x720@60.000', @a{sv} {})])]",
                                                     "@a{sv} {}"});
    return apply.waitForFinished(10000) && apply.exitCode() == 0;
}

} // namespace

// The program on Qt's wayland platform under a headless mutter with two monitors (on its own
// session bus), where one starts: GNOME's idle monitor and display configuration.
class TestWaylandMutter : public QObject {
    Q_OBJECT
    test::LogCapture log;

public:
    explicit TestWaylandMutter(test::WaylandCompositor &) {}

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }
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
        // The session has an object path of its own, taken from the reply, and must be started
        // before it accepts keys.
        const QString path = session.arguments().value(0).value<QDBusObjectPath>().path();
        const QString sessionInterface = remoteDesktop + ".Session";
        QCOMPARE(call(remoteDesktop, path, sessionInterface, "Start").type(), QDBusMessage::ReplyMessage);
        // Press, then release, so that the key isn't left held down. The keycode is unsigned
        // because D-Bus doesn't convert a signed argument to the type that the method takes.
        for (bool pressed : {true, false})
            QCOMPARE(call(remoteDesktop, path, sessionInterface, "NotifyKeyboardKeycode", {30u, pressed}).type(),
                     QDBusMessage::ReplyMessage);
        // The wait above ended at 1.0 s or more, so a lower value shows the reset. It isn't
        // compared with 0 because this idle time goes on counting after the key.
        QTRY_VERIFY(idle->idleSeconds() < 1.0);
        call(remoteDesktop, path, sessionInterface, "Stop");
    }

    // "PowerSaveMode" goes to 3 on sleep and back to 0 on wake, with the display log's lines.
    void powerSaveModeRoundTrip() {
        std::unique_ptr<CompositorPower> power = CompositorPower::mutter(QDBusConnection::sessionBus());
        QVERIFY(power);
        WaylandDisplays displays(std::move(power));
        test::FakeCECDevices cec;
        // Neither tool exists at these paths, so the "exit=0" results below can't come from
        // running them.
        DisplayPower displayPower(displays, cec, DisplayTools{"/nonexistent/xset", "/nonexistent/cec-ctl"});
        QCOMPARE(test::await(displayPower.sleepDisplay()), QStringLiteral("exit=0"));
        // Asks mutter itself, so the test doesn't rest on what the displays object says about its
        // own state.
        QCOMPARE(powerSaveMode(), QVariant(3));
        QCOMPARE(displays.areAsleep(), std::optional<bool>(true));
        QCOMPARE(test::await(displayPower.wakeDisplay()), QStringLiteral("exit=0"));
        QCOMPARE(powerSaveMode(), QVariant(0));
        QCOMPARE(displays.areAsleep(), std::optional<bool>(false));
        QCOMPARE(log.messages("display"), (QStringList{"Sleep display: exit=0", "Wake display: exit=0"}));
    }

    // A monitor that the desktop turns off goes from Qt's screens: logged as removed, under the id
    // it had, and the removal reaches the power actions' hook.
    void aDisplayGoes() {
        WaylandDisplays displays(nullptr);
        QCOMPARE(DisplayEvents::registerCallback(displays), 0);
        // Both monitors have to be there at the start, or the removal below would prove nothing.
        QCOMPARE(QGuiApplication::screens().size(), 2);
        int removals = 0;
        DisplayEvents::onDisplayRemoved() = [&removals] { ++removals; };
        QVERIFY(keepOnlyTheFirstMonitor());
        // Retrying runs the event loop, through which Qt learns that the screen is gone.
        QTRY_COMPARE(removals, 1);
        // The hook is reached through a static call and its lambda refers to the local counter, so
        // it is emptied before the counter goes out of scope.
        DisplayEvents::onDisplayRemoved() = {};
        QCOMPARE(log.messages("display").size(), 1);
        // The pattern refuses "id=0": the id has to be still known when the screen is already
        // going.
        QVERIFY2(QRegularExpression("^Display reconfiguration: id=[1-9]\\d* flags=remove$")
                     .match(log.messages("display")[0])
                     .hasMatch(),
                 qPrintable(log.messages("display")[0]));
        QCOMPARE(QGuiApplication::screens().size(), 1);
    }
};

HALVORANE_TEST_MAIN_ON_WAYLAND(TestWaylandMutter, test::WaylandCompositor::Kind::mutter, {"800x600"})

#include "tst_WaylandMutter.moc"
