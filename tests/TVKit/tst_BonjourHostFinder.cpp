/*
 * Checks the search that turns a Bonjour service name and type into an IPv4 address, and the two
 * text helpers for addresses. FakeBonjour stands in for the network: services are published before
 * or during a run, and their resolutions are either answered at once or held until the test
 * answers or fails them. A run ends with the first outcome, be it an address, a failure or the
 * time-out, and gives nullopt when there is no usable address.
 */
#include "TVKit/BonjourHostFinder.h"
#include "TVKit/HostText.h"
#include "support/Await.h"
#include "support/FakeBonjour.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;

// Needed for the expected column of ipv4Text_data.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
const QString airplay = "_airplay._tcp";

// The interface index is a parameter so that one name can appear twice, as two results that differ
// only there.
BonjourService service(const QString &name, int interfaceIndex = 2, const QString &type = airplay) {
    return {name, type, "local", interfaceIndex};
}
BonjourResolved at(const QString &address) { return {QHostAddress(address), 7000, {}}; }
} // namespace

class TestBonjourHostFinder : public QObject {
    Q_OBJECT
    std::unique_ptr<test::FakeBonjour> bonjour;

private slots:
    void init() { bonjour = std::make_unique<test::FakeBonjour>(); }

    void findsTheNamedService() {
        bonjour->publish(service("Kitchen"), at("192.168.1.30"));
        bonjour->publish(service("Living Room"), at("192.168.1.20"));
        BonjourHostFinder finder("Living Room", airplay, *bonjour);
        QCOMPARE(test::await(finder.run(10s)), std::optional<QString>("192.168.1.20"));
        // Kitchen was advertised too but never resolved, so names are compared before a resolution
        // is spent. The browser is gone once the run has ended.
        QCOMPARE(bonjour->resolveCount(), 1);
        QCOMPARE(bonjour->liveBrowsers(), 0);
    }

    void androidTVRemoteTypeIsBrowsed() {
        const QString type = "_androidtvremote2._tcp";
        bonjour->publish(service("Box", 2, type), at("10.0.0.7"));
        BonjourHostFinder finder("Box", type, *bonjour);
        QCOMPARE(test::await(finder.run(10s)), std::optional<QString>("10.0.0.7"));
        QCOMPARE(bonjour->browsedTypes(), QStringList{type});
    }

    void onlyTheFirstOfTwoResultsIsTried() {
        // Held resolutions keep the first result open while the second is already there, which
        // shows that the second is not tried in the meantime.
        bonjour->holdResolutions(true);
        bonjour->publish(service("TV", 2));
        bonjour->publish(service("TV", 3));
        BonjourHostFinder finder("TV", airplay, *bonjour);
        auto run = finder.run(10s);
        QTRY_COMPARE(bonjour->pending().size(), 1);
        QCOMPARE(bonjour->pending().first().service.interfaceIndex, 2);
        QElapsedTimer timer;
        timer.start();
        bonjour->fail(0, "Timeout reached"); // a failed connection ends the search at once
        QCOMPARE(test::await(std::move(run)), std::nullopt);
        QVERIFY(timer.elapsed() < 1000);
        QCOMPARE(bonjour->resolveCount(), 1);
    }

    void answerBeforeTheTimeOutWinsAndTheTimeOutChangesNothing() {
        bonjour->holdResolutions(true);
        bonjour->publish(service("TV"));
        BonjourHostFinder finder("TV", airplay, *bonjour);
        // The spy is attached before the run starts, so it counts the one signal the answer
        // causes.
        QSignalSpy finished(&finder, &BonjourHostFinder::finished);
        auto run = finder.run(300ms);
        QTRY_COMPARE(bonjour->pending().size(), 1);
        bonjour->answer(0, at("192.168.1.20"));
        QCOMPARE(test::await(std::move(run)), std::optional<QString>("192.168.1.20"));
        // The wait of 500 ms reaches well past the 300 ms limit, so a time-out that was still
        // armed would be caught as a second signal.
        QVERIFY(!finished.wait(500)); // the time-out passes without a second result
        QCOMPARE(finished.size(), 1);
    }

