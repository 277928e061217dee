/*
 * Checks a timed scan for TVs in two halves: BonjourScan::run browses three service types for a
 * given time and collects what resolves, and BonjourScan::report turns such a list into one line
 * of text per name. The run takes a pointer to a FakeBonjour that lives in the test, so it has to
 * be awaited before the test returns. Tests act on the fake while the scan's 300 ms are still
 * running.
 */
#include "TVKit/BonjourScan.h"
#include "support/Await.h"
#include "support/FakeBonjour.h"
#include "support/LogCapture.h"

#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using Service = BonjourScan::Service;
using TXT = QMap<QString, QString>;

namespace {
BonjourService advertised(const QString &name, const QString &type) { return {name, type, "local", 2}; }
} // namespace

class TestBonjourScan : public QObject {
    Q_OBJECT
    test::LogCapture log;

private slots:

    void report_data() {
        QTest::addColumn<QList<Service>>("services");
        QTest::addColumn<QStringList>("lines");
        // The input has Google Cast first, so the order of types in the line doesn't follow the
        // order of discovery.
        QTest::newRow("one name, two types, AirPlay first")
            << QList<Service>{{"Den", "_googlecast._tcp", {{"md", "Chromecast"}}},
                              {"Den", "_airplay._tcp", {{"model", "AppleTV6,2"}, {"srcvers", "670.6"}}}}
            << QStringList{"Den: AirPlay (model: AppleTV6,2, srcvers: 670.6), Google Cast (model: Chromecast)"};
        // The key md is shown under the label model. With both keys present neither replaces the
        // other, and the order of details is fixed: manufacturer, model, then md.
        QTest::newRow("model and md both shown, model first")
            << QList<Service>{{"TV", "_googlecast._tcp", {{"md", "B"}, {"model", "A"}, {"manufacturer", "M"}}}}
            << QStringList{"TV: Google Cast (manufacturer: M, model: A, model: B)"};
        QTest::newRow("no details") << QList<Service>{{"Box", "_androidtvremote2._tcp", {}}}
                                    << QStringList{"Box: Android TV remote"};
        // Capitals have lower codes than small letters, so Den (68) comes before den (100). The
        // two also stay separate lines, not one merged name.
        QTest::newRow("names sorted by character codes, case kept apart")
            << QList<Service>{{"den", "_airplay._tcp", {}},
                              {"Den", "_airplay._tcp", {}},
                              {"Attic", "_airplay._tcp", {}}}
            << QStringList{"Attic: AirPlay", "Den: AirPlay", "den: AirPlay"};
        QTest::newRow("nothing") << QList<Service>{} << QStringList{};
    }
    void report() {
        QFETCH(QList<Service>, services);
        QFETCH(QStringList, lines);
        QCOMPARE(BonjourScan::report(services), lines);
    }

    void runCollectsEveryTypeWithItsTXT() {
        test::FakeBonjour bonjour;
        // Only some TXT keys are kept: deviceid is dropped, and so is srcvers because its value is
        // empty.
        bonjour.publish(
            advertised("Den", "_airplay._tcp"),
            {QHostAddress("10.0.0.5"), 7000, {{"model", "AppleTV6,2"}, {"deviceid", "x"}, {"srcvers", ""}}});
        bonjour.publish(advertised("Den", "_googlecast._tcp"),
                        {QHostAddress("10.0.0.5"), 8009, {{"md", "Chromecast"}}});
        bonjour.publish(advertised("Box", "_androidtvremote2._tcp"), {QHostAddress("10.0.0.6"), 6466, {}});
        // This type isn't browsed, so the count of resolutions below stays at 3.
        bonjour.publish(advertised("Printer", "_ipp._tcp"), {});
        auto running = BonjourScan::run(300ms, &bonjour);
        // Withdrawing before the resolutions have started would test something else, so the test
        // waits for all three first.
        QTRY_COMPARE(bonjour.resolveCount(), 3);
        bonjour.withdraw(advertised("Box", "_androidtvremote2._tcp")); // still reported
        auto services = test::await(std::move(running));
        // Sorts by type so that the comparison doesn't depend on the order in which services were
        // collected. The keys are unique here, as each type occurs once.
        std::sort(services.begin(), services.end(), [](const Service &a, const Service &b) { return a.type < b.type; });
        QCOMPARE(services, (QList<Service>{{"Den", "_airplay._tcp", {{"model", "AppleTV6,2"}}},
                                           {"Box", "_androidtvremote2._tcp", {}},
                                           {"Den", "_googlecast._tcp", {{"md", "Chromecast"}}}}));
        QCOMPARE(bonjour.browsedTypes(), (QStringList{"_airplay._tcp", "_googlecast._tcp", "_androidtvremote2._tcp"}));
        QCOMPARE(bonjour.liveBrowsers(), 0);
        // The capture belongs to the test object and is never cleared, so only its last message is
        // looked at.
        QCOMPARE(log.messages("network").last(), "Bonjour scan: 3 services");
    }

    void aServiceSeenAgainKeepsItsLaterValues() {
        test::FakeBonjour bonjour;
        const BonjourService den = advertised("Den", "_googlecast._tcp");
        bonjour.holdResolutions(true);
        bonjour.publish(den);
        auto running = BonjourScan::run(300ms, &bonjour);
        QTRY_COMPARE(bonjour.pending().size(), 1);
        bonjour.answer(0, {QHostAddress("10.0.0.5"), 8009, {{"md", "Old"}}});
        bonjour.withdraw(den);
        bonjour.publish(den);
        // Answered requests stay in the pending list, so the second resolution has index 1. It is
        // there as soon as publish returns, without any polling.
        QCOMPARE(bonjour.pending().size(), 2);
        // Name and type are the same as before, so the new values replace the old entry and the
        // result holds one service, not two.
        bonjour.answer(1, {QHostAddress("10.0.0.5"), 8009, {{"md", "New"}}});
        QCOMPARE(test::await(std::move(running)), (QList<Service>{{"Den", "_googlecast._tcp", {{"md", "New"}}}}));
        QCOMPARE(bonjour.resolveCount(), 2);
    }

    void zeroDurationStopsAtOnce() {
        test::FakeBonjour bonjour;
        bonjour.publish(advertised("Den", "_airplay._tcp"), {});
        const auto services = test::await(BonjourScan::run(0ms, &bonjour));
        QCOMPARE(bonjour.liveBrowsers(), 0);
        // With no time to run, the scan may or may not have caught the service. The test therefore
        // leaves the number open and only demands that the log agrees with the result.
        QCOMPARE(log.messages("network").last(), "Bonjour scan: " + QString::number(services.size()) + " services");
    }

    void noDaemonFindsNothing() {
        test::FakeBonjour bonjour;
        bonjour.setDaemonState(BonjourDaemonState::notRunning);
        bonjour.publish(advertised("Den", "_airplay._tcp"), {});
        // Without a daemon the scan gives an empty list instead of an error, though a service is
        // published.
        QCOMPARE(test::await(BonjourScan::run(100ms, &bonjour)), QList<Service>());
    }
};

QTEST_GUILESS_MAIN(TestBonjourScan)
#include "tst_BonjourScan.moc"
