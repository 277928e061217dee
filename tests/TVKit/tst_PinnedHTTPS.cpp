/*
 * Drives PinnedHTTPS::request against a local fake TV and looks at both ends: the reply or typed
 * failure the caller gets, and the connections and requests the server saw. A request without a
 * pin reports the certificate's fingerprint, and a pinned one must meet that same fingerprint
 * during the handshake. Each test gets a fresh server from init, but the links kept per pin
 * outlive a test, so their count is compared with a value taken at the start. The remaining tests
 * cover error statuses, unsuitable schemes, silence and endless bodies.
 */
#include "Platform/URLError.h"
#include "TVKit/PinnedHTTPS.h"
#include "TVKit/TVError.h"
#include "support/Await.h"
#include "support/FakeHTTPServer.h"
#include "support/LogCapture.h"

#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeHTTPServer;
using test::TestCertificate;

class TestPinnedHTTPS : public QObject {
    Q_OBJECT
    TestCertificate tv = TestCertificate::make("BRAVIA");
    // Stands for a different device: its fingerprint serves as a wrong pin, and its certificate is
    // presented by the server that takes the TV's place.
    TestCertificate other = TestCertificate::make("Another TV");
    test::LogCapture log;
    // Replaced before each test and data row, so its counts of requests and connections start at
    // zero.
    std::unique_ptr<FakeHTTPServer> server;

    QNetworkRequest requestTo(const char *scheme, quint16 port) const {
        return QNetworkRequest(QUrl(QString("%1://127.0.0.1:%2/sony/system").arg(scheme).arg(port)));
    }
    // Reads the port at the time of the call, so a server swapped in by a test is reached without
    // further setup. A pin of nullopt means that the certificate is accepted and only reported.
    QCoro::Task<PinnedHTTPS::Reply> post(std::optional<QString> pinned, std::chrono::milliseconds timeout = 2s) {
        return PinnedHTTPS::request(requestTo("https", server->port()), "POST", "{}", std::move(pinned), timeout,
                                    HTTPBodyLimit());
    }

private slots:
    // A failure here stops the whole run, since without both certificates no pin could be
    // compared.
    void initTestCase() { QVERIFY(!tv.certificate.isNull() && !other.certificate.isNull()); }

    void init() {
        // Port 0 lets the system choose a free port, which the tests then read from the server.
        server = std::make_unique<FakeHTTPServer>(QHostAddress::LocalHost, 0, &tv);
        server->setHandler([](const FakeHTTPServer::Request &request) {
            return FakeHTTPServer::Reply{request.path == "/broken" ? 500 : 200, "{\"result\":[]}"};
        });
        log.clear();
    }

    void anUnpinnedRequestAcceptsTheCertificateAndNamesIt() {
        const qsizetype kept = PinnedHTTPS::pinnedLinkCount();
        const auto reply = test::resultOf(post(std::nullopt));
        QVERIFY(reply);
        QCOMPARE(reply->data, "{\"result\":[]}");
        QCOMPARE(reply->status, 200);
        QCOMPARE(reply->fingerprint, certificateFingerprint(tv.certificate));
        QCOMPARE(reply->fingerprint.size(), 71);
        // Without a pin no link is kept, so the count must not move.
        QCOMPARE(PinnedHTTPS::pinnedLinkCount(), kept);
    }

    // Both pinned requests go through the one kept session, over one connection.
    void pinnedRequestsShareOneSession() {
        const QString pin = certificateFingerprint(tv.certificate);
        // Taken before the first call to link, which may itself add the link. The later check for
        // one more also needs this to be the first use of the TV's pin in the run, so a test using
        // that pin must not be moved ahead of this one.
        const qsizetype kept = PinnedHTTPS::pinnedLinkCount();
        QCOMPARE(PinnedHTTPS::link(pin), PinnedHTTPS::link(pin));
        QVERIFY(test::resultOf(post(pin)));
        const auto second = test::resultOf(post(pin));
        QVERIFY(second);
        QCOMPARE(second->fingerprint, pin);
        QCOMPARE(PinnedHTTPS::pinnedLinkCount(), kept + 1);
        QCOMPARE(server->connectionsAccepted(), 1);
        QCOMPARE(server->requests().size(), 2);
    }

