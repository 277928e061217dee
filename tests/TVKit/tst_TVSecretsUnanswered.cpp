#include "Platform/Keychain.h"
#include "TVKit/TVError.h"
#include "TVKit/TVSecrets.h"
#include "support/LogCapture.h"
#include "support/PrivateSecretService.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace halvorane;

// TV secrets against a Secret Service that is there but does not answer (a keyring of the test's
// own, stopped): every call gives up within the keychain's bound, and the store works again once
// it answers.
class TestTVSecretsUnanswered : public QObject {
    Q_OBJECT
    test::LogCapture systemLog;
    test::PrivateSecretService secrets;
    static constexpr qint64 bound = std::chrono::milliseconds(SecretServiceKeychain::callTimeout).count();

    // The secret, none, or the text of the failure.
    static std::optional<QString> answered(const QString &account) {
        try {
            return loadTVSecret(account);
        } catch (const Error &error) {
            return error.message();
        }
    }

private slots:
    void initTestCase() {
        if (const QString problem = secrets.start(); !problem.isEmpty())
            QSKIP(qPrintable(problem));
        QVERIFY(saveTVSecret("kept", "sony:unanswered"));
        systemLog.clear();
    }

    void callsGiveUpWithinTheBound() {
        secrets.stop();
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(TVFailure, loadTVSecret("sony:unanswered"));
        QVERIFY2(timer.elapsed() < bound + 1000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(systemLog.messages("network"),
                 (QStringList{"TV key lookup failed: 24",
                              "TV key lookup error: g-io-error-quark: the Secret Service did not answer within 3 s"}));
        // The lookup left behind still holds the store: the next calls fail without waiting.
        timer.restart();
        QVERIFY(!saveTVSecret("replaced", "sony:unanswered"));
        deleteTVSecret("sony:unanswered");
        QVERIFY2(timer.elapsed() < bound / 2, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(systemLog.messages("network").last(), "TV key save failed: 24");
    }

    void theStoreWorksOnceItAnswers() {
        secrets.resume();
        // Calls that gave up before they began were never made: the old secret is still there.
        QTRY_COMPARE(answered("sony:unanswered"), std::optional<QString>("kept"));
        QVERIFY(saveTVSecret("replaced", "sony:unanswered"));
        QCOMPARE(loadTVSecret("sony:unanswered"), std::optional<QString>("replaced"));
        deleteTVSecret("sony:unanswered");
    }
};

QTEST_GUILESS_MAIN(TestTVSecretsUnanswered)
#include "tst_TVSecretsUnanswered.moc"
