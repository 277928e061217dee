/*
 * Tests the choice of the HDMI input that follows the one in front, as a table of lists and
 * expected results. The order goes by port and wraps around, and unconnected inputs are passed
 * over unless none is connected.
 */
#include "TVKit/HDMIInput.h"

#include <QtTest>

using namespace halvorane;

// Lets QtTest carry these optional types in its data columns.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<HDMIInput>)

namespace {
// The tag keeps inputs on one port apart: port 1 with "a" gives HDMI_1a and app.hdmi1a.
HDMIInput input(int port, bool connected, const QString &tag = {}) {
    return {"HDMI_" + QString::number(port) + tag, "app.hdmi" + QString::number(port) + tag, port, connected};
}
} // namespace

class TestHDMIInput : public QObject {
    Q_OBJECT

private slots:
    void next_data() {
        QTest::addColumn<std::optional<QString>>("current");
        QTest::addColumn<QList<HDMIInput>>("inputs");
        QTest::addColumn<std::optional<HDMIInput>>("expected");
        // Deliberately not in port order, so a choice by list position would fail.
        const QList<HDMIInput> three{input(3, false), input(1, true), input(2, true)};
        // After port 2 comes port 3, which is not connected, so the choice wraps to port 1.
        QTest::newRow("skips the unconnected and wraps")
            << std::optional<QString>("app.hdmi2") << three << std::optional(input(1, true));
        QTest::newRow("the current need not be a candidate")
            << std::optional<QString>("app.hdmi3") << three << std::optional(input(1, true));
        QTest::newRow("from the first to the second")
            << std::optional<QString>("app.hdmi1") << three << std::optional(input(2, true));
        // The only candidate is already in front, so there is nothing to switch to.
        QTest::newRow("single connected current input")
            << std::optional<QString>("app.hdmi1") << QList<HDMIInput>{input(1, true), input(2, false)}
            << std::optional<HDMIInput>();
        // With no input connected the flag is ignored, and port 2 follows port 1.
        QTest::newRow("none connected: all are candidates")
            << std::optional<QString>("app.hdmi1") << QList<HDMIInput>{input(2, false), input(1, false)}
            << std::optional(input(2, false));
        QTest::newRow("unknown current: lowest candidate")
            << std::optional<QString>("tv.live") << three << std::optional(input(1, true));
        QTest::newRow("no current: lowest candidate, even the one in front")
            << std::optional<QString>() << three << std::optional(input(1, true));
        QTest::newRow("empty list") << std::optional<QString>("app.hdmi1") << QList<HDMIInput>{}
                                    << std::optional<HDMIInput>();
        // Inputs on the same port are not stepped through: nothing follows a, although b is
        // connected. From b, in the next row, the wrap leads back to a.
        QTest::newRow("two on one port, current first")
            << std::optional<QString>("app.hdmi1a") << QList<HDMIInput>{input(1, true, "a"), input(1, true, "b")}
            << std::optional<HDMIInput>();
        QTest::newRow("two on one port, current second")
            << std::optional<QString>("app.hdmi1b") << QList<HDMIInput>{input(1, true, "a"), input(1, true, "b")}
            << std::optional(input(1, true, "a"));
    }
    void next() {
        QFETCH(std::optional<QString>, current);
        QFETCH(QList<HDMIInput>, inputs);
        QFETCH(std::optional<HDMIInput>, expected);
        QCOMPARE(nextConnectedInput(current, inputs), expected);
    }
};

QTEST_GUILESS_MAIN(TestHDMIInput)
#include "tst_HDMIInput.moc"
