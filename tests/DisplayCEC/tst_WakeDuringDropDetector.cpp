/*
 * Checks that a display removal and a wake at most 3 s apart are reported, in whichever order they
 * come. The detector gets its times as arguments, so the tests reach the edge of the window to the
 * nanosecond without waiting. It keeps the last times and a mark that holds back a second report
 * until the next wake or a reset.
 */
#include "DisplayCEC/WakeDuringDropDetector.h"

#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;

namespace {

const Clock::Instant t0 = std::chrono::hours(5);

} // namespace

class TestWakeDuringDropDetector : public QObject {
    Q_OBJECT

private slots:
    void removalBeforeWake_data() {
        QTest::addColumn<qint64>("removalBeforeWakeNs");
        QTest::addColumn<bool>("reported");
        QTest::newRow("exactly 3 s") << qint64(3'000'000'000) << true;
        QTest::newRow("3 s and one step") << qint64(3'000'000'001) << false;
        QTest::newRow("at the same instant") << qint64(0) << true;
    }

    void removalBeforeWake() {
        QFETCH(qint64, removalBeforeWakeNs);
        QFETCH(bool, reported);
        WakeDuringDropDetector detector;
        QCOMPARE(detector.noteRemoval(t0), false);
        QCOMPARE(detector.noteWake(t0 + std::chrono::nanoseconds(removalBeforeWakeNs)), reported);
        QCOMPARE(detector.isReported, reported);
    }

    void wakeBeforeRemovalReportsOnce() {
        WakeDuringDropDetector detector;
        QCOMPARE(detector.noteWake(t0), false);
        QCOMPARE(detector.isReported, false);
        QCOMPARE(detector.noteRemoval(t0 + 2s), true);
        // This removal is exactly 3 s after the wake, still inside the window, so it is the mark
        // that makes the answer false.
        QCOMPARE(detector.noteRemoval(t0 + 3s), false);
    }

    void removalAfterTheWindow() {
        WakeDuringDropDetector detector;
        detector.noteWake(t0);
        QCOMPARE(detector.noteRemoval(t0 + 3s + 1ns), false);
        QCOMPARE(detector.isReported, false);
    }

    void eachWakeClearsTheMark() {
        WakeDuringDropDetector detector;
        detector.noteRemoval(t0);
        QCOMPARE(detector.noteWake(t0 + 1s), true);
        // The removal at t0 is only 2 s old and still counts; the new wake cleared the mark, so it
        // is reported again.
        QCOMPARE(detector.noteWake(t0 + 2s), true);
    }

    void resetForgetsBoth() {
        WakeDuringDropDetector detector;
        detector.noteRemoval(t0);
        detector.noteWake(t0 + 1s);
        detector.reset();
        QCOMPARE(detector.lastWake, std::nullopt);
        QCOMPARE(detector.noteRemoval(t0 + 2s), false);
        detector.reset();
        // Without the second reset, the removal noted at this same instant would match the wake.
        QCOMPARE(detector.noteWake(t0 + 2s), false);
        QCOMPARE(detector.check(), false);
    }
};

QTEST_GUILESS_MAIN(TestWakeDuringDropDetector)
#include "tst_WakeDuringDropDetector.moc"
