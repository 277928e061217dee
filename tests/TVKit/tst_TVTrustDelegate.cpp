/*
 * Makes real TLS connections over loopback and checks how a certificate is judged without a pin,
 * with the matching pin and with the pin of another certificate. The servers present the same
 * certificate throughout; only the pin given to the delegate changes. The delegate is installed on
 * a reply or socket before the event loop runs the handshake, and its recorded certificate and
 * change flag are read afterwards. Both the HTTPS and the WebSocket tests also look from the
 * server's side, to show that a refusal comes before any request or upgrade gets through.
 */
#include "TVKit/TVTrustDelegate.h"
#include "support/LogCapture.h"
#include "support/TestCertificate.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslServer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

using namespace halvorane;
using test::TestCertificate;

namespace {

// An HTTPS server on loopback that answers every request with "ok" and counts the request bytes
// that reached it through TLS.
class FakeHTTPSPeer : public QObject {
public:
    explicit FakeHTTPSPeer(const TestCertificate &identity) {
        // The configuration has to be set before listen(), so that the first client already meets
        // this certificate.
        m_server.setSslConfiguration(identity.serverConfiguration());
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time. The socket is the context of the inner connection, which therefore ends with
            // it.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] { answer(socket); });
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl url() const { return QUrl("https://127.0.0.1:" + QString::number(m_server.serverPort()) + "/info"); }
    qsizetype requestBytes() const { return m_requestBytes; }

private:
    void answer(QTcpSocket *socket) {
        // These bytes are already decrypted. A client that breaks off the handshake sends no
        // request, so the count stays 0.
        m_requestBytes += socket->readAll().size();
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        // Closes only after the pending reply has been written.
        socket->disconnectFromHost();
    }

    QSslServer m_server;
    qsizetype m_requestBytes = 0;
};

} // namespace

class TestTVTrustDelegate : public QObject {
    Q_OBJECT

    TestCertificate tv;
    // No server presents this one; it only supplies a fingerprint that doesn't match.
    TestCertificate other;
    // Made anew for each row, so that a warning logged in one row can't count for the next.
    std::unique_ptr<test::LogCapture> log;

    // The reply's body, or the network error's number as text.
    QString fetch(TVTrustDelegate &trust, const QUrl &url) {
        // A new manager for each call has no open connection to reuse, so each fetch goes through
        // a handshake.
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setSslConfiguration(TVTrustDelegate::sslConfiguration());
        QNetworkReply *reply = manager.get(request);
        // The reply exists only once get() has returned, but the handshake needs the event loop,
        // which first runs in wait() below. The delegate is therefore in place in time.
        trust.install(reply);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!finished.wait(5000))
            return "no answer";
        // Deletion waits for the event loop, so the reply can still be read below. On the early
        // return it is left to the manager, its parent.
        reply->deleteLater();
        return reply->error() == QNetworkReply::NoError ? QString::fromLatin1(reply->readAll())
                                                        : QString::number(reply->error());
    }

private slots:
    void initTestCase() {
        tv = TestCertificate::make("tv");
        other = TestCertificate::make("other");
        QVERIFY(!tv.certificate.isNull() && !other.certificate.isNull());
    }

    void init() { log = std::make_unique<test::LogCapture>(); }
    void cleanup() { log.reset(); }

    void theFingerprintIsTheDigestOfTheDER() {
        const QString fingerprint = certificateFingerprint(tv.certificate);
        // "sha256:" has 7 characters and the digest 64 hex digits, together 71.
        QCOMPARE(fingerprint.size(), 71);
        QVERIFY(QRegularExpression("^sha256:[0-9a-f]{64}$").match(fingerprint).hasMatch());
        // PEM is only another wrapping of the same DER, so the round trip must not change the
        // digest.
        QCOMPARE(certificateFingerprint(QSslCertificate(tv.certificate.toPem())), fingerprint);
        QVERIFY(certificateFingerprint(other.certificate) != fingerprint);

        QProcess tool;
        tool.start("openssl", {"x509", "-noout", "-fingerprint", "-sha256"});
        tool.write(tv.certificate.toPem());
        // openssl reads the certificate from standard input and needs to see its end.
        tool.closeWriteChannel();
        QVERIFY(tool.waitForFinished(10000));
        const QString printed = QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
        // The tool prints a label, "=" and pairs of capitals. A value starting "=AB:0C" becomes
        // "ab0c" once the label and colons are gone.
        QCOMPARE("sha256:" + printed.section('=', 1).remove(':').toLower(), fingerprint);
    }

