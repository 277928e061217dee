/*
 * Checks the outline a wave draws for a strength and an offset by reading single elements of its
 * painter path. The path starts and ends on a baseline at the rectangle's left and right edges,
 * and the crest rises above it with the strength.
 */
#include "AppShell/Views/Panel/TVWaveShape.h"

#include <QtTest>

using namespace halvorane;

class TestTVWaveShape : public QObject {
    Q_OBJECT
private slots:
    void theCrestFollowsTheStrength_data() {
        QTest::addColumn<double>("strength");
        QTest::addColumn<double>("crest");
        QTest::newRow("silent") << 0.0 << 2.0;
        QTest::newRow("full") << 1.0 << 34.2;
        // The crest grows in a straight line from 2 to 34.2: 2 + 0.5 * 32.2 = 18.1.
        QTest::newRow("half") << 0.5 << 18.1;
    }
    void theCrestFollowsTheStrength() {
        QFETCH(double, strength);
        QFETCH(double, crest);
        const TVWaveShape wave{strength, 0};
        const QRectF rect(10, 20, 100, 60);
        const QPainterPath path = wave.path(rect);
        const double baseline = path.elementAt(0).y;
        QCOMPARE(path.elementAt(0).x, 10.0);
        // The baseline lies a third of the crest below the rectangle's middle, 20 + 60 / 2 = 50.
        // At full strength that is 61.4, with the crest at 61.4 - 34.2 = 27.2.
        QVERIFY(qFuzzyCompare(baseline, 50 + crest / 3));
        // The crest point ends the first curve at 47 % of the width.
        const auto top = path.elementAt(3);
        QVERIFY(qFuzzyCompare(top.x, 10 + 47.0));
        QVERIFY(qFuzzyCompare(baseline - top.y, crest));
        QCOMPARE(path.elementAt(path.elementCount() - 1).x, 110.0);
        QCOMPARE(path.elementAt(path.elementCount() - 1).y, baseline);
    }

    void theOffsetShiftsTheBaseline() {
        const QRectF rect(0, 0, 100, 60);
        const TVWaveShape shifted{0.3, 5};
        const TVWaveShape plain{0.3, 0};
        QCOMPARE(shifted.path(rect).elementAt(0).y, plain.path(rect).elementAt(0).y + 5);
    }
};

QTEST_APPLESS_MAIN(TestTVWaveShape)
#include "tst_TVWaveShape.moc"
