/*
 * Saves, loads and deletes TV secrets in the session's keyring and checks the outcome through the
 * same functions, through the separate secret-tool program and through the network log.
 * initTestCase probes the store first; if the probe fails, the run is skipped and main returns 77.
 * Tests of failures swap in a keychain of their own through Keychain::setShared and put nullptr
 * back at the end.
 */
#include "Platform/Keychain.h"
#include "TVKit/TVError.h"
#include "TVKit/TVSecrets.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"

#include <QProcess>
#include <QUuid>
#include <QtTest>

using namespace halvorane;

// TV secrets against the session's real Secret Service (gnome-keyring in the test session).
class TestTVSecrets : public QObject {
    Q_OBJECT

    test::LogCapture systemLog;
    // Number of network messages already logged when the current test began. networkLines skips
    // that many, so a test compares only its own lines.
    qsizetype logStart = 0;

    // The keyring outlives the run, so a random account keeps a test from meeting items left by
    // another. It also serves as an account that is sure to be unknown.
    static QString uniqueAccount() {
        return QStringLiteral("test:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    QStringList networkLines() const { return systemLog.messages("network").mid(logStart); }

    // What secret-tool, a separate client of the same store, finds for the account.
    static QStringList storedSecrets(const QString &account) {
        QProcess tool;
        // With --all every match is listed, so a duplicate item shows up as a second element.
        tool.start("secret-tool", {"search", "--all", "--unlock", "service", tvSecretService, "account", account});
        // The text makes a comparison fail. An empty list here would pass for an account without
        // secrets.
        if (!tool.waitForFinished(10000))
            return {"secret-tool did not finish"};
        QStringList secrets;
        for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
            // The prefix is 9 characters long: "secret = second" gives "second". Other lines of
            // the output are passed over.
            if (line.startsWith("secret = "))
                secrets.append(QString::fromUtf8(line.mid(9)));
        }
        return secrets;
    }

public:
    // Read by main after qExec has returned.
    bool skipped = false;

private slots:
    void initTestCase() {
        // A working store answers itemNotFound for a random account. Any other status, success
        // included, means it cannot be used here.
        const int status = Keychain::shared().find(tvSecretService, uniqueAccount()).status;
        if (status != Keychain::itemNotFound) {
            // Set before QSKIP, which returns from the function.
            skipped = true;
            QSKIP("no Secret Service in this session (run through scripts/test)");
        }
    }

    void init() { logStart = systemLog.messages("network").size(); }

    void savedSecretLoadsBack() {
        const QString account = uniqueAccount();
        // Characters of two, three and four UTF-8 bytes; the last also needs two UTF-16 units in a
        // QString.
        const QString secret = QString::fromUtf8("clé-\xe2\x9c\x93-\xf0\x9f\x93\xba");
        QVERIFY(saveTVSecret(secret, account));
        QCOMPARE(loadTVSecret(account), secret);
        QCOMPARE(storedSecrets(account), QStringList{secret});
        QCOMPARE(networkLines(), QStringList{"TV key saved"});
        deleteTVSecret(account);
    }

    void savingTwiceKeepsOneItem() {
        const QString account = uniqueAccount();
        QVERIFY(saveTVSecret("first", account));
        QVERIFY(saveTVSecret("second", account));
        QCOMPARE(loadTVSecret(account), "second");
        // loadTVSecret gives one value even if two items matched, so only this list shows that the
        // second save replaced the first.
        QCOMPARE(storedSecrets(account), QStringList{"second"});
        deleteTVSecret(account);
        QVERIFY(storedSecrets(account).isEmpty());
    }

    void unknownAccountIsSilent() {
        QVERIFY(!loadTVSecret(uniqueAccount()));
        deleteTVSecret(uniqueAccount());
        QVERIFY(networkLines().isEmpty());
    }

    void accountsAreKeptApart() {
        const QString account = uniqueAccount();
        QVERIFY(saveTVSecret("lg-key", account));
        // The second account contains the first, so lookup and delete must match the whole account
        // and not a part of it.
        QVERIFY(saveTVSecret("samsung-record", "samsung:" + account));
        QCOMPARE(loadTVSecret(account), "lg-key");
        deleteTVSecret(account);
        QCOMPARE(loadTVSecret("samsung:" + account), "samsung-record");
        deleteTVSecret("samsung:" + account);
    }

    void invalidUTF8IsReplaced() {
        const QString account = uniqueAccount();
        // Written through the keychain directly, because saveTVSecret takes a QString, which
        // cannot carry these raw bytes.
        QCOMPARE(Keychain::shared().add(tvSecretService, account, QByteArray("ok\xff\xfe!")), Keychain::success);
        // Each invalid byte becomes its own U+FFFD: five bytes in, five characters out.
        QCOMPARE(loadTVSecret(account), QString::fromUtf8("ok\xef\xbf\xbd\xef\xbf\xbd!"));
        deleteTVSecret(account);
    }

    void failuresAreLoggedAndReported() {
        test::MemoryKeychain broken;
        broken.setFailure(-25308);
        Keychain::setShared(&broken);
        try {
            loadTVSecret("any");
            QFAIL("a failed lookup gave an answer");
        } catch (const TVFailure &error) {
            QCOMPARE(error.kind(), TVError::secretNotRead);
            QCOMPARE(error.message(),
                     "The TV's key couldn't be read from the keyring. Check that the keyring is unlocked.");
        }
        QVERIFY(!saveTVSecret("value", "any"));
        deleteTVSecret("any");
        // The shared keychain must not go on pointing at a local object of this test.
        Keychain::setShared(nullptr);
        // Three calls failed, but the delete adds no line; the lookup accounts for two and the
        // save for one.
        QCOMPARE(networkLines(), (QStringList{"TV key lookup failed: -25308",
                                              "TV key lookup error: memory-keychain: the failure the test set",
                                              "TV key save failed: -25308"}));
    }

    void aFailedSaveLeavesNoOldSecret() {
        test::MemoryKeychain keychain;
        Keychain::setShared(&keychain);
        QVERIFY(saveTVSecret("old", "tv"));
        // The delete runs, then the add fails: the next lookup finds nothing.
        struct FailingAdd : test::MemoryKeychain {
            // Lookups and deletes reach the keychain that holds "old", so only the add differs
            // from a working store.
            test::MemoryKeychain *inner;
            Lookup find(const QString &s, const QString &a) override { return inner->find(s, a); }
            int remove(const QString &s, const QString &a) override { return inner->remove(s, a); }
            int add(const QString &, const QString &, const QByteArray &) override { return 5; }
        } failing;
        failing.inner = &keychain;
        Keychain::setShared(&failing);
        QVERIFY(!saveTVSecret("new", "tv"));
        QVERIFY(!loadTVSecret("tv"));
        Keychain::setShared(nullptr);
    }
};

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    TestTVSecrets test;
    const int result = QTest::qExec(&test, argc, argv);
    // qExec returns the number of failures, which is 0 for a skipped run, so 77 lets the caller
    // tell a skip from a pass.
    return test.skipped ? 77 : result;
}

#include "tst_TVSecrets.moc"
