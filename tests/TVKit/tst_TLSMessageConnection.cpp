/*
 * Opens TLS links to a fake TV and checks how opening, reading, sending and cancelling end: with a
 * message or with a particular kind of error. link() makes a connection that isn't open yet;
 * open() has to complete before read() can deliver anything. A test that looks at later traffic
 * first reads away the message the TV sends on its own, or its next read would return that one.
 * init() gives each test a new TV, while the certificates and the client identity are made once.
 */
#include "Platform/Keychain.h"
#include "Platform/URLError.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/ClientIdentity.h"
#include "TVKit/AndroidTV/ProtoWire.h"
#include "TVKit/AndroidTV/TLSMessageConnection.h"
#include "support/Await.h"
#include "support/FakeAndroidTV.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeAndroidTV;

// The TLS message link against a fake TV's remote port on loopback (any free port): it speaks
// first, so every open link has one message waiting.
class TestTLSMessageConnection : public QObject {
    Q_OBJECT
    test::LogCapture systemLog;
    test::MemoryKeychain keychain;
    test::TestCertificate tvCertificate;
    test::TestCertificate otherCertificate;
    // Empty until initTestCase() fills it. link() dereferences it without a check, so it can't be
    // called earlier.
    std::optional<ClientIdentity> identity;
    std::unique_ptr<FakeAndroidTV> tv;

    // Port 0 stands for the current TV's own port; another number lets a test aim at a port where
    // no TV listens. Without a pin any certificate is accepted.
    std::shared_ptr<TLSMessageConnection> link(std::optional<QString> pin, quint16 port = 0) {
        return TLSMessageConnection::make("127.0.0.1", port ? port : tv->remotePort(), *identity, std::move(pin));
    }

    // Gives the kind of a TypedError<E>, or std::nullopt when the task succeeds. Callers compare
    // with std::optional(kind), so an unexpected success fails the test as well.
    template <typename E, typename T>
    static std::optional<E> kindOf(QCoro::Task<T> task) {
        if (const auto failure = test::failureOf<TypedError<E>>(std::move(task)))
            return failure->kind();
        return std::nullopt;
    }

private slots:
    void initTestCase() {
        Keychain::setShared(&keychain);
        identity = obtainClientIdentity();
        tvCertificate = test::TestCertificate::make("tv");
        otherCertificate = test::TestCertificate::make("other");
        QVERIFY(!tvCertificate.certificate.isNull() && !otherCertificate.certificate.isNull());
    }

    void init() {
        systemLog.clear();
        tv = std::make_unique<FakeAndroidTV>(tvCertificate, QHostAddress::LocalHost, 0, 0);
        // Lets tests connect without pairing; theClientCertificateIsPresented() turns it off
        // again.
        tv->acceptsUnknownClients = true;
        QVERIFY(tv->isListening());
    }

    void cleanup() { tv.reset(); }

    void pinning_data() {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("opens");
        QTest::newRow("nothing pinned: any certificate") << QString() << true;
        QTest::newRow("the pinned certificate") << "tv" << true;
        QTest::newRow("another certificate") << "other" << false;
    }
    void pinning() {
        QFETCH(QString, pin);
        QFETCH(bool, opens);
        std::optional<QString> pinned;
        if (!pin.isEmpty())
            pinned = certificateFingerprint(pin == "tv" ? tvCertificate.certificate : otherCertificate.certificate);
        const auto connection = link(pinned);
        if (opens) {
            QVERIFY(test::completes(connection->open()));
            // Exactly one field, number 1, in the message the TV sends first: it was received
            // whole and parsed.
            QCOMPARE(ProtoReader(test::await(connection->read(2s))).fields().keys(), QList<qint64>{1});
        } else {
            // The mismatch already fails open(), and as a URLError, not as an AndroidTVError like
            // a time-out.
            QCOMPARE(kindOf<URLError>(connection->open()), std::optional(URLError::secureConnectionFailed));
            QVERIFY(systemLog.messages("network").contains("TLS: TV certificate doesn't match the paired one"));
        }
        // The certificate is recorded also when it is refused.
        QCOMPARE(connection->peer().read(), std::optional(tvCertificate.certificate));
    }

    void theClientCertificateIsPresented() {
        tv->acceptsUnknownClients = false;
        tv->pairedClients.insert(certificateFingerprint(identity->certificate));
        const auto connection = link(std::nullopt);
        QVERIFY(test::completes(connection->open()));
        // The read is the real proof. In TLS 1.3 the client can finish its handshake before the
        // server has judged its certificate, so an open() that completes doesn't show that the
        // certificate was accepted.
        QVERIFY(test::resultOf(connection->read(2s)));
    }

    void aRefusedPortFailsAtOnce() {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Read before close(), because serverPort() is 0 once the server stops listening. After
        // the close nobody listens on this port, so a connection to it is refused.
        const quint16 port = closed.serverPort();
        closed.close();
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(kindOf<URLError>(link(std::nullopt, port)->open()), std::optional(URLError::cannotConnectToHost));
        // Shows that the refusal itself ended the attempt, not a time limit.
        QVERIFY(timer.elapsed() < 1000);
    }

