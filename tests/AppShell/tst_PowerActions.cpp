/*
 * Runs power actions on fake displays, a fake idle time and a hand-driven clock, and reads the
 * outcome mostly from the captured "ui" and "display" log lines. A test starts an action or
 * reports a wake, sleep or removal of the display, then moves time itself: it advances the clock
 * for time stamps and releases a pause for waits. Actions go on after the starting call returns,
 * so a test waits for isBusy() to turn false before it counts the display steps. A fresh Fixture
 * in each test function keeps clock, settings and wake history from leaking into the next.
 */
#include "AppShell/CECSupport.h"
#include "AppShell/PowerActions.h"
#include "DisplayCEC/DisplayPower.h"
#include "Platform/UserDefaults.h"
#include "support/FakeCECDevices.h"
#include "support/FakeDisplays.h"
#include "support/FakeIdleTime.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/ManualPause.h"
#include "support/RecordingNotices.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using namespace std::chrono_literals;
using Source = PowerActions::Source;

namespace {

// A power-action world: fake displays and idle time, harmless tools, a manual clock and pauses.
struct Fixture {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    FakeDisplays displays;
    FakeCECDevices cecDevices;
    FakeIdleTime idle;
    ManualClock clock;
    ManualPause quietPolls; // the input-quiet wait's polls
    ManualPause waits;      // the 1 s and 8 s waits
    RecordingNotices notices;
    qsizetype screens = 1;
    // Both tools are /bin/true, so a sleep or wake step ends with exit=0 and touches no real
    // screen. It is built from displays and cecDevices and has to stay below them, since members
    // are initialised in the order they are declared.
    DisplayPower displayPower{displays, cecDevices, DisplayTools{"/bin/true", "/bin/true"}, 1ms};
    std::unique_ptr<CECSupport> cec;
    // Declared after cec, which it is given by reference, so that it is destroyed first.
    std::unique_ptr<PowerActions> power;

    // An empty cecCount means that the number of HDMI-CEC devices is unknown, which is not the
    // same as 0.
    explicit Fixture(std::optional<int> cecCount = 1) {
        // Set before CECSupport is made, so that even a lookup during its construction finds this
        // count.
        cecDevices.lookup.count = cecCount;
        // 5 s without input counts as quiet, so an action starts without a poll. A test that wants
        // it to wait sets 0.
        idle.seconds = 5;
        cec = std::make_unique<CECSupport>(cecDevices);
        // The screen count is read through the lambda when it is needed, so a test may change
        // screens after construction. The lambda holds this, so a Fixture must stay where it was
        // made.
        power = std::make_unique<PowerActions>(
            *cec, PowerActions::Dependencies{displayPower, displays, defaults, notices,
                                             InputQuiet(idle, clock, quietPolls.function()), clock, waits.function(),
                                             [this] { return screens; }});
    }
};

} // namespace

class TestPowerActions : public QObject {
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;

    QStringList ui() const { return m_log->messages("ui"); }
    QStringList display() const { return m_log->messages("display"); }

private slots:
    // Runs before each data row too, so first(), last() and the exact list comparisons see the
    // lines of one row.
    void init() { m_log = std::make_unique<LogCapture>(); }
    void cleanup() { m_log.reset(); }

    void aSecondActionWhileOneWaitsIsIgnored() {
        Fixture f;
        f.idle.seconds = 0; // the input is still moving
        f.power->turnTVOff(Source::menu);
        QVERIFY(f.power->isBusy());
        QCOMPARE(f.quietPolls.waiting, 1);
        f.power->turnTVOff(Source::menu);
        QCOMPARE(ui(), (QStringList{"Turn off TV (from menu)",
                                    "Turn off TV ignored (from menu): another power action is running"}));
        // The new idle time has to be in place before the release, because the released poll reads
        // it and would otherwise find the input still moving and wait again.
        f.idle.seconds = 5;
        f.quietPolls.release();
        QTRY_VERIFY(!f.power->isBusy());
        // One sleep step makes one such line. Two would mean that the ignored action had been
        // queued and run afterwards.
        QCOMPARE(display().filter("display:").size(), 1);
    }

    void theSwitchRunsTheDisplayCycle() {
        Fixture f;
        f.power->switchTVToMac(Source::menu);
        QTRY_VERIFY(!f.power->isBusy());
        // Keeps the two step lines and drops whatever else is logged under "display", so the
        // comparison checks the order: first sleep, then wake.
        const QStringList lines = display().filter(QRegularExpression("^(Sleep|Wake) display"));
        QCOMPARE(lines, (QStringList{"Sleep display: exit=0", "Wake display: exit=0"}));
        QCOMPARE(ui(), QStringList{"Turn on TV & switch to Mac (from menu)"});
    }

    void aHotKeyWhileTheDisplaySleepsOnlyLogs() {
        Fixture f;
        f.displays.asleep = true;
        f.power->switchTVToMac(Source::hotKey);
        QCOMPARE(ui(), (QStringList{"Hot key: displayAsleep=true sinceDisplayWake=none",
                                    "Turn on TV & switch to Mac skipped: the key press woke the display, macOS "
                                    "switches the TV"}));
        // Checked without waiting: the skip is decided inside the call, before anything is
        // started.
        QVERIFY(!f.power->isBusy());
    }

