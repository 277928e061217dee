/*
 * Checks that InputQuiet waits until an idle time reaches a threshold or a timeout runs out, what
 * it logs in each case, and that X input resets the measured idle time. The early tests give it a
 * fake idle time, a manual clock and a pause that moves this clock, so a 10 s wait takes no real
 * time and the count of pauses is exact. Later ones use the continuous clock and a private X
 * server.
 */
#include "DisplayCEC/InputQuiet.h"
#include "support/Await.h"
#include "support/FakeIdleTime.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/PrivateXServer.h"

#include <QtTest>
#include <qcorotask.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace halvorane;
using namespace std::chrono_literals;

class TestInputQuiet : public QObject {
    Q_OBJECT
    test::LogCapture log;
    test::PrivateXServer server; // the test moves the pointer: not on the shared server
    test::ManualClock clock;
    test::FakeIdleTime idle;
    int pauses = 0;

    // Each pause moves the manual clock on by its duration, at once.
    InputQuiet::Pause manualPause() {
        return [this](std::chrono::nanoseconds duration) -> QCoro::Task<> {
            ++pauses;
            clock.advance(duration);
            co_return;
        };
    }

private slots:
    // Runs before each test. idle.seconds and the clock keep what the previous test left, so a
    // test sets its own idle time or source and measures from clock.now().
    void init() {
        log.clear();
        pauses = 0;
        idle.reads = 0;
        idle.source = nullptr;
        QLocale::setDefault(QLocale::c());
    }

    void quietAtOnce() {
        idle.seconds = 1.0;
        const InputQuiet quiet(idle, clock, manualPause());
        QVERIFY(test::await(quiet.waitUntilQuiet(1.0, 10.0))); // equal counts as quiet
        QCOMPARE(pauses, 0);
        QCOMPARE(log.messages("display"), QStringList{"Input quiet: idle=1.00 s after waiting 0.00 s"});
    }

    void numbersFollowTheLocale() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        idle.seconds = 1234.5;
        const InputQuiet quiet(idle, clock, manualPause());
        QVERIFY(test::await(quiet.waitUntilQuiet(1.0, 10.0)));
        QCOMPARE(log.messages("display"), QStringList{"Input quiet: idle=1.234,50 s after waiting 0,00 s"});
    }

    void quietAfterSomePolls() {
        const Clock::Instant start = clock.now();
        // The user stops moving 0.25 s from now.
        idle.source = [&] {
            const double sinceStart = std::chrono::duration<double>(clock.now() - start).count();
            return std::max(0.0, sinceStart - 0.25);
        };
        const InputQuiet quiet(idle, clock, manualPause());
        QVERIFY(test::await(quiet.waitUntilQuiet(0.5, 10.0)));
        // Polls are 0.1 s apart: after 7 pauses the idle time is 0.7 - 0.25 = 0.45 s, still below
        // 0.5, and after 8 it is 0.55 s.
        QCOMPARE(pauses, 8);
        QCOMPARE(log.messages("display"), QStringList{"Input quiet: idle=0.55 s after waiting 0.80 s"});
    }

    void inputThatNeverStops() {
        idle.seconds = 0.0;
        const InputQuiet quiet(idle, clock, manualPause());
        QVERIFY(!test::await(quiet.waitUntilQuiet(1.0, 10.0)));
        // A timeout of 10.0 s at 0.1 s a poll gives 100 pauses.
        QCOMPARE(pauses, 100);
        QCOMPARE(log.messages("display"), QStringList{"Input didn't stop within 10.0 s (idle=0.0 s)"});
    }

    void shortestText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 10.0 << "10.0";
        QTest::newRow("fraction") << 0.53 << "0.53";
        QTest::newRow("zero") << 0.0 << "0.0";
        // As doubles, 0.1 + 0.2 isn't 0.3, and fewer digits would read back as another value.
        QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004";
    }

    void shortestText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(InputQuiet::shortestText(value), text);
    }

    void realTimerPause() {
        idle.seconds = 0.0;
        const InputQuiet quiet(idle, Clock::continuous());
        QVERIFY(!test::await(quiet.waitUntilQuiet(1.0, 0.25)));
        QVERIFY(idle.reads >= 2 && idle.reads <= 5); // one read at once, then one per 0.1 s poll
    }

    void xInputResetsTheIdleTime() {
        if (const QString problem = server.start(); !problem.isEmpty())
            QSKIP(qPrintable(problem));
        const X11IdleTime x11;
        // The idle time has to climb to 0.3 s first, or the check for less than 0.2 s below could
        // pass without a reset.
        QTRY_VERIFY_WITH_TIMEOUT(x11.idleSeconds() >= 0.3, 10000);
        Display *display = XOpenDisplay(nullptr);
        QVERIFY(display);
        XTestFakeMotionEvent(display, -1, 100, 120, CurrentTime);
        // Xlib buffers the fake motion, so it is flushed before the idle time is polled.
        XFlush(display);
        QTRY_VERIFY(x11.idleSeconds() < 0.2);
        XCloseDisplay(display);
    }
};

QTEST_GUILESS_MAIN(TestInputQuiet)
#include "tst_InputQuiet.moc"