    void aSilentTVTimesOut() {
        // The TV accepts the TCP connection but never starts the handshake, so open() has nothing
        // but its time limit to end it.
        tv->startsTLS = false;
        const auto connection = link(std::nullopt);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(kindOf<AndroidTVError>(connection->open(300ms)), std::optional(AndroidTVError::noResponse));
        // 50 ms below the limit, since a coarse timer may fire a little early.
        QVERIFY(timer.elapsed() >= 250);
        QCOMPARE(tv->remoteConnections, 1); // the time-out leaves the connection as it is
    }

    void aReadTimeOutCancelsTheLink() {
        const auto connection = link(std::nullopt);
        QVERIFY(test::completes(connection->open()));
        QVERIFY(test::resultOf(connection->read(2s)));
        // The waiting message is gone by now, so this read runs into its limit. Unlike a time-out
        // in open(), it closes the link: sending afterwards gives cancelled, and the TV sees the
        // link go.
        QCOMPARE(kindOf<AndroidTVError>(connection->read(200ms)), std::optional(AndroidTVError::noResponse));
        QCOMPARE(kindOf<URLError>(connection->send("x")), std::optional(URLError::cancelled));
        QTRY_COMPARE(tv->openRemoteLinks(), 0);
    }

    void messagesInOneChunkAndAcrossChunks() {
        const auto connection = link(std::nullopt);
        QVERIFY(test::completes(connection->open()));
        QVERIFY(test::resultOf(connection->read(2s)));
        // Waits until the TV counts the link as open, so that sendRaw() has a link to write to.
        QTRY_COMPARE(tv->openRemoteLinks(), 1);
        // Two whole frames and the start of a third: its length is 5 but only "thi" follows. What
        // a read doesn't use has to be kept for the next one, and "rd" completes the third frame
        // 100 ms later.
        tv->sendRaw(frameMessage("first") + frameMessage("second") + QByteArray::fromHex("05") + "thi");
        QCOMPARE(test::await(connection->read(2s)), QByteArray("first"));
        QCOMPARE(test::await(connection->read(2s)), QByteArray("second"));
        QTimer::singleShot(100, tv.get(), [this] { tv->sendRaw("rd"); });
        QCOMPARE(test::await(connection->read(2s)), QByteArray("third"));
    }

    void theTVClosingTheStream() {
        const auto connection = link(std::nullopt);
        QVERIFY(test::completes(connection->open()));
        QVERIFY(test::resultOf(connection->read(2s)));
        tv->closeRemoteLinks();
        // A stream closed by the TV gives the same kind of error as a time-out.
        QCOMPARE(kindOf<AndroidTVError>(connection->read(2s)), std::optional(AndroidTVError::noResponse));
    }

    void hostileFrames_data() {
        QTest::addColumn<QByteArray>("bytes");
        // One byte over the limit of 65,536. The 70,000 bytes that follow would fill the frame, so
        // it is refused for its length and not for missing data.
        QTest::newRow("a frame over 65,536 bytes") << appendVarint(65537) + QByteArray(70000, 'a');
        // Each 0xff says that another length byte follows, so the length never ends. Twelve are
        // more than the ten bytes a 64-bit varint can take.
        QTest::newRow("an endless length") << QByteArray(12, '\xff');
    }
    void hostileFrames() {
        QFETCH(QByteArray, bytes);
        const auto connection = link(std::nullopt);
        QVERIFY(test::completes(connection->open()));
        QVERIFY(test::resultOf(connection->read(2s)));
        QTRY_COMPARE(tv->openRemoteLinks(), 1);
        tv->sendRaw(bytes);
        QCOMPARE(kindOf<ProtoError>(connection->read(2s)), std::optional(ProtoError::malformed));
        // The bad bytes stay: every later read fails the same way.
        QCOMPARE(kindOf<ProtoError>(connection->read(2s)), std::optional(ProtoError::malformed));
    }

    void aFrameThatNeverEnds() {
        const auto connection = link(std::nullopt);
        QVERIFY(test::completes(connection->open()));
        QVERIFY(test::resultOf(connection->read(2s)));
        QTRY_COMPARE(tv->openRemoteLinks(), 1);
        // A length of 60,000 is within the limit, so this isn't malformed. With 1,000 bytes
        // received the read waits for the rest until its time is up.
        tv->sendRaw(appendVarint(60000) + QByteArray(1000, 'a'));
        QCOMPARE(kindOf<AndroidTVError>(connection->read(300ms)), std::optional(AndroidTVError::noResponse));
    }

    void cancellingAWaitingOpen() {
        tv->startsTLS = false;
        const auto connection = link(std::nullopt);
        // The lambda holds the shared pointer, so the connection lives at least until the timer
        // has fired or been dropped. An open() that is waiting when cancel() comes ends as
        // noResponse, not as cancelled.
        QTimer::singleShot(50, connection.get(), [connection] { connection->cancel(); });
        QCOMPARE(kindOf<AndroidTVError>(connection->open()), std::optional(AndroidTVError::noResponse));
    }
};

QTEST_GUILESS_MAIN(TestTLSMessageConnection)
#include "tst_TLSMessageConnection.moc"