    void httpsRequests_data() {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("changed");
        QTest::newRow("no pin: any certificate") << ""
                                                 << "ok" << false;
        QTest::newRow("the pinned certificate") << "tv"
                                                << "ok" << false;
        QTest::newRow("another certificate")
            << "other" << QString::number(QNetworkReply::SslHandshakeFailedError) << true;
    }

    void httpsRequests() {
        QFETCH(QString, pin);
        QFETCH(QString, result);
        QFETCH(bool, changed);
        FakeHTTPSPeer peer(tv);
        // An empty pin column becomes no pin at all, not an empty fingerprint.
        TVTrustDelegate trust(
            pin.isEmpty() ? std::nullopt
                          : std::optional(certificateFingerprint(pin == "tv" ? tv.certificate : other.certificate)));
        QCOMPARE(fetch(trust, peer.url()), result);
        QVERIFY(trust.certificate().read());
        // The certificate is recorded in the refused row too, so it can be read whatever the
        // verdict was.
        QCOMPARE(*trust.certificate().read(), tv.certificate);
        QCOMPARE(trust.certificateChanged(), changed);
        // Zero bytes are expected exactly when the pin doesn't match: the refusal has to come
        // before the request is sent.
        QCOMPARE(peer.requestBytes() == 0, changed);
        QCOMPARE(log->messages("network").contains("TV certificate doesn't match the paired one"), changed);
    }

    void webSocketsArePinnedBeforeTheUpgrade_data() {
        QTest::addColumn<bool>("matches");
        QTest::newRow("the pinned certificate") << true;
        QTest::newRow("another certificate") << false;
    }

    void webSocketsArePinnedBeforeTheUpgrade() {
        QFETCH(bool, matches);
        QWebSocketServer server("fake TV", QWebSocketServer::SecureMode);
        server.setSslConfiguration(tv.serverConfiguration());
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QSignalSpy upgraded(&server, &QWebSocketServer::newConnection);

        TVTrustDelegate trust(certificateFingerprint(matches ? tv.certificate : other.certificate));
        QWebSocket socket;
        socket.setSslConfiguration(TVTrustDelegate::sslConfiguration());
        trust.install(&socket);
        QSignalSpy connected(&socket, &QWebSocket::connected);
        QSignalSpy failed(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        socket.open(QUrl("wss://127.0.0.1:" + QString::number(server.serverPort()) + "/"));
        // Waits for either outcome, so the refused row ends at its error and doesn't use up the
        // five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty() || !failed.isEmpty(), 5000);
        QCOMPARE(connected.size() == 1, matches);
        // The server reports a connection only after the upgrade, so an empty spy shows that the
        // refused client never got that far.
        QCOMPARE(upgraded.isEmpty(), !matches);
        QCOMPARE(trust.certificateChanged(), !matches);
    }

    // No pin means any certificate, but there has to be one. An empty chain is refused, records
    // nothing and doesn't count as a change.
    void aChainWithoutCertificateIsRefused() {
        TVTrustDelegate trust(std::nullopt);
        QVERIFY(!trust.accepts({}));
        QVERIFY(!trust.certificate().read());
        QVERIFY(!trust.certificateChanged());
    }
};

QTEST_GUILESS_MAIN(TestTVTrustDelegate)
#include "tst_TVTrustDelegate.moc"
