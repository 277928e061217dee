/*
 * Checks the XDG autostart entry behind the login item: how a command line becomes an Exec value,
 * and how the entry file decides the status. The quoting test is a plain table. The others point
 * an XdgAutostart at a path inside a temporary folder of their own and compare status() with what
 * is on disk, so the user's real autostart folder stays out of it.
 */
#include "Platform/Error.h"
#include "Platform/LoginItems.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;

class TestLoginItems : public QObject {
    Q_OBJECT
private slots:
    // Quoting works on two levels: a backslash goes before the special character, then the entry
    // file's own string escaping doubles that backslash. A dollar sign therefore ends up behind
    // two backslashes.
    void execValueQuotesByTheDesktopEntryRules_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain path") << QStringList{"/opt/Halvorane.app/bin/halvorane"}
                                    << "/opt/Halvorane.app/bin/halvorane";
        QTest::newRow("space") << QStringList{"/home/a b/Halvorane.app/bin/halvorane"}
                               << "\"/home/a b/Halvorane.app/bin/halvorane\"";
        QTest::newRow("double quote") << QStringList{"/x/say\"hi"} << "\"/x/say\\\\\"hi\"";
        QTest::newRow("dollar") << QStringList{"/x/$HOME"} << "\"/x/\\\\$HOME\"";
        QTest::newRow("backtick") << QStringList{"/x/`id`"} << "\"/x/\\\\`id\\\\`\"";
        // One backslash becomes two by quoting and four by the string escaping.
        QTest::newRow("backslash") << QStringList{"/x/a\\b"} << "\"/x/a\\\\\\\\b\"";
        // A percent sign starts a field code in Exec, so it is doubled with or without quotes and
        // doesn't call for quotes itself.
        QTest::newRow("percent unquoted") << QStringList{"/x/100%"} << "/x/100%%";
        QTest::newRow("percent quoted") << QStringList{"/x/50% off"} << "\"/x/50%% off\"";
        QTest::newRow("semicolon and tilde") << QStringList{"/x/~a;b"} << "\"/x/~a;b\"";
        QTest::newRow("two arguments") << QStringList{"/x/run", "--flag"} << "/x/run --flag";
        // Without the quotes an empty argument would vanish from the command line.
        QTest::newRow("empty argument") << QStringList{"/x/run", ""} << "/x/run \"\"";
    }
    void execValueQuotesByTheDesktopEntryRules() {
        QFETCH(QStringList, command);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostart::execValue(command), exec);
    }

    void registerWritesTheEntryAndUnregisterRemovesIt() {
        QTemporaryDir config;
        // The autostart folder doesn't exist yet, so registerApp() has to create it.
        const QString path = config.filePath("autostart/app.halvorane.Halvorane.desktop");
        XdgAutostart item(path, "Halvorane", {"/home/a b/Halvorane.app/bin/halvorane"});
        QCOMPARE(item.status(), LoginItemStatus::notRegistered);

        item.registerApp();
        QCOMPARE(item.status(), LoginItemStatus::enabled);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        // The newlines on both sides make this match a whole line, not part of another one.
        QVERIFY(text.contains("\nType=Application\n"));
        QVERIFY(text.contains("\nName=Halvorane\n"));
        QVERIFY(text.contains("\nExec=\"/home/a b/Halvorane.app/bin/halvorane\"\n"));
        file.close();

        item.unregisterApp();
        QCOMPARE(item.status(), LoginItemStatus::notRegistered);
        QVERIFY(!QFile::exists(path));
        item.unregisterApp(); // nothing to remove is no failure
    }

    void anEntrySwitchedOffByTheDesktopDoesNotCount() {
        QTemporaryDir config;
        const QString path = config.filePath("app.desktop");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nExec=/x\nHidden=true\n");
        file.close();
        // The file exists and is readable, so status() has to look at its content: Hidden=true
        // counts like no entry.
        QCOMPARE(XdgAutostart(path, "Halvorane", {"/x"}).status(), LoginItemStatus::notRegistered);
    }

    void anUnwritableFolderFailsWithItsMessage() {
        QTemporaryDir config;
        QFile blocker(config.filePath("autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        // A regular file in the folder's place stops even root, which permission bits would not.
        XdgAutostart item(config.filePath("autostart/app.desktop"), "Halvorane", {"/x"});
        try {
            item.registerApp();
            QFAIL("registering into a file should fail");
        } catch (const TypedError<LoginItemError> &error) {
            QCOMPARE(error.kind(), LoginItemError::cannotWrite);
            QCOMPARE(error.message(), QString("The login item couldn't be saved."));
        }
        QCOMPARE(item.status(), LoginItemStatus::notRegistered);
    }
};

QTEST_GUILESS_MAIN(TestLoginItems)
#include "tst_LoginItems.moc"
