/*
 * Checks how DBusIdleTime turns the replies of two desktop idle services into seconds, and which
 * service IdleTime::forWayland() picks. Each mock is started and then given a method whose reply
 * is a line of Python. The services count in milliseconds, so 1500 has to come out as 1.5.
 * Whatever gives no usable number (a wrong type, an error, no method, no service, no reply in
 * time) has to read as +infinity, not as zero, which would mean that the user is active right now.
 */
#include "Platform/DBusIdleTime.h"
#include "Platform/IdleTime.h"
#include "support/DBusMock.h"

#include <QElapsedTimer>
#include <QtTest>
#include <cmath>
#include <memory>

using namespace halvorane;
using namespace std::chrono_literals;

namespace {

// Each name serves twice in the mocks below, as the service's bus name and as the interface on its
// object.
const QString mutterService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");

std::unique_ptr<test::DBusMock> mutterMock() {
    return std::make_unique<test::DBusMock>(mutterService, QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                            mutterService);
}

std::unique_ptr<test::DBusMock> screenSaverMock() {
    return std::make_unique<test::DBusMock>(screenSaverService, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                            screenSaverService);
}

} // namespace

// The desktops' idle services as python3-dbusmock plays them on the test's own session bus.
class TestDBusIdleTime : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")); }

    // The signature is the D-Bus type of the reply: t and u are unsigned numbers of 64 and 32
    // bits, s is a text and i a signed number. The code is what the mock runs when the method is
    // called.
    void answers_data() {
        QTest::addColumn<bool>("isMutter");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("seconds"); // NaN: +infinity
        QTest::newRow("Mutter's milliseconds") << true << "t"
                                               << "ret = 1500" << 1.5;
        QTest::newRow("Mutter, just now") << true << "t"
                                          << "ret = 0" << 0.0;
        QTest::newRow("Mutter, a week") << true << "t"
                                        << "ret = 604800000" << 604800.0;
        QTest::newRow("the screen saver's milliseconds") << false << "u"
                                                         << "ret = 250" << 0.25;
        // The digits would convert to 1.5 seconds, but the type of the reply decides and the text
        // is refused.
        QTest::newRow("a text is no idle time") << true << "s"
                                                << "ret = '1500'" << qQNaN();
        QTest::newRow("a signed number is none either") << false << "i"
                                                        << "ret = -5" << qQNaN();
        // The mock raises an exception here, which reaches the caller as a D-Bus error reply
        // instead of a value.
        QTest::newRow("an error") << true << "t"
                                  << "raise dbus.exceptions.DBusException('no', name='org.x.Failed')" << qQNaN();
    }

    void answers() {
        QFETCH(bool, isMutter);
        QFETCH(QString, signature);
        QFETCH(QString, code);
        QFETCH(double, seconds);
        const std::unique_ptr<test::DBusMock> mock = isMutter ? mutterMock() : screenSaverMock();
        QCOMPARE(mock->start(), QString());
        // The two services name their method differently, so the mock and the reader made below
        // have to be chosen by the same flag.
        QVERIFY(mock->addMethod(isMutter ? "GetIdletime" : "GetSessionIdleTime", "", signature, code));
        const std::unique_ptr<DBusIdleTime> idle = isMutter ? DBusIdleTime::mutter(QDBusConnection::sessionBus())
                                                            : DBusIdleTime::screenSaver(QDBusConnection::sessionBus());
        // NaN works as a marker because no valid row can hold it, and it has to be found with
        // isnan() as it doesn't equal even itself. Such a row expects an infinite idle time and
        // answers() false together.
        if (std::isnan(seconds)) {
            QVERIFY(std::isinf(idle->idleSeconds()));
            QVERIFY(!idle->answers());
        } else {
            QCOMPARE(idle->idleSeconds(), seconds);
            QVERIFY(idle->answers());
        }
    }

    // The name is on the bus but the object has not the method (another desktop's screen saver).
    void aMissingInterface() {
        test::DBusMock mock(screenSaverService, "/org/freedesktop/ScreenSaver", screenSaverService);
        QCOMPARE(mock.start(), QString());
        const std::unique_ptr<DBusIdleTime> idle = DBusIdleTime::screenSaver(QDBusConnection::sessionBus());
        // Asked before any idle time is read: answers() has to find out by itself and not rely on
        // an earlier reading.
        QVERIFY(!idle->answers());
        QVERIFY(std::isinf(idle->idleSeconds()));
        QVERIFY(std::isinf(DBusIdleTime::mutter(QDBusConnection::sessionBus())->idleSeconds())); // no service at all
    }

    void aServiceThatNeverAnswersHoldsNoCallerLong() {
        const std::unique_ptr<test::DBusMock> mock = mutterMock();
        QCOMPARE(mock->start(), QString());
        QVERIFY(mock->addMethod("GetIdletime", "", "t", "ret = 1500"));
        // Built directly rather than through mutter(), in order to pass a time-out of 200 ms.
        DBusIdleTime idle(QDBusConnection::sessionBus(), mutterService, "/org/gnome/Mutter/IdleMonitor/Core",
                          mutterService, "GetIdletime", 200ms);
        // A good reading first, so that the infinity after the stall can only come from the
        // missing reply and not from a wrong name or path.
        QCOMPARE(idle.idleSeconds(), 1.5);
        mock->stall();
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(std::isinf(idle.idleSeconds()));
        // The limit is ten times the time-out: wide enough for a slow machine, yet it still
        // catches a call that ignores the time-out.
        QVERIFY2(elapsed.elapsed() < 2000, qPrintable(QString::number(elapsed.elapsed())));
    }

    // GNOME's monitor before KDE's screen saver; neither, and no compositor: +infinity.
    void theWaylandChoice_data() {
        QTest::addColumn<bool>("mutter");
        QTest::addColumn<bool>("screenSaver");
        QTest::addColumn<double>("seconds");
        QTest::newRow("both") << true << true << 2.0;
        QTest::newRow("the screen saver alone") << false << true << 3.0;
        QTest::newRow("neither") << false << false << qInf();
    }

    // The two mocks reply with different times, so the result tells which one was asked: 2000 ms
    // gives 2.0 from mutter and 3000 ms gives 3.0 from the screen saver. With both on the bus, 2.0
    // proves the order of preference.
    void theWaylandChoice() {
        QFETCH(bool, mutter);
        QFETCH(bool, screenSaver);
        QFETCH(double, seconds);
        // Declared outside the blocks that fill them, so that the mocks still exist when the idle
        // time is read at the end. One that isn't wanted stays null, and its name is never put on
        // the bus.
        std::unique_ptr<test::DBusMock> mutterFake;
        std::unique_ptr<test::DBusMock> screenSaverFake;
        if (mutter) {
            mutterFake = mutterMock();
            QCOMPARE(mutterFake->start(), QString());
            QVERIFY(mutterFake->addMethod("GetIdletime", "", "t", "ret = 2000"));
        }
        if (screenSaver) {
            screenSaverFake = screenSaverMock();
            QCOMPARE(screenSaverFake->start(), QString());
            QVERIFY(screenSaverFake->addMethod("GetSessionIdleTime", "", "u", "ret = 3000"));
        }
        // The null pointer leaves no compositor to ask, so with neither service the result has to
        // be infinite.
        QCOMPARE(IdleTime::forWayland(QDBusConnection::sessionBus(), nullptr)->idleSeconds(), seconds);
    }
};

QTEST_GUILESS_MAIN(TestDBusIdleTime)
#include "tst_DBusIdleTime.moc"