    // The rows put the limit between 1.5 s and 2 s, with 2 s itself already running. They also fix
    // the text of the time: 1500 ms reads "1 sec, 500 ms", and a part that is zero is left out, as
    // in "2 sec" and "250 ms".
    void aHotKeySoonAfterAWakeOnlyLogs_data() {
        QTest::addColumn<int>("sinceWakeMs");
        QTest::addColumn<QString>("sinceText");
        QTest::addColumn<bool>("runs");
        QTest::newRow("1.5 s") << 1500 << "1 sec, 500 ms" << false;
        QTest::newRow("0.25 s") << 250 << "250 ms" << false;
        QTest::newRow("2 s") << 2000 << "2 sec" << true;
        QTest::newRow("3.75 s") << 3750 << "3 sec, 750 ms" << true;
    }
    void aHotKeySoonAfterAWakeOnlyLogs() {
        QFETCH(int, sinceWakeMs);
        QFETCH(QString, sinceText);
        QFETCH(bool, runs);
        Fixture f;
        f.power->screensDidWake();
        f.clock.advance(std::chrono::milliseconds(sinceWakeMs));
        f.power->switchTVToMac(Source::hotKey);
        QCOMPARE(ui().first(), "Hot key: displayAsleep=false sinceDisplayWake=" + sinceText);
        // Busy right after the call tells an accepted press from a skipped one, and the last log
        // line has to agree with it.
        QCOMPARE(f.power->isBusy(), runs);
        QCOMPARE(ui().last().endsWith("skipped: the key press woke the display, macOS switches the TV"), !runs);
        QTRY_VERIFY(!f.power->isBusy());
    }

    // With the setting on, a second screen turns the single sleep into the full switch (sleep,
    // wake) followed by the sleep. With one screen the setting changes neither the steps nor the
    // name of the action.
    void turnOffWithTheSwitchFirst_data() {
        QTest::addColumn<qsizetype>("screens");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("one screen") << qsizetype(1) << "Turn off TV" << QStringList{"Sleep"};
        QTest::newRow("two screens") << qsizetype(2) << "Turn off TV (switch to Mac first)"
                                     << QStringList{"Sleep", "Wake", "Sleep"};
    }
    void turnOffWithTheSwitchFirst() {
        QFETCH(qsizetype, screens);
        QFETCH(QString, name);
        QFETCH(QStringList, steps);
        Fixture f;
        f.screens = screens;
        PowerActions::setTurnsOffTVOnAnyInput(true, f.defaults);
        QCOMPARE(ui().takeLast(), QString("Turn off TV on any input: on"));
        f.power->turnTVOff(Source::menu);
        QCOMPARE(ui().last(), name + " (from menu)");
        // The single sleep has no wait in between, so waiting for one there would time out.
        if (steps.size() > 1) {
            QTRY_COMPARE(f.waits.waiting, 1); // the 1 s between the switch and the sleep
            QCOMPARE(f.waits.requested, QList<std::chrono::nanoseconds>{1s});
            f.waits.release();
        }
        QTRY_VERIFY(!f.power->isBusy());
        QStringList done;
        for (const QString &line : display().filter(QRegularExpression("^(Sleep|Wake) display")))
            done << line.section(' ', 0, 0);
        // The first word of each line is the step, so "Wake display: exit=0" gives "Wake". The
        // whole display log is printed on a mismatch.
        QVERIFY2(done == steps, qPrintable(display().join(" | ")));
    }

    void inputThatKeepsMovingGivesUp_data() {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("from the menu: notice") << false;
        QTest::newRow("the retry: no notice") << true;
    }
    void inputThatKeepsMovingGivesUp() {
        QFETCH(bool, automatic);
        Fixture f;
        f.idle.seconds = 0;
        // Each 0.1 s poll moves the clock on; the wait gives up after 10 s.
        f.power = std::make_unique<PowerActions>(
            *f.cec, PowerActions::Dependencies{f.displayPower, f.displays, f.defaults, f.notices,
                                               InputQuiet(f.idle, f.clock, ManualPause::advancing(f.clock)), f.clock,
                                               f.waits.function(), [] { return qsizetype(1); }});
        // The automatic case needs a retry to be scheduled first: a removal 1 s after a wake does
        // that, and the release ends its wait, so the switch starts without a user asking for it.
        if (automatic) {
            f.power->screensDidWake();
            f.clock.advance(1s);
            f.power->displayRemoved();
            QTRY_COMPARE(f.waits.waiting, 1);
            f.waits.release();
        } else {
            f.power->switchTVToMac(Source::menu);
        }
        QTRY_VERIFY(ui().filter("cancelled: input didn't stop").size() == 1);
        QVERIFY(!f.power->isBusy());
        const QString name = automatic ? "Turn on TV again after HDMI drop" : "Turn on TV & switch to Mac";
        QVERIFY(ui().contains(name + " cancelled: input didn't stop"));
        // A user who chose the action is told why nothing happened. The retry was not asked for,
        // so it leaves just the log line.
        QCOMPARE(f.notices.titles().contains("The TV wasn't changed"), !automatic);
        if (!automatic) {
            QCOMPARE(f.notices.shown.size(), 1);
            QCOMPARE(f.notices.shown.last().message,
                     QString("The screens can only be put to sleep when the mouse and keyboard are still. Try again, "
                             "then let go of them for a moment."));
        }
        // The quiet wait comes before the first display step, so giving up leaves no half-done
        // cycle with the screens asleep.
        QVERIFY(display().filter("Sleep display").isEmpty());
    }

