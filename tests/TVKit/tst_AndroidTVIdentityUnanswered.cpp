#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/PrivateSecretService.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace halvorane;

// This computer's Android TV identity when the Secret Service does not answer (a keyring of the
// test's own, stopped): the attempt waits off the main thread, its failure is given at once to the
// presses that follow, and the identity is tried again once the keyring changes (restarted).
class TestAndroidTVIdentityUnanswered : public QObject {
    Q_OBJECT
    test::LogCapture systemLog;
    test::PrivateSecretService secrets;

    using Failure = TypedError<AndroidTVError>;

    // A session with a TV that is not there: nothing listens at the remote port in this namespace.
    static std::shared_ptr<AndroidTVRemote> remote() {
        return AndroidTVRemote::make("127.0.0.1", "sha256:00", "Halvorane", false);
    }

    // The error a new session's connect ends with: its kind and text.
    static std::optional<std::pair<AndroidTVError, QString>> connectFailure() {
        const std::optional<Failure> failure = test::failureOf<Failure>(remote()->ensureReady());
        if (!failure)
            return std::nullopt;
        return std::pair(failure->kind(), failure->message());
    }

    qsizetype identityAttempts() const {
        return systemLog.messages("network").filter("Client certificate: stale items deleted").size();
    }

private slots:
    void initTestCase() {
        if (const QString problem = secrets.start(); !problem.isEmpty())
            QSKIP(qPrintable(problem));
    }

    void aFailedIdentityIsKeptUntilTheKeyringChanges() {
        const auto session = remote();
        secrets.stop();
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(50);
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start();
        const QString message = "This computer's pairing certificate couldn't be set up (key: keyring 24).";

        const std::optional<Failure> first = test::failureOf<Failure>(session->ensureReady());
        QVERIFY(first);
        QCOMPARE(first->message(), message);
        const auto kept = std::pair(AndroidTVError::certificate, message);
        // The lookup waited for the keychain's bound while the main thread went on.
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QCOMPARE(identityAttempts(), 1);

        QElapsedTimer timer;
        timer.start();
        for (int press = 0; press < 3; ++press)
            QCOMPARE(connectFailure(), kept);
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(identityAttempts(), 1);

        // A keyring that answers again but is the same one changes nothing.
        secrets.resume();
        QCOMPARE(connectFailure(), kept);
        QCOMPARE(identityAttempts(), 1);
    }

    void aRestartedKeyringIsTriedAgain() {
        QCOMPARE(secrets.restart(), QString());
        // Once the new owner of the Secret Service is seen, the identity is made and the TV is sought.
        QTRY_COMPARE(connectFailure(), std::pair(AndroidTVError::noResponse, QString("The TV didn't answer.")));
        QCOMPARE(identityAttempts(), 2);
        QVERIFY(systemLog.messages("network").contains("Client certificate created"));
    }
};

QTEST_GUILESS_MAIN(TestAndroidTVIdentityUnanswered)
#include "tst_AndroidTVIdentityUnanswered.moc"
