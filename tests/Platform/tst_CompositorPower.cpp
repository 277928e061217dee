/*
 * Drives CompositorPower against a mock of mutter's display configuration and checks both ends:
 * what the control reports, and what lands in the mock's PowerSaveMode property. The mock has to
 * be started and given its property before CompositorPower::mutter() is called, because that call
 * looks at the property and returns null when it isn't usable. Requests to sleep or wake return a
 * future whose text is the outcome, which resultOf() waits for.
 */
#include "Platform/CompositorPower.h"
#include "Platform/WaylandDisplays.h"
#include "support/DBusMock.h"

#include <QDBusVariant>
#include <QElapsedTimer>
#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;

namespace {

// Service, object path and interface of the mock. It is returned unstarted, so that a test can
// also leave the service off the bus.
std::unique_ptr<test::DBusMock> displayConfig() {
    return std::make_unique<test::DBusMock>("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                                            "org.gnome.Mutter.DisplayConfig");
}

// Waits with the event loop running, so that a reply can be handled meanwhile. Calling result() on
// an unfinished future would block the test; after ten seconds a text that matches no expected
// outcome is returned instead.
QString resultOf(QFuture<QString> future) {
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 10000))
        return "(no result)";
    return future.result();
}

} // namespace

// GNOME's display configuration as python3-dbusmock plays it on the test's own session bus.
class TestCompositorPower : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")); }

    void mutterSleepsAndWakes() {
        const std::unique_ptr<test::DBusMock> mock = displayConfig();
        QCOMPARE(mock->start(), QString());
        QVERIFY(mock->addProperty("PowerSaveMode", 0));
        std::unique_ptr<CompositorPower> power = CompositorPower::mutter(QDBusConnection::sessionBus());
        QVERIFY(power);
        QCOMPARE(power->areAsleep(), std::optional<bool>(false));
        QCOMPARE(resultOf(power->setAsleep(true)), QStringLiteral("exit=0"));
        // Sleeping writes mode 3 and waking writes 0. The mock's own value is checked beside
        // areAsleep(), so a control that merely remembered the request would not pass.
        QCOMPARE(mock->property("PowerSaveMode"), QVariant(3));
        QCOMPARE(power->areAsleep(), std::optional<bool>(true));
        QCOMPARE(resultOf(power->setAsleep(false)), QStringLiteral("exit=0"));
        QCOMPARE(mock->property("PowerSaveMode"), QVariant(0));
    }

    // -1 is mutter's "unknown"; standby and suspend are asleep too.
    void theModesRead_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<std::optional<bool>>("asleep");
        QTest::newRow("unknown") << -1 << std::optional<bool>();
        QTest::newRow("standby") << 1 << std::optional<bool>(true);
        QTest::newRow("suspend") << 2 << std::optional<bool>(true);
    }
    // Mode -1 still has to yield a control: the service is there, and only its answer is unknown,
    // hence the empty optional.
    void theModesRead() {
        QFETCH(int, mode);
        QFETCH(std::optional<bool>, asleep);
        const std::unique_ptr<test::DBusMock> mock = displayConfig();
        QCOMPARE(mock->start(), QString());
        QVERIFY(mock->addProperty("PowerSaveMode", mode));
        QCOMPARE(CompositorPower::mutter(QDBusConnection::sessionBus())->areAsleep(), asleep);
    }

    // The service without the property, or a property of another type, is not GNOME's.
    void aMissingInterface_data() {
        QTest::addColumn<bool>("service");
        QTest::addColumn<QVariant>("value");
        // An invalid value stands for no property at all; the last row adds one that holds text
        // where a number belongs.
        QTest::newRow("no service") << false << QVariant();
        QTest::newRow("no property") << true << QVariant();
        QTest::newRow("a text") << true << QVariant("off");
    }
    void aMissingInterface() {
        QFETCH(bool, service);
        QFETCH(QVariant, value);
        const std::unique_ptr<test::DBusMock> mock = displayConfig();
        if (service) {
            QCOMPARE(mock->start(), QString());
            if (value.isValid())
                QVERIFY(mock->addProperty("PowerSaveMode", value));
        }
        QVERIFY(!CompositorPower::mutter(QDBusConnection::sessionBus()));
        // With sway's socket variable set, forWayland() could find another compositor to control,
        // and the result would depend on where the test is run.
        qunsetenv("SWAYSOCK");
        QVERIFY(!CompositorPower::forWayland(QDBusConnection::sessionBus(), nullptr));
        QCOMPARE(WaylandDisplays(nullptr).powerControl(), Displays::PowerControl::noCompositorSupport);
    }

    // A compositor that stops answering: the request ends with the bus's error after the time-out.
    void aServiceThatNeverAnswers() {
        const std::unique_ptr<test::DBusMock> mock = displayConfig();
        QCOMPARE(mock->start(), QString());
        QVERIFY(mock->addProperty("PowerSaveMode", 0));
        // The short time-out keeps the test quick. The control is made before the mock stalls,
        // since creating it needs an answer from the service.
        std::unique_ptr<CompositorPower> power = CompositorPower::mutter(QDBusConnection::sessionBus(), 300ms);
        QVERIFY(power);
        mock->stall();
        QElapsedTimer elapsed;
        elapsed.start();
        const QString result = resultOf(power->setAsleep(true));
        // "exit=1 stderr=" is 14 characters long, so a longer result proves that an error text
        // follows it.
        QVERIFY2(result.startsWith("exit=1 stderr=") && result.size() > 14, qPrintable(result));
        QCOMPARE(power->areAsleep(), std::nullopt);
        // The time covers both the failed request and the failed read of areAsleep(), each of
        // which has to give up by itself.
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestCompositorPower)
#include "tst_CompositorPower.moc"
