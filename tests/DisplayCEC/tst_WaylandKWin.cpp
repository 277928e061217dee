/*
 * Runs the idle time and the display power against a real KWin session. The idle tests get their
 * source from IdleTime::forWayland and let InputQuiet wait on it, so the source and the waiting
 * are tested together. What the compositor may not offer here, injected keys or display power,
 * skips the test instead of failing it.
 */
#include "DisplayCEC/InputQuiet.h"
#include "Platform/CompositorPower.h"
#include "Platform/IdleTime.h"
#include "Platform/WaylandConnection.h"
#include "Platform/WaylandIdleTime.h"
#include "support/Await.h"
#include "support/WaylandCompositor.h"

#include <QGuiApplication>
#include <QtTest>

using namespace halvorane;

// The program on Qt's wayland platform under kwin_wayland with virtual outputs, where it starts:
// its idle protocols and its display power protocol.
class TestWaylandKWin : public QObject {
    Q_OBJECT
    test::WaylandCompositor &kwin;

public:
    explicit TestWaylandKWin(test::WaylandCompositor &compositor) : kwin(compositor) {}

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QVERIFY(WaylandConnection::shared());
    }

    // KWin 5.27 has the standard idle protocol, which is taken before KDE's own.
    void idleCrossesItsThreshold() {
        WaylandConnection &wayland = *WaylandConnection::shared();
        qInfo("ext_idle_notifier_v1: %s, org_kde_kwin_idle: %s, org_kde_kwin_dpms_manager: %s",
              wayland.version("ext_idle_notifier_v1") ? "yes" : "no",
              wayland.version("org_kde_kwin_idle") ? "yes" : "no",
              wayland.version("org_kde_kwin_dpms_manager") ? "yes" : "no");
        const std::unique_ptr<IdleTime> idle = IdleTime::forWayland(QDBusConnection::sessionBus(), &wayland);
        QVERIFY(dynamic_cast<WaylandIdleTime *>(idle.get()));
        // The temporary InputQuiet lives until the whole expression ends, so it outlasts the wait.
        QVERIFY(test::await(InputQuiet(*idle).waitUntilQuiet(1.0, 10.0)));
    }

    void idleComesBackAfterAKey() {
        const std::unique_ptr<IdleTime> idle =
            IdleTime::forWayland(QDBusConnection::sessionBus(), WaylandConnection::shared());
        // The idle time must first reach 1 s: it reads 0.0 below its threshold, so the comparison
        // at the end would otherwise hold without a key.
        QVERIFY(test::await(InputQuiet(*idle).waitUntilQuiet(1.0, 10.0)));
        if (const QString error = kwin.wtype({"-s", "200", "-k", "a", "-s", "200", "-k", "a"}); !error.isEmpty())
            QSKIP(qPrintable("kwin takes no keys from wtype (the virtual-keyboard protocol) here: " + error));
        QTRY_COMPARE(idle->idleSeconds(), 0.0);
    }

    void displayPower() {
        std::unique_ptr<CompositorPower> power = CompositorPower::kde(*WaylandConnection::shared());
        if (!power)
            QSKIP("kwin's virtual outputs offer no display power here");
        QFuture<QString> slept = power->setAsleep(true);
        // Waiting this way keeps the event loop running, and result() is read only once the future
        // is finished because it would block before that.
        QVERIFY(QTest::qWaitFor([&] { return slept.isFinished(); }, 10000));
        QCOMPARE(slept.result(), QStringLiteral("exit=0"));
        QCOMPARE(power->areAsleep(), std::optional<bool>(true));
    }
};

HALVORANE_TEST_MAIN_ON_WAYLAND(TestWaylandKWin, test::WaylandCompositor::Kind::kwin)

#include "tst_WaylandKWin.moc"
