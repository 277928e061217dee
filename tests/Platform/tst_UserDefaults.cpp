#include "Platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;

class TestUserDefaults : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> folder;

    QString path() const { return folder->filePath("Halvorane.conf"); }

private slots:
    void init() { folder = std::make_unique<QTemporaryDir>(); }

    void valuesSurviveReopening() {
        {
            UserDefaults defaults(path());
            defaults.setData("selectedTV", QByteArray("{\"udn\":\"uuid:1\"}\n\x01"));
            defaults.setString("remoteKeys.label", "Living Room");
            defaults.setBoolean("usesVolumeKeys", true);
        }
        UserDefaults reopened(path());
        QCOMPARE(reopened.data("selectedTV"), QByteArray("{\"udn\":\"uuid:1\"}\n\x01"));
        QCOMPARE(reopened.string("remoteKeys.label"), "Living Room");
        QCOMPARE(reopened.boolean("usesVolumeKeys"), true);
    }

    void eachWriteReachesTheFile() {
        UserDefaults defaults(path());
        defaults.setString("volumeRecord.uuid:1", "works");
        UserDefaults other(path());
        QCOMPARE(other.string("volumeRecord.uuid:1"), "works");
    }

    void typesAreKeptApart() {
        UserDefaults defaults(path());
        defaults.setString("text", "abc");
        defaults.setData("bytes", "abc");
        QVERIFY(!defaults.data("text"));
        QVERIFY(!defaults.string("bytes"));
        QVERIFY(!defaults.boolean("text"));
        QVERIFY(!defaults.string("missing"));
        QVERIFY(!defaults.contains("missing"));
    }

    // Keys built from a udn may hold "/" or "\": they are one key, not groups.
    void separatorsStayInsideTheKey_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("slash") << "volumeRecord.uuid:a/b";
        QTest::newRow("backslash") << "androidRemote.uuid:a\\b";
        QTest::newRow("percent") << "volumeRecord.100%2Fsure";
        QTest::newRow("leading slash") << "/volumeRecord";
    }
    void separatorsStayInsideTheKey() {
        QFETCH(QString, key);
        UserDefaults defaults(path());
        defaults.setString(key, "value");
        defaults.setString("volumeRecord.uuid:a", "other");
        QCOMPARE(defaults.string(key), "value");
        QCOMPARE(defaults.string("volumeRecord.uuid:a"), "other");
        QSettings raw(path(), QSettings::IniFormat);
        QVERIFY(raw.childGroups().isEmpty());
        defaults.remove(key);
        QVERIFY(!defaults.contains(key));
        QCOMPARE(defaults.string("volumeRecord.uuid:a"), "other");
    }

    void handWrittenBooleans() {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nshowsVolumeIndicator=false\nturnsOffTVOnAnyInput=yes\n");
        file.close();
        UserDefaults defaults(path());
        QCOMPARE(defaults.boolean("showsVolumeIndicator"), false);
        QVERIFY(!defaults.boolean("turnsOffTVOnAnyInput"));
    }
};

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_UserDefaults.moc"
