/*
 * Drives a pairing session against a fake TV on the loopback address, from the first request to
 * the end of the link. A test starts the session, takes the code from the fake and hands it to
 * finish, which yields the TV's fingerprint. A watcher from waitUntilClosedByTV runs beside this
 * and tells whether the TV's side ended the pairing. What the session logs is checked as well,
 * because the log keeps causes that the watcher's text hides. Each test gets a new TV and session,
 * while the keychain and the TV's certificate are shared by the whole run.
 */
#include "Platform/Keychain.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVPairing.h"
#include "TVKit/AndroidTV/ClientIdentity.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/Await.h"
#include "support/FakeAndroidTV.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateNetwork.h"

#include <QtTest>
#include <cstdio>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeAndroidTV;

namespace {

template <typename T>
std::optional<AndroidTVError> androidFailure(QCoro::Task<T> task) {
    // Waits for the task and keeps only the error's kind. An empty result means that it did not
    // end with an Android TV error.
    if (const auto failure = test::failureOf<TypedError<AndroidTVError>>(std::move(task)))
        return failure->kind();
    return std::nullopt;
}

// A code for the same check byte's neighbours: right form, wrong check byte.
QString wrongCheckByte(const QString &code) {
    // Moves the first digit up by one, F wrapping to 0, and leaves the last four characters alone:
    // "3A4F2B" becomes "4A4F2B".
    const int first = QString(code[0]).toInt(nullptr, 16);
    return QString::number((first + 1) % 16, 16).toUpper() + code.mid(1);
}

} // namespace

// The pairing session against the fake TV's pairing port (6467) in a network namespace of the
// test's own.
class TestAndroidTVPairing : public QObject {
    Q_OBJECT
    test::LogCapture systemLog;
    // Installed by address as the shared keychain, so it has to outlive each use of it; as a
    // member it lasts for the whole run.
    test::MemoryKeychain keychain;
    test::TestCertificate tvCertificate;
    std::unique_ptr<FakeAndroidTV> tv;
    std::shared_ptr<AndroidTVPairing> session;

    // The pairing's own lines (the client certificate logs its own).
    QStringList lines() const { return systemLog.messages("network").filter(QRegularExpression("^Android TV")); }

    // Starts the session and waits for the TV's code.
    bool started() {
        // The spy is set up before the start, since the code may be shown while the start is still
        // being awaited.
        QSignalSpy shown(tv.get(), &FakeAndroidTV::codeShown);
        if (!test::completes(session->start("Halvorane")))
            return false;
        // The code is looked at first because wait() only returns true for a new signal, not for
        // one that has already come.
        return !tv->shownCode().isEmpty() || shown.wait(2000);
    }

private slots:
    void initTestCase() {
        REQUIRE_PRIVATE_NETWORK();
        // Must come before the identity is obtained, so that the identity is looked up and kept in
        // memory and not in the keychain of the desktop.
        Keychain::setShared(&keychain);
        obtainClientIdentity();
        tvCertificate = test::TestCertificate::make("android tv");
        QVERIFY(!tvCertificate.certificate.isNull());
    }

    void init() {
        tv = std::make_unique<FakeAndroidTV>(tvCertificate);
        QVERIFY(tv->isListening());
        session = std::make_shared<AndroidTVPairing>("127.0.0.1");
        // The short reply limit keeps the tests without an answer quick. The silence limit of ten
        // minutes keeps it out of the tests that do not set their own.
        session->setTimeouts({.open = 5000ms, .reply = 500ms, .silence = 600000ms});
        // Each test checks or counts its own lines, so earlier ones have to go.
        systemLog.clear();
    }

    void cleanup() {
        // The session goes before the TV it is connected to, so it is not left facing a vanished
        // peer.
        session.reset();
        tv.reset();
    }

