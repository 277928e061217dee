/*
 * Checks the volume bar's arithmetic, its callbacks during a drag and what it offers to
 * accessibility clients. The conversions from volume to lit segments and from pointer position to
 * volume are tested without a widget. The other tests build a bar and, where the calls matter,
 * hook a recorder to both callbacks and compare the exact sequence. The bar reports a new volume
 * but does not take it over: its owner has to pass it back through setValue.
 */
#include "AppShell/Views/Kit/TVVolumeBar.h"

#include <QAccessible>
#include <QtTest>

using namespace halvorane;

namespace {

// Both callbacks append to one list, so the order between changes and editing flags is kept. They
// hold a pointer to the recorder, which has to stay where it is while the bar can still report.
struct Recorder {
    QList<QString> calls;
    void attach(TVVolumeBar &bar) {
        // Seventeen significant digits tell any two doubles apart, so a rounding error shows in
        // the text: 15 can come out as 15.000000000000002.
        bar.setChange([this](double v) { calls.append(QString("change %1").arg(v, 0, 'g', 17)); });
        bar.setEditingChanged([this](bool on) { calls.append(on ? "editing true" : "editing false"); });
    }
};

} // namespace

class TestTVVolumeBar : public QObject {
    Q_OBJECT
private slots:
    void litSegments_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<int>("lit");
        QTest::newRow("0") << 0.0 << false << 0;
        QTest::newRow("1") << 1.0 << false << 2;
        // Volume 15 lies at the middle of the bar, as in pointerPositions_data, which is 12.5 of
        // 25 segments. A partly reached segment is lit, so 13.
        QTest::newRow("15") << 15.0 << false << 13;
        QTest::newRow("50") << 50.0 << false << 22;
        // The last segment needs more than 80: 24 are lit here and 25 at 81.
        QTest::newRow("80") << 80.0 << false << 24;
        QTest::newRow("81") << 81.0 << false << 25;
        QTest::newRow("100") << 100.0 << false << 25;
        QTest::newRow("muted 50") << 50.0 << true << 0;
        QTest::newRow("muted 100") << 100.0 << true << 0;
    }
    void litSegments() {
        QFETCH(double, value);
        QFETCH(bool, muted);
        QFETCH(int, lit);
        QCOMPARE(TVVolumeBar::litSegments(value, muted), lit);
    }

    void pointerPositions_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("volume");
        QTest::newRow("far left") << 0.0 << 0.0;
        // A position outside the bar counts as the nearer end, so a drag may leave the widget: -30
        // acts like 0 and 260 like 200.
        QTest::newRow("past the left end") << -30.0 << 0.0;
        QTest::newRow("middle") << 100.0 << 15.0;
        QTest::newRow("three quarters") << 150.0 << 34.615384615384613;
        // The curve's arithmetic ends a hair below 100; the test's tolerance of 1e-9 would accept
        // 100 as well.
        QTest::newRow("far right") << 200.0 << 99.99999999999999;
        QTest::newRow("past the right end") << 260.0 << 99.99999999999999;
    }
    void pointerPositions() {
        QFETCH(double, x);
        QFETCH(double, volume);
        QVERIFY2(qAbs(TVVolumeBar::volumeAt(x, 200) - volume) < 1e-9,
                 qPrintable(QString::number(TVVolumeBar::volumeAt(x, 200), 'g', 17)));
    }

    void theCurveAndItsInverseAgree() {
        for (double v : {0.0, 1.0, 15.0, 34.6, 50.0, 99.0})
            QVERIFY(qAbs(volumeForFraction(volumeFraction(v)) - v) < 1e-9);
    }

    // The press at x = 0 reports 0, and the move to the middle of the 200 pixel bar reports 15.
    // The release adds no further change, which makes five calls.
    void aDragReportsEditingBeforeEachChangeAndEndsWithFalse() {
        TVVolumeBar bar;
        bar.resize(200, 20);
        Recorder recorder;
        recorder.attach(bar);
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(0, 10));
        QTest::mouseMove(&bar, QPoint(100, 10));
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(100, 10));
        QCOMPARE(recorder.calls.size(), 5);
        QCOMPARE(recorder.calls.at(0), QString("editing true"));
        QCOMPARE(recorder.calls.at(1), QString("change 0"));
        QCOMPARE(recorder.calls.at(2), QString("editing true"));
        QVERIFY(recorder.calls.at(3).startsWith("change 1")); // 15 within floating-point error
        QCOMPARE(recorder.calls.at(4), QString("editing false"));
        QCOMPARE(bar.value(), 0.0); // the owner stores the value, the bar does not
    }

    // A step that would leave the range stops at its end and is still reported: 100 gives 100
    // again, and 0.5 - 1 gives 0.
    void accessibilityAdjustsByOneWithinTheRange_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("reported");
        QTest::newRow("increment at 100") << 100.0 << QAccessibleActionInterface::increaseAction() << "change 100";
        QTest::newRow("decrement at 0") << 0.0 << QAccessibleActionInterface::decreaseAction() << "change 0";
        QTest::newRow("increment at 40") << 40.0 << QAccessibleActionInterface::increaseAction() << "change 41";
        QTest::newRow("decrement at 0.5") << 0.5 << QAccessibleActionInterface::decreaseAction() << "change 0";
    }
    void accessibilityAdjustsByOneWithinTheRange() {
        QFETCH(double, value);
        QFETCH(QString, action);
        QFETCH(QString, reported);
        TVVolumeBar bar;
        // Set before the recorder is attached, so the list holds only what the action causes.
        bar.setValue(value);
        Recorder recorder;
        recorder.attach(bar);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&bar);
        QVERIFY(element);
        QCOMPARE(element->text(QAccessible::Name), QString("Volume"));
        QVERIFY(element->actionInterface());
        element->actionInterface()->doAction(action);
        // Unlike a drag, an action sends no "editing true" first.
        QCOMPARE(recorder.calls, (QList<QString>{reported, "editing false"}));
    }

    void accessibleValueIsTheRoundedVolume_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // These two rows sit on either side of the rounding limit, and an exact half goes up.
        QTest::newRow("17.5 rounds up") << 17.5 << "18";
        QTest::newRow("17.49") << 17.49 << "17";
        QTest::newRow("0") << 0.0 << "0";
    }
    void accessibleValueIsTheRoundedVolume() {
        QFETCH(double, value);
        QFETCH(QString, text);
        TVVolumeBar bar;
        bar.setValue(value);
        QCOMPARE(QAccessible::queryAccessibleInterface(&bar)->text(QAccessible::Value), text);
    }
};

QTEST_MAIN(TestTVVolumeBar)
#include "tst_TVVolumeBar.moc"