    // The window between wake and removal includes its end: 3 s still schedules the retry, 3.5 s
    // no longer does.
    void aRemovalNearAWakeSchedulesTheRetry_data() {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("scheduled");
        QTest::newRow("2.5 s") << 2500 << true;
        QTest::newRow("3 s") << 3000 << true;
        QTest::newRow("3.5 s") << 3500 << false;
    }
    void aRemovalNearAWakeSchedulesTheRetry() {
        QFETCH(int, gapMs);
        QFETCH(bool, scheduled);
        Fixture f;
        f.power->screensDidWake();
        f.clock.advance(std::chrono::milliseconds(gapMs));
        f.power->displayRemoved();
        QCOMPARE(f.power->hasPendingRetry(), scheduled);
        QCOMPARE(ui().contains("Display woke while HDMI was dropping: the TV may stay off, trying again in 8 s"),
                 scheduled);
    }

    void theRetryRunsAfterEightSeconds() {
        Fixture f;
        // Here the removal comes before the wake, the reverse of the other tests: the two may come
        // in either order.
        f.power->displayRemoved();
        f.clock.advance(1s);
        f.power->screensDidWake();
        QVERIFY(f.power->hasPendingRetry());
        // The requested time is checked as well, since the manual pause would end on release
        // whatever its length.
        QCOMPARE(f.waits.requested, QList<std::chrono::nanoseconds>{8s});
        f.waits.release();
        QTRY_COMPARE(ui().last(), QString("Turn on TV again after HDMI drop (from wakeDuringDrop)"));
        QTRY_VERIFY(!f.power->isBusy());
        QCOMPARE(f.power->dropDetector().lastWake, std::nullopt); // reset after the switch ran
    }

    void thePendingRetryIsCancelled_data() {
        QTest::addColumn<QString>("by");
        QTest::newRow("screens did sleep") << "sleep";
        QTest::newRow("a switch from the menu") << "menu";
        QTest::newRow("a newer retry") << "newer";
    }
    void thePendingRetryIsCancelled() {
        QFETCH(QString, by);
        Fixture f;
        f.power->screensDidWake();
        f.power->displayRemoved();
        QVERIFY(f.power->hasPendingRetry());
        if (by == "sleep") {
            f.power->screensDidSleep();
            // Sleep forgets the removal too, so a later wake can't be paired with it and schedule
            // a retry.
            QCOMPARE(f.power->dropDetector().lastRemoval, std::nullopt);
        } else if (by == "menu") {
            f.idle.seconds = 0; // keep the accepted action waiting
            f.power->switchTVToMac(Source::menu);
        } else {
            f.power->screensDidWake();
            f.power->displayRemoved();
            // The older wait is still pending beside the new one: replacing a retry doesn't end
            // its wait.
            QCOMPARE(f.waits.waiting, 2);
        }
        QCOMPARE(f.power->hasPendingRetry(), by == "newer");
        // Ends the waits of cancelled retries as well. Such a retry has to notice on waking that
        // it no longer counts, which is why the newer case logs one run and not two.
        f.waits.release();
        QTRY_COMPARE(f.waits.waiting, 0);
        QTRY_COMPARE(ui().filter("Turn on TV again after HDMI drop").size(), by == "newer" ? 1 : 0);
        if (by == "newer")
            QTRY_VERIFY(!f.power->isBusy());
    }

    // Only a count known to be 0 rules the retry out. An unknown count is treated like a present
    // device, so a failed lookup doesn't cost the user the retry.
    void noRetryWithoutHDMICEC_data() {
        QTest::addColumn<std::optional<int>>("count");
        QTest::addColumn<bool>("scheduled");
        QTest::newRow("count 0") << std::optional<int>(0) << false;
        QTest::newRow("count unknown") << std::optional<int>() << true;
        QTest::newRow("count 2") << std::optional<int>(2) << true;
    }
    void noRetryWithoutHDMICEC() {
        QFETCH(std::optional<int>, count);
        QFETCH(bool, scheduled);
        Fixture f(count);
        f.power->screensDidWake();
        f.power->displayRemoved();
        QCOMPARE(f.power->hasPendingRetry(), scheduled);
    }
};

QTEST_MAIN(TestPowerActions)
#include "tst_PowerActions.moc"