    void theRightCodePairs() {
        QVERIFY(started());
        QCOMPARE(lines(), QStringList({"Android TV pairing: connected to 127.0.0.1",
                                       "Android TV pairing: code shown on the TV"}));
        // The code is typed in lower case on purpose; finish takes either case.
        const std::optional<QString> fingerprint = test::resultOf(session->finish(tv->shownCode().toLower()));
        QCOMPARE(fingerprint, tv->fingerprint());
        QCOMPARE(tv->pairedClients.size(), 1);
        QCOMPARE(lines().last(), "Android TV pairing: paired with 127.0.0.1");
        // After a successful pairing the watcher ends without a message, so the end of the link is
        // not shown as a failure.
        QCOMPARE(test::await(session->waitUntilClosedByTV()), std::nullopt);
        QVERIFY(!lines().join('\n').contains("ended ("));
    }

    void aWrongCodeLeavesTheSessionOpen() {
        QVERIFY(started());
        QCOMPARE(androidFailure(session->finish(wrongCheckByte(tv->shownCode()))),
                 std::optional(AndroidTVError::wrongCode));
        // The first code has the right form but a wrong check byte, this one is too short. Both
        // are refused before anything is sent, so the same session can still finish with the right
        // code.
        QCOMPARE(androidFailure(session->finish("12345")), std::optional(AndroidTVError::wrongCode));
        QVERIFY(tv->pairedClients.isEmpty()); // the TV never saw a secret
        QCOMPARE(test::resultOf(session->finish(tv->shownCode())), tv->fingerprint());
    }

    void aRefusedRequest() {
        tv->requestStatus = 400;
        QCOMPARE(androidFailure(session->start("Halvorane")), std::optional(AndroidTVError::rejected));
        QVERIFY(lines().contains("Android TV pairing: expected requestAck, got failed(status: 400)"));
        // A watcher that begins after the end still gets an answer. It hears the general
        // pairingClosed text, while start reported the more exact rejected.
        QCOMPARE(test::await(session->waitUntilClosedByTV()),
                 std::optional(errorMessage(AndroidTVError::pairingClosed)));
    }

    void theTVClosesItsPairingWindow() {
        QVERIFY(started());
        // A QCoro task runs at once up to its first wait, so the watcher is already in place when
        // the TV closes.
        auto watch = session->waitUntilClosedByTV();
        tv->closePairingWindow(400);
        QCOMPARE(test::await(std::move(watch)), std::optional(errorMessage(AndroidTVError::pairingClosed)));
        QVERIFY(lines().contains("Android TV pairing: the TV closed pairing (status 400)"));
        QVERIFY(lines().contains("Android TV pairing: ended (" + errorMessage(AndroidTVError::pairingClosed) + ")"));
        QCOMPARE(androidFailure(session->finish(tv->shownCode())), std::optional(AndroidTVError::pairingClosed));
    }

    void theLinkDroppingEndsThePairing() {
        QVERIFY(started());
        auto watch = session->waitUntilClosedByTV();
        tv->dropPairingLink();
        QCOMPARE(test::await(std::move(watch)), std::optional(errorMessage(AndroidTVError::pairingClosed)));
        // The watcher is told pairingClosed, but the log names the underlying cause, with more
        // text after it, hence the comparison of the start only.
        QVERIFY(lines().last().startsWith("Android TV pairing: ended (The TV didn't answer."));
    }

    void silenceEndsThePairingAsIfTheTVClosedIt() {
        // Replaces the limits from init and has to come before the start: 300 ms of silence after
        // the code now end the pairing.
        session->setTimeouts({.open = 5000ms, .reply = 500ms, .silence = 300ms});
        QVERIFY(started());
        QCOMPARE(test::await(session->waitUntilClosedByTV()),
                 std::optional(errorMessage(AndroidTVError::pairingClosed)));
        QVERIFY(lines().last().startsWith("Android TV pairing: ended ("));
    }

    void cancellingWakesWatchersQuietly() {
        QVERIFY(started());
        auto watch = session->waitUntilClosedByTV();
        session->cancel();
        // A second cancel must change nothing: the watcher still ends without a message and no
        // further line is logged.
        session->cancel();
        QCOMPARE(test::await(std::move(watch)), std::nullopt);
        QCOMPARE(lines().size(), 2); // connected, code shown
        QTRY_COMPARE(tv->openRemoteLinks(), 0);
    }