    // The pin is decided in the handshake: the request itself never reaches the server.
    void anotherCertificateFailsBeforeTheRequestIsSent() {
        // The pin belongs to the other certificate while the server still presents the TV's own.
        const QString pin = certificateFingerprint(other.certificate);
        const qsizetype kept = PinnedHTTPS::pinnedLinkCount();
        const auto failure = test::failureOf<TypedError<TVError>>(post(pin));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), TVError::certificateChanged);
        QCOMPARE(failure->message(), "The TV's certificate changed. Choose the TV again.");
        QVERIFY(server->requests().isEmpty());
        // The link for this pin is kept even though its only request failed.
        QCOMPARE(PinnedHTTPS::pinnedLinkCount(), kept + 1);
    }

    // The kept session once accepted this TV's certificate; a device that takes the TV's place with
    // another one is refused on the new connection, before the request is sent.
    void aCertificateChangedBetweenRequestsIsRefused() {
        const QString pin = certificateFingerprint(tv.certificate);
        QVERIFY(test::resultOf(post(pin)));
        const quint16 port = server->port();
        // The old server has to go first. Assigning the new one directly would construct it while
        // the old one still held the port.
        server.reset();
        // The same port makes the pinned session see the same host and port as before, now with
        // another certificate behind them.
        server = std::make_unique<FakeHTTPServer>(QHostAddress::LocalHost, port, &other);
        QVERIFY(server->isListening());
        // The second round shows that a refusal is not forgotten: trying again does not get the
        // new certificate accepted.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto failure = test::failureOf<TypedError<TVError>>(post(pin));
            QVERIFY(failure);
            QCOMPARE(failure->kind(), TVError::certificateChanged);
        }
        QVERIFY(server->requests().isEmpty());
    }

    // The handler answers 500 for the path /broken. The HTTP exchange itself worked, so the caller
    // gets a reply with that status and no exception.
    void anErrorStatusIsAReply() {
        QNetworkRequest request = requestTo("https", server->port());
        request.setUrl(QUrl(QString("https://127.0.0.1:%1/broken").arg(server->port())));
        const auto reply = test::resultOf(PinnedHTTPS::request(request, "POST", {}, std::nullopt, 2s, HTTPBodyLimit()));
        QVERIFY(reply);
        QCOMPARE(reply->status, 500);
    }

    // The server would answer 200, yet without TLS there is no certificate to report, so even a
    // request without a pin fails.
    void plainHTTPSeesNoCertificate() {
        FakeHTTPServer plain(QHostAddress::LocalHost, 0, nullptr);
        plain.setHandler([](const FakeHTTPServer::Request &) { return FakeHTTPServer::Reply{200, "{}"}; });
        const auto failure = test::failureOf<URLFailure>(
            PinnedHTTPS::request(requestTo("http", plain.port()), "POST", {}, std::nullopt, 2s, HTTPBodyLimit()));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), URLError::serverCertificateUntrusted);
    }

    void otherSchemesAreRefused() {
        const auto failure = test::failureOf<URLFailure>(PinnedHTTPS::request(
            QNetworkRequest(QUrl("file:///etc/passwd")), "GET", {}, std::nullopt, 2s, HTTPBodyLimit()));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), URLError::badURL);
    }

    // The enums travel as int columns and are cast back in the test.
    void hostileAnswers_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("error");
        QTest::newRow("silence") << int(FakeHTTPServer::Reply::Kind::silence) << 300 << int(URLError::timedOut);
        // A time-out far beyond the transfer, so only the size limit can end it (TLS under the
        // sanitizers is slow).
        QTest::newRow("endless body") << int(FakeHTTPServer::Reply::Kind::streamed) << 60000
                                      << int(URLError::cannotParseResponse);
    }
    void hostileAnswers() {
        QFETCH(int, kind);
        QFETCH(int, timeoutMs);
        QFETCH(int, error);
        // Replaces the handler set by init. The kind is captured by value because the server, and
        // the handler with it, outlives this function.
        server->setHandler([kind](const FakeHTTPServer::Request &) {
            FakeHTTPServer::Reply reply;
            reply.kind = FakeHTTPServer::Reply::Kind(kind);
            return reply;
        });
        const auto failure = test::failureOf<URLFailure>(post(std::nullopt, std::chrono::milliseconds(timeoutMs)));
        QVERIFY(failure);
        QCOMPARE(int(failure->kind()), error);
    }
};

QTEST_GUILESS_MAIN(TestPinnedHTTPS)
#include "tst_PinnedHTTPS.moc"