    void notFound_data() {
        QTest::addColumn<QString>("advertised");
        // An empty name means that nothing is published at all.
        QTest::newRow("no service") << QString();
        QTest::newRow("letter case differs") << "living room";
    }
    void notFound() {
        QFETCH(QString, advertised);
        if (!advertised.isEmpty())
            bonjour->publish(service(advertised), at("192.168.1.20"));
        BonjourHostFinder finder("Living Room", airplay, *bonjour);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(test::await(finder.run(400ms)), std::nullopt);
        // A search without a match uses its whole time, as a service may still appear. No
        // resolution is started, which shows that "living room" does not match "Living Room".
        QVERIFY(timer.elapsed() >= 350);
        QCOMPARE(bonjour->resolveCount(), 0);
    }

    void serviceAppearingLaterIsFound() {
        BonjourHostFinder finder("TV", airplay, *bonjour);
        auto run = finder.run(10s);
        // Publishing waits until the browser is live, so the service truly arrives during the
        // search.
        QTRY_COMPARE(bonjour->liveBrowsers(), 1);
        bonjour->publish(service("TV"), at("10.0.0.5"));
        QCOMPARE(test::await(std::move(run)), std::optional<QString>("10.0.0.5"));
    }

    void addressThatIsNotIPv4GivesNone() {
        bonjour->publish(service("TV"), at("fe80::1"));
        BonjourHostFinder finder("TV", airplay, *bonjour);
        QCOMPARE(test::await(finder.run(10s)), std::nullopt);
    }

    void daemonNotRunning() {
        bonjour->setDaemonState(BonjourDaemonState::notRunning);
        bonjour->publish(service("TV"), at("10.0.0.5"));
        BonjourHostFinder finder("TV", airplay, *bonjour);
        QCOMPARE(test::await(finder.run(300ms)), std::nullopt);
    }

    void ipv4Text_data() {
        QTest::addColumn<QHostAddress>("host");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("IPv4") << QHostAddress("10.0.0.5") << std::optional<QString>("10.0.0.5");
        QTest::newRow("IPv6") << QHostAddress("fe80::1") << std::optional<QString>();
        // QHostAddress can convert this form to IPv4, yet it is refused like any other IPv6
        // address.
        QTest::newRow("IPv4-mapped IPv6") << QHostAddress("::ffff:10.0.0.5") << std::optional<QString>();
        QTest::newRow("null") << QHostAddress() << std::optional<QString>();
    }
    void ipv4Text() {
        QFETCH(QHostAddress, host);
        QFETCH(std::optional<QString>, expected);
        // The qualified name is needed, as the test method of the same name hides the function
        // inside this class.
        QCOMPARE(halvorane::ipv4Text(host), expected);
    }

    // The rows fix the order of the steps: cut at percent signs, take the first piece that isn't
    // empty, then strip spaces and tabs from its ends. Other white space, such as a line break,
    // stays.
    void trimming_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trailing blank") << "192.168.1.20 "
                                        << "192.168.1.20";
        QTest::newRow("tabs and spaces") << "\t 10.0.0.5\t"
                                         << "10.0.0.5";
        QTest::newRow("zone") << "fe80::1%en0"
                              << "fe80::1";
        // The empty piece before the sign is skipped, so what follows it is returned.
        QTest::newRow("leading percent") << "%en0"
                                         << "en0";
        QTest::newRow("line breaks stay") << "\n10.0.0.5 "
                                          << "\n10.0.0.5";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only percents") << "%%"
                                       << "";
        // The blank counts as a piece, so it is taken and then stripped to nothing. Stripping
        // before the cut would give "en0" instead.
        QTest::newRow("blank before percent") << " %en0"
                                              << "";
    }
    void trimming() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(trimmingWhitespace(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestBonjourHostFinder)
#include "tst_BonjourHostFinder.moc"
