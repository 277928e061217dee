/*
 * Probes real listeners on the loopback address and checks which ports PortProbe reports as open,
 * in what order and how soon. Three kinds of port are used: one with a listener, one that refuses
 * at once and one that never answers. The elapsed times matter as much as the results, as they
 * tell a refusal from a time-out and parallel probes from serial ones.
 */
#include "Platform/URLError.h"
#include "TVKit/PortProbe.h"
#include "support/Await.h"
#include "support/SilentPort.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>
#include <memory>

using namespace halvorane;
using namespace std::chrono_literals;

namespace {

// A port that had a listener a moment ago and now refuses.
quint16 closedPort() {
    // The listener closes when the function returns, after its port number has been read.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

class TestPortProbe : public QObject {
    Q_OBJECT

private slots:
    void openPortsAreSortedWhateverTheOrder() {
        std::vector<std::unique_ptr<QTcpServer>> servers;
        QList<quint16> ports;
        for (int i = 0; i < 3; ++i) {
            servers.push_back(std::make_unique<QTcpServer>());
            QVERIFY(servers.back()->listen(QHostAddress::LocalHost));
            ports.prepend(servers.back()->serverPort());
        }
        // Taken while the three listeners are open, so it cannot be one of their ports.
        const quint16 refused = closedPort();
        // Copied before the refused port goes in, so it holds the open ports alone.
        QList<quint16> expected = ports;
        std::sort(expected.begin(), expected.end());
        // Index 1 puts the refused port between open ones, where it must be dropped without
        // disturbing its neighbours.
        ports.insert(1, refused);
        QCOMPARE(test::await(PortProbe::openPorts("127.0.0.1", ports)), expected);
    }

    void aPortListedTwiceIsReportedTwice() {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        QCOMPARE(test::await(PortProbe::openPorts("127.0.0.1", {port, port})), (QList<quint16>{port, port}));
    }

    void refusedPortAnswersBeforeTheTimeOut() {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!test::await(PortProbe::isOpen("127.0.0.1", closedPort())));
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    }

    void silentPortsTimeOutTogether() {
        std::vector<std::unique_ptr<test::SilentPort>> silent;
        QList<quint16> ports;
        for (int i = 0; i < 5; ++i) {
            silent.push_back(std::make_unique<test::SilentPort>());
            // Silence depends on the kernel ignoring connections once the listen queue is full.
            // Where it accepts them anyway the port would count as open, so the test is skipped.
            if (!silent.back()->isValid())
                QSKIP("this kernel accepts connections beyond a full listen queue");
            ports.append(silent.back()->port());
        }
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(test::await(PortProbe::openPorts("127.0.0.1", ports, 400ms)), QList<quint16>());
        const qint64 elapsed = timer.elapsed();
        // Five probes of 400 ms would take 2000 ms one after another, so staying under 1200 ms
        // shows that they overlap. The lower bound shows that the time-out was really waited for,
        // with 50 ms of slack for coarse timers.
        QVERIFY2(elapsed >= 350 && elapsed < 1200, qPrintable(QString::number(elapsed)));
    }

    void emptyListNeedsNoConnection() {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(test::await(PortProbe::openPorts("127.0.0.1", {})), QList<quint16>());
        QVERIFY(timer.elapsed() < 100);
    }

    void requireOpenPort_data() {
        QTest::addColumn<bool>("open");
        QTest::newRow("open") << true;
        QTest::newRow("closed") << false;
    }
    void requireOpenPort() {
        QFETCH(bool, open);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The listener is open in both rows, so the closed port is always a different one.
        const quint16 port = open ? server.serverPort() : closedPort();
        // Stays empty when nothing is thrown, which is the expected outcome for the open port.
        std::optional<URLError> error;
        try {
            test::await(PortProbe::requireOpenPort("127.0.0.1", port));
        } catch (const TypedError<URLError> &failure) {
            error = failure.kind();
        }
        QCOMPARE(error, open ? std::nullopt : std::optional(URLError::cannotConnectToHost));
    }

    // No time-out is passed, so the probe's own one applies. The bound of 900 ms tells it from a
    // quick refusal.
    void requireOpenPortOnASilentHostFailsAfterTheProbeTimeOut() {
        test::SilentPort silent;
        if (!silent.isValid())
            QSKIP("this kernel accepts connections beyond a full listen queue");
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(TypedError<URLError>,
                                 test::await(PortProbe::requireOpenPort("127.0.0.1", silent.port())));
        QVERIFY(timer.elapsed() >= 900);
    }
};

QTEST_GUILESS_MAIN(TestPortProbe)
#include "tst_PortProbe.moc"