    void cancellingAWaitingStep() {
        tv->answersPairing = false;
        auto start = session->start("Halvorane");
        // Waits until the request has reached the TV, so the cancel strikes a step that is waiting
        // for its reply and not the connecting.
        QTRY_COMPARE(tv->pairingMessages, 1);
        session->cancel();
        QCOMPARE(androidFailure(std::move(start)), std::optional(AndroidTVError::noResponse));
        QVERIFY(!lines().join('\n').contains("ended ("));
    }

    // A step's answer is waited for all its time, from the sent request on the continuous clock.
    // Two seconds at least, as Qt's single-shot timers are coarse (and mostly early) from there on.
    void theReplyWaitNeverEndsEarly() {
        tv->answersPairing = false;
        const std::chrono::milliseconds reply = 2000ms;
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Cleared for each attempt, so that the times found below belong to this attempt's
            // lines.
            systemLog.clear();
            session = std::make_shared<AndroidTVPairing>("127.0.0.1");
            session->setTimeouts({.open = 5000ms, .reply = reply, .silence = 600000ms});
            QCOMPARE(androidFailure(session->start("Halvorane")), std::optional(AndroidTVError::noResponse));
            const auto connected = systemLog.writtenAt("Android TV pairing: connected to 127.0.0.1");
            const auto ended =
                systemLog.writtenAt("Android TV pairing: ended (" + errorMessage(AndroidTVError::noResponse) + ")");
            QVERIFY(connected && ended);
            // The span begins at the connected line, before the reply wait, so it may be longer
            // than the limit; only ending short of 2000 ms is an error.
            const auto waited = std::chrono::duration<double, std::milli>(*ended - *connected);
            QVERIFY2(waited >= reply, qPrintable(QString::number(waited.count()) + " ms"));
        }
    }

    void aStepWithoutAnAnswer() {
        tv->answersPairing = false;
        QCOMPARE(androidFailure(session->start("Halvorane")), std::optional(AndroidTVError::noResponse));
        QCOMPARE(lines().last(), "Android TV pairing: ended (" + errorMessage(AndroidTVError::noResponse) + ")");
        // The step itself failed with noResponse, but a later watcher is told that pairing is
        // closed, as after a refusal.
        QCOMPARE(test::await(session->waitUntilClosedByTV()),
                 std::optional(errorMessage(AndroidTVError::pairingClosed)));
    }

    // A check of the fake by a remote client of another make, by hand: with
    // HALVORANE_INDEPENDENT_CLIENT set, the fake prints its code and every remote message it reads,
    // and waits up to a minute for a client run beside this test in its namespace to pair and send
    // a key.
    void anIndependentClientPairsAndSendsAKey() {
        if (qEnvironmentVariableIsEmpty("HALVORANE_INDEPENDENT_CLIENT"))
            QSKIP("a check by hand: set HALVORANE_INDEPENDENT_CLIENT and run a client beside the test");
        QObject::connect(tv.get(), &FakeAndroidTV::codeShown, [](const QString &code) {
            std::printf("code %s\n", qPrintable(code));
            // Standard output may be buffered when it is not a terminal, and the client needs the
            // code while this test is still waiting.
            std::fflush(stdout);
        });
        QObject::connect(tv.get(), &FakeAndroidTV::remoteMessageReceived, [this] {
            std::printf("remote message %s\n", tv->remoteMessages.last().toHex(' ').constData());
            std::fflush(stdout);
        });
        QSignalSpy paired(tv.get(), &FakeAndroidTV::paired);
        QTRY_VERIFY_WITH_TIMEOUT(!tv->keys.isEmpty(), 60000);
        QCOMPARE(paired.count(), 1);
        QCOMPARE(tv->pairedClients.size(), 1);
    }
};

// No window is needed, but the sockets and timers need the event loop of the QCoreApplication this
// creates.
QTEST_GUILESS_MAIN(TestAndroidTVPairing)
#include "tst_AndroidTVPairing.moc"
