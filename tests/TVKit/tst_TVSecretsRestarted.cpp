#include "Platform/Keychain.h"
#include "TVKit/TVSecrets.h"
#include "support/LogCapture.h"
#include "support/PrivateSecretService.h"

#include <QtTest>

using namespace halvorane;

// TV secrets across a restart of the Secret Service (a keyring of the test's own, ended and started
// again on the same files): the program keeps reading and writing them without being restarted.
class TestTVSecretsRestarted : public QObject {
    Q_OBJECT
    test::LogCapture systemLog;
    test::PrivateSecretService secrets;

private slots:
    void initTestCase() {
        if (const QString problem = secrets.start(); !problem.isEmpty())
            QSKIP(qPrintable(problem));
        QVERIFY(saveTVSecret("1234", "sony:restarted"));
        QCOMPARE(loadTVSecret("sony:restarted"), std::optional<QString>("1234"));
    }

    void secretsAreReadFromTheNewDaemon() {
        QCOMPARE(secrets.restart(), QString());
        systemLog.clear();
        QCOMPARE(loadTVSecret("sony:restarted"), std::optional<QString>("1234"));
        QCOMPARE(systemLog.messages("network"), QStringList());
    }

    void secretsAreWrittenToTheNewDaemon() {
        QCOMPARE(secrets.restart(), QString());
        systemLog.clear();
        QVERIFY(saveTVSecret("5678", "sony:restarted"));
        QCOMPARE(loadTVSecret("sony:restarted"), std::optional<QString>("5678"));
        deleteTVSecret("sony:restarted");
        QCOMPARE(loadTVSecret("sony:restarted"), std::nullopt);
        QCOMPARE(systemLog.messages("network"), QStringList{"TV key saved"});
    }
};

QTEST_GUILESS_MAIN(TestTVSecretsRestarted)
#include "tst_TVSecretsRestarted.moc"
