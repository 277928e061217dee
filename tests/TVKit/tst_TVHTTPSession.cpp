/*
 * Drives a TVHTTPSession against servers on the loopback address and checks how a GET ends: in a
 * reply with status and body, or in a typed failure. init() gives each test and each data row a
 * fresh renderer, a fresh reachability switch and a session built on that switch. A test sets up
 * its server first, then calls get() and takes the outcome with resultOf() or failureOf(). A wait
 * for the network doesn't show in the reply, so it is read from the captured log, where logStart
 * marks the beginning of the current test's lines.
 */
#include "Platform/URLError.h"
#include "TVKit/TVError.h"
#include "TVKit/TVHTTPSession.h"
#include "support/Await.h"
#include "support/FakeHTTPServer.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/ManualNetworkReachability.h"

#include <QTcpServer>
#include <QtTest>
#include <sys/resource.h>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeUPnPRenderer;
using Length = std::optional<qint64>;

namespace {
// The most memory this process has held so far, in KiB.
long peakMemory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // A high-water mark never falls, so a test reads it before and after a step and compares the
    // difference; memory freed in between still counts.
    return usage.ru_maxrss;
}
} // namespace

class TestTVHTTPSession : public QObject {
    Q_OBJECT

    test::LogCapture systemLog;
    // Index of the first captured "network" line that belongs to the current test.
    qsizetype logStart = 0;
    std::unique_ptr<FakeUPnPRenderer> tv;
    std::unique_ptr<test::ManualNetworkReachability> reachability;
    // Works with the very reachability object that init() passes in: tests flip that object later
    // and expect the session to react.
    std::unique_ptr<TVHTTPSession> session;

    // Needs a live tv; transportFailuresPassThrough() destroys the renderer first and so builds
    // its URL by hand.
    QUrl description() const { return descriptionAt(tv->port()); }

    static QUrl descriptionAt(quint16 port) {
        QUrl url;
        url.setScheme("http");
        url.setHost("127.0.0.1");
        url.setPort(port);
        url.setPath(FakeUPnPRenderer::descriptionPath);
        return url;
    }

    // A loopback port nothing listens on (yet): a connection there fails at once.
    static quint16 unusedPort() {
        // Listening without a port number lets the system pick a free one. The number is read
        // while the probe still listens; its destructor then closes the socket, which leaves the
        // port free for a test to take later.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }

    QStringList waitingLines() const {
        QStringList lines;
        // The capture isn't cleared between tests, so the lines of earlier ones are cut off by
        // position.
        for (const QString &line : systemLog.messages("network").mid(logStart)) {
            if (line.startsWith("TV request waiting for the network: "))
                lines.append(line);
        }
        return lines;
    }

private slots:

    void init() {
        // Taken before the new session exists, so that whatever it logs counts as this test's.
        logStart = systemLog.messages("network").size();
        tv = std::make_unique<FakeUPnPRenderer>();
        reachability = std::make_unique<test::ManualNetworkReachability>();
        session = std::make_unique<TVHTTPSession>(*reachability);
    }

    void anyHTTPStatusIsAReply() {
        tv->scriptReply("", {503, "busy", "text/plain"});
        const auto reply = test::resultOf(session->get(description(), 2s));
        // An error status is still an answer: 503 arrives as a reply with its body, not as a
        // failure.
        QVERIFY(reply);
        QCOMPARE(reply->status, 503);
        QCOMPARE(reply->body, "busy");
        QVERIFY(waitingLines().isEmpty());
    }

    void theCallersTimeOutCounts() {
        // The renderer holds its answer for 1500 ms while the caller allows 100 ms, so the
        // time-out must end the request first.
        tv->setDelay(1500ms);
        const auto error = test::failureOf<URLFailure>(session->get(description(), 100ms));
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::timedOut);
    }

    // The desktop may see no network (no default route) while the TV is wired straight to the
    // computer: the request is sent all the same.
    void aRequestIsSentWhateverTheNetworkLooksLike() {
        reachability->setRouted(false);
        const auto reply = test::resultOf(session->get(description(), 2s));
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        QCOMPARE(tv->requests().size(), 1);
        QVERIFY(waitingLines().isEmpty());
    }

    // The first attempt is refused because nothing listens. Without a route the session doesn't
    // report that refusal: it logs a line, keeps the request pending and connects again once a
    // route appears.
    void aConnectionWithoutARouteWaitsForOne() {
        reachability->setRouted(false);
        const quint16 port = unusedPort();
        auto request = session->get(descriptionAt(port), 2s);
        // This line proves that the first attempt has failed and the wait has begun. The macro
        // runs the event loop while it polls, which lets the request make progress.
        QTRY_COMPARE(waitingLines(), QStringList{"TV request waiting for the network: 127.0.0.1"});
        // The server must listen before the route returns, because the route sets off the next
        // attempt, and that one would be refused too if nothing listened yet.
        FakeUPnPRenderer connected(QHostAddress::LocalHost, port);
        reachability->setRouted(true);
        const auto reply = test::resultOf(std::move(request));
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        QCOMPARE(waitingLines().size(), 1);
    }

