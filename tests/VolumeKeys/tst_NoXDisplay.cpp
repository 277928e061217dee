/*
 * Puts MediaKeyTap, DisplayPower and InputQuiet on the real X11 backends while DISPLAY is unset.
 * The backend's own answers are checked first, then what the service above makes of them in its
 * status, result or log.
 */
#include "DisplayCEC/DisplayPower.h"
#include "DisplayCEC/InputQuiet.h"
#include "Platform/Displays.h"
#include "Platform/IdleTime.h"
#include "Platform/KeyTap.h"
#include "VolumeKeys/MediaKeyTap.h"
#include "support/Await.h"
#include "support/FakeCECDevices.h"
#include "support/LogCapture.h"

#include <QtTest>
#include <qcorotask.h>

using namespace halvorane;

// Without an X display (a Wayland-only session, a console): each X11 layer says so, and the
// services report it as their failed tool or missing permission; nothing hangs.
class TestNoXDisplay : public QObject {
    Q_OBJECT
    test::LogCapture log;

private slots:
    // Runs once before the tests. The backends are made inside the tests, so each of them already
    // finds the variable gone.
    void initTestCase() { qunsetenv("DISPLAY"); }

    void keyTapCannotStart() {
        X11KeyTapBackend backend;
        QVERIFY(!backend.listenEventAccess());
        QVERIFY(!backend.isTrusted());
        QVERIFY(!backend.probeListenTap());
        // Cleared before the tap is made, so the three lines below are its constructor's
        // permissions, the failed start and the permissions read again.
        log.clear();
        MediaKeyTap tap(backend);
        tap.startTap();
        QCOMPARE(tap.status(), "Tap creation failed (permission missing?)");
        QVERIFY(!tap.inputMonitoringGranted() && !tap.accessibilityGranted());
        QCOMPARE(log.messages("keys"),
                 (QStringList{"Permissions: inputMonitoring=false accessibility=false", "Event tap creation failed",
                              "Permissions: inputMonitoring=false accessibility=false"}));
    }

    void displaysCannotSleep() {
        X11Displays displays;
        QCOMPARE(displays.powerControl(), Displays::PowerControl::noDisplay);
        // Empty rather than false: with no display the state is unknown, not "awake" or "off".
        QCOMPARE(displays.areAsleep(), std::nullopt);
        QCOMPARE(displays.isPowerSavingEnabled(), std::nullopt);
        QVERIFY(!displays.disablePowerSaving());
        QVERIFY(displays.watchReconfiguration() != 0);
        const test::FakeCECDevices cec;
        DisplayPower power(displays, cec);
        log.clear();
        // The failure takes the form of a failed tool, with exit code and error text, and the log
        // repeats it.
        QCOMPARE(test::await(power.sleepDisplay()), "exit=1 stderr=No X display to put to sleep or wake");
        QCOMPARE(log.messages("display"),
                 QStringList{"Sleep display: exit=1 stderr=No X display to put to sleep or wake"});
    }

    void idleTimeCountsAsQuiet() {
        const X11IdleTime idle;
        // Infinity exceeds any quiet time that is asked for, so the wait ends in success instead
        // of blocking on a missing display.
        QVERIFY(std::isinf(idle.idleSeconds()));
        QVERIFY(test::await(InputQuiet(idle).waitUntilQuiet(1.0, 10.0)));
    }
};

QTEST_GUILESS_MAIN(TestNoXDisplay)
#include "tst_NoXDisplay.moc"
