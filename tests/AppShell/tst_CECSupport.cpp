/*
 * Checks how a change in the number of CEC adapters is noticed. The count taken at construction is
 * the baseline and goes to the "cec" log only; a later refresh that finds another value logs it to
 * "ui" and calls onChange with whether CEC is present.
 */
#include "AppShell/CECSupport.h"
#include "support/FakeCECDevices.h"
#include "support/LogCapture.h"

#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

class TestCECSupport : public QObject {
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;

private slots:
    void init() { m_log = std::make_unique<LogCapture>(); }
    void cleanup() { m_log.reset(); }

    void theFirstCountIsLoggedButNotReported() {
        FakeCECDevices devices;
        devices.lookup.count = 1;
        CECSupport cec(devices);
        QCOMPARE(cec.hardwareCount(), std::optional(1));
        QVERIFY(m_log->messages("cec").contains("CEC hardware: IOAVCECService count=1"));
        QVERIFY(m_log->messages("ui").isEmpty());
    }

    void aChangedCountIsLoggedAndReported_data() {
        QTest::addColumn<std::optional<int>>("next");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("present");
        QTest::newRow("1 to 2") << std::optional(2) << "CEC hardware changed: count=2" << true;
        QTest::newRow("1 to 0") << std::optional(0) << "CEC hardware changed: count=0" << false;
        // Only a count of 0 means that there is no CEC. A count that can't be read is reported as
        // present, so a failed lookup doesn't count as missing hardware.
        QTest::newRow("1 to unreadable") << std::optional<int>() << "CEC hardware changed: count=unreadable" << true;
    }
    void aChangedCountIsLoggedAndReported() {
        QFETCH(std::optional<int>, next);
        QFETCH(QString, line);
        QFETCH(bool, present);
        FakeCECDevices devices;
        devices.lookup.count = 1;
        CECSupport cec(devices);
        QList<bool> reports;
        cec.onChange = [&](bool hasCEC) { reports.append(hasCEC); };
        // Changed after construction, so that the refresh has a difference to find.
        devices.lookup.count = next;
        cec.refreshHardwareCount();
        QCOMPARE(cec.hardwareCount(), next);
        QCOMPARE(m_log->messages("ui"), QStringList{line});
        QCOMPARE(reports, QList<bool>{present});
    }

    void anUnchangedCountDoesNothing() {
        FakeCECDevices devices;
        // Two unreadable counts are equal, so repeated failures to read must not be taken for
        // changes.
        devices.lookup.count = std::nullopt;
        CECSupport cec(devices);
        int reports = 0;
        cec.onChange = [&](bool) { ++reports; };
        for (int i = 0; i < 3; ++i)
            cec.refreshHardwareCount();
        QCOMPARE(reports, 0);
        QVERIFY(m_log->messages("ui").isEmpty());
    }
};

QTEST_MAIN(TestCECSupport)
#include "tst_CECSupport.moc"
