#include "Platform/URLError.h"
#include "TVKit/TVHTTPSession.h"
#include "support/Await.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/ManualNetworkReachability.h"

#include <QTimer>
#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeUPnPRenderer;

class TestTVHTTPSession : public QObject {
    Q_OBJECT

    test::LogCapture systemLog;
    qsizetype logStart = 0;
    std::unique_ptr<FakeUPnPRenderer> tv;
    std::unique_ptr<test::ManualNetworkReachability> reachability;
    std::unique_ptr<TVHTTPSession> session;

    QUrl description() const {
        QUrl url;
        url.setScheme("http");
        url.setHost(tv->host());
        url.setPort(tv->port());
        url.setPath(FakeUPnPRenderer::descriptionPath);
        return url;
    }

    QStringList waitingLines() const {
        QStringList lines;
        for (const QString &line : systemLog.messages("network").mid(logStart)) {
            if (line.startsWith("TV request waiting for the network: "))
                lines.append(line);
        }
        return lines;
    }

private slots:

    void init() {
        logStart = systemLog.messages("network").size();
        tv = std::make_unique<FakeUPnPRenderer>();
        reachability = std::make_unique<test::ManualNetworkReachability>();
        session = std::make_unique<TVHTTPSession>(*reachability);
    }

    void anyHTTPStatusIsAReply() {
        tv->scriptReply("", {503, "busy", "text/plain"});
        const auto reply = test::resultOf(session->get(description(), 2s));
        QVERIFY(reply);
        QCOMPARE(reply->status, 503);
        QCOMPARE(reply->body, "busy");
        QVERIFY(waitingLines().isEmpty());
    }

    void theCallersTimeOutCounts() {
        tv->setDelay(1500ms);
        const auto error = test::failureOf<URLFailure>(session->get(description(), 100ms));
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::timedOut);
    }

    void aRequestWaitsForTheNetwork() {
        reachability->setOnline(false);
        QTimer::singleShot(50ms, reachability.get(), [this] { reachability->setOnline(true); });
        const auto reply = test::resultOf(session->get(description(), 2s));
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        QCOMPARE(waitingLines(), QStringList{"TV request waiting for the network: 127.0.0.1"});
    }

    void theWholeRequestIsLimited() {
        session->setResourceLimit(200ms);
        reachability->setOnline(false);
        QElapsedTimer timer;
        timer.start();
        const auto error = test::failureOf<URLFailure>(session->get(description(), 2s));
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::timedOut);
        QVERIFY(timer.elapsed() < 1500);
        QVERIFY(tv->requests().isEmpty());
        QCOMPARE(waitingLines().size(), 1);
    }

    void theLimitIncludesTheWait() {
        session->setResourceLimit(400ms);
        reachability->setOnline(false);
        tv->setDelay(1000ms);
        QTimer::singleShot(200ms, reachability.get(), [this] { reachability->setOnline(true); });
        const auto error = test::failureOf<URLFailure>(session->get(description(), 2s));
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::timedOut);
    }

    void aRequestWithoutHost() {
        session->setResourceLimit(100ms);
        reachability->setOnline(false);
        QVERIFY(test::failureOf<URLFailure>(session->get(QUrl("http:/x"), 1s)));
        QCOMPARE(waitingLines(), QStringList{"TV request waiting for the network: unknown host"});
    }

    void onlyPlainHTTP_data() {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("file") << QUrl("file:///etc/hostname");
        QTest::newRow("https") << QUrl("https://127.0.0.1/");
        QTest::newRow("data") << QUrl("data:text/plain,hello");
        QTest::newRow("empty") << QUrl();
    }
    void onlyPlainHTTP() {
        QFETCH(QUrl, url);
        const auto error = test::failureOf<URLFailure>(session->get(url, 1s));
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::badURL);
    }

    void transportFailuresPassThrough() {
        const quint16 port = tv->port();
        tv.reset();
        QUrl url = QUrl(QStringLiteral("http://127.0.0.1/x"));
        url.setPort(port);
        const auto error = test::failureOf<URLFailure>(session->get(url, 2s));
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::cannotConnectToHost);
    }
};

QTEST_GUILESS_MAIN(TestTVHTTPSession)
#include "tst_TVHTTPSession.moc"