    void theWholeRequestIsLimited() {
        session->setResourceLimit(200ms);
        reachability->setRouted(false);
        QElapsedTimer timer;
        timer.start();
        // Nothing ever answers here and no route comes back, so the 200 ms limit has to end the
        // wait. Finishing under 1500 ms rules out the caller's 2 s time-out as the cause.
        const auto error = test::failureOf<URLFailure>(session->get(descriptionAt(unusedPort()), 2s));
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::timedOut);
        QVERIFY(timer.elapsed() < 1500);
        QCOMPARE(waitingLines().size(), 1);
    }

    // Takes the request through both phases, first the wait for a route and then a slow answer,
    // under a single limit of 600 ms.
    void theLimitIncludesTheWait() {
        session->setResourceLimit(600ms);
        reachability->setRouted(false);
        const quint16 port = unusedPort();
        QElapsedTimer timer;
        timer.start();
        auto request = session->get(descriptionAt(port), 2s);
        QTRY_COMPARE(waitingLines().size(), 1);
        FakeUPnPRenderer slow(QHostAddress::LocalHost, port);
        slow.setDelay(2000ms);
        reachability->setRouted(true);
        const auto error = test::failureOf<URLFailure>(std::move(request));
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::timedOut);
        // Under 1500 ms, neither the 2 s time-out nor the answer delayed by 2000 ms can have ended
        // the request. The renderer's one request shows that it had really left the waiting phase.
        QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(slow.requests().size(), 1);
    }

    void onlyPlainHTTP_data() {
        // Qt's own network access can load file, https and data URLs, so the session has to refuse
        // them itself. The last row has the right scheme but an empty host, because a single slash
        // starts a path.
        QTest::addColumn<QUrl>("url");
        QTest::newRow("file") << QUrl("file:///etc/hostname");
        QTest::newRow("https") << QUrl("https://127.0.0.1/");
        QTest::newRow("data") << QUrl("data:text/plain,hello");
        QTest::newRow("empty") << QUrl();
        QTest::newRow("http without a host") << QUrl("http:/x");
    }
    void onlyPlainHTTP() {
        QFETCH(QUrl, url);
        const auto error = test::failureOf<URLFailure>(session->get(url, 1s));
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::badURL);
    }

    // A hostile device's body ends the request with the parse error as soon as it passes the
    // limit, long before the time-out, and the rest of it is never held.
    void bodiesOverTheLimitFail_data() {
        // The first column is the length the renderer declares, empty for a chunked body; the
        // second is how much it sends, empty for a body without end.
        QTest::addColumn<Length>("announced");
        QTest::addColumn<Length>("length");
        constexpr qint64 limit = HTTPBodyLimit::defaultBytes;
        QTest::newRow("400 MB announced") << Length(400'000'000) << Length();
        QTest::newRow("one byte over, announced") << Length(limit + 1) << Length(limit + 1);
        QTest::newRow("chunked, 2 MiB") << Length() << Length(2 * limit);
        QTest::newRow("chunked, one byte over") << Length() << Length(limit + 1);
        QTest::newRow("chunked, endless") << Length() << Length();
    }
    void bodiesOverTheLimitFail() {
        QFETCH(Length, announced);
        QFETCH(Length, length);
        tv->setStreamedDescription(FakeUPnPRenderer::StreamedBody{announced, length});
        // Read before the request, so that the difference covers what receiving the body adds.
        const long memoryBefore = peakMemory();
        const auto error = test::failureOf<URLFailure>(session->get(description(), 2s));
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::cannotParseResponse);
        // getrusage() counts in KiB here, so 64 * 1024 allows 64 MiB of growth. Keeping the 400 MB
        // body would exceed that.
        QVERIFY2(peakMemory() - memoryBefore < 64 * 1024, qPrintable(QString::number(peakMemory() - memoryBefore)));
        // Looks at the sender's side: the renderer must have been stopped early, not just ignored
        // while it went on streaming.
        QVERIFY2(tv->bytesStreamed() < 64 * HTTPBodyLimit::defaultBytes,
                 qPrintable(QString::number(tv->bytesStreamed())));
    }

    void aBodyAtTheLimitIsRead_data() {
        QTest::addColumn<Length>("announced");
        QTest::newRow("announced") << Length(HTTPBodyLimit::defaultBytes);
        QTest::newRow("chunked") << Length();
    }
    void aBodyAtTheLimitIsRead() {
        QFETCH(Length, announced);
        // The limit is inclusive: a body of exactly defaultBytes is read whole, while the rows
        // above fail with one byte more.
        tv->setStreamedDescription(FakeUPnPRenderer::StreamedBody{announced, HTTPBodyLimit::defaultBytes});
        const auto reply = test::resultOf(session->get(description(), 2s));
        QVERIFY(reply);
        QCOMPARE(reply->body.size(), HTTPBodyLimit::defaultBytes);
    }

    // A driver gives its own limit and its own parse error.
    void aCallersLimitAndError() {
        // The limit carries the exception to raise, so the failure has the driver's type,
        // TypedError<TVError>, in place of the usual URLFailure. With 100 bytes allowed, a body of
        // 100 passes and one of 101 fails.
        const HTTPBodyLimit limit{100, std::make_exception_ptr(TypedError(TVError::noVolumeControl))};
        tv->setStreamedDescription(FakeUPnPRenderer::StreamedBody{std::nullopt, 100});
        QVERIFY(test::resultOf(session->get(description(), 2s, limit)));
        tv->setStreamedDescription(FakeUPnPRenderer::StreamedBody{std::nullopt, 101});
        const auto error = test::failureOf<TypedError<TVError>>(session->get(description(), 2s, limit));
        QVERIFY(error);
        QCOMPARE(error->kind(), TVError::noVolumeControl);
    }

    // Sessions of their own (pinned HTTPS) read their replies with the same limit.
    void aReplyOfAnotherSessionIsBounded() {
        tv->setStreamedDescription(FakeUPnPRenderer::StreamedBody{});
        QNetworkAccessManager manager;
        // This reply comes from a plain manager, so readReplyBody() alone has to apply the limit
        // to the endless body.
        QNetworkReply *reply = manager.get(QNetworkRequest(description()));
        const HTTPBodyLimit limit;
        const auto error = test::failureOf<URLFailure>(readReplyBody(reply, 2s, limit));
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::cannotParseResponse);
        // The body has no end, so the reply can be finished only because the reader broke it off.
        QVERIFY(reply->isFinished());
    }

    // A TV that closes before the announced length has sent no answer, whatever came before.
    void aReplyCutShortIsALostConnection_data() {
        QTest::addColumn<qsizetype>("sent");
        QTest::newRow("no body") << qsizetype(0);
        // Nine bytes are the opening tag and the digit 1. Taken as an answer, the cut body could
        // pass for volume 1 when the TV meant 17.
        QTest::newRow("part of the body") << qsizetype(9);
        QTest::newRow("all but the last byte") << qsizetype(17);
    }
    void aReplyCutShortIsALostConnection() {
        QFETCH(qsizetype, sent);
        test::FakeHTTPServer peer(QHostAddress::LocalHost, 0, nullptr);
        peer.setHandler([sent](const test::FakeHTTPServer::Request &request) {
            const test::FakeHTTPServer::Reply whole{200, "<volume>17</volume>"};
            // One server plays both parts: /cut breaks off after the given number of bytes, and
            // another path gets the whole body.
            return request.path == "/cut" ? test::FakeHTTPServer::Reply::cut(whole, sent) : whole;
        });
        QUrl url(QStringLiteral("http://127.0.0.1/cut"));
        url.setPort(peer.port());
        const auto error = test::failureOf<URLFailure>(session->get(url, 2s));
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::networkConnectionLost);
        // The next request is answered in full.
        url.setPath(QStringLiteral("/whole"));
        const auto reply = test::resultOf(session->get(url, 2s));
        QVERIFY(reply);
        QCOMPARE(reply->body, "<volume>17</volume>");
    }

    // Without an announced length the close ends the body: that answer is whole.
    void aBodyEndedByTheCloseIsWhole() {
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost));
        QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&peer] {
            QTcpSocket *socket = peer.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                // Neither a Content-Length nor chunked encoding is given, so in HTTP/1.1 the body
                // runs until the connection closes. disconnectFromHost() sends what is still
                // buffered before it closes.
                socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<volume>17</volume>");
                socket->disconnectFromHost();
            });
        });
        QUrl url(QStringLiteral("http://127.0.0.1/"));
        url.setPort(peer.serverPort());
        const auto reply = test::resultOf(session->get(url, 2s));
        QVERIFY(reply);
        QCOMPARE(reply->body, "<volume>17</volume>");
    }

    void transportFailuresPassThrough() {
        // The port is noted while the renderer lives; destroying it then leaves an address that
        // refuses connections. No test code takes the route away here, so the refusal is reported
        // and not waited out.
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
