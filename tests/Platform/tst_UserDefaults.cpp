/*
 * Tests the settings store on a real file: values and their types survive reopening, the file and
 * its folders stay private to the user, unchanged values cause no write, and keys are kept whole.
 * A new temporary folder is made before each test and each data row, so nothing carries over
 * between them. Several tests open a second UserDefaults on the same path to see what a later
 * start of the app would see.
 */
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace halvorane;

class TestUserDefaults : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> folder;

    QString path() const { return folder->filePath("Halvorane.conf"); }
    // The permission bits of a file or folder.
    static int modeOf(const QString &path) {
        struct stat status {};
        // The mask keeps the permission, set-id and sticky bits and drops the file type. A failed
        // stat gives -1, which equals no mode, so a missing file fails the comparison.
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
    }

private slots:
    // Replacing the pointer also deletes the previous test's folder with its files.
    void init() { folder = std::make_unique<QTemporaryDir>(); }

    void valuesSurviveReopening() {
        {
            // The inner scope destroys this object before the file is opened again.
            UserDefaults defaults(path());
            // The quotes, the newline and the control byte would break a line-based settings file
            // if they were stored unescaped.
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
        // The first object is still alive here, so the value can't have waited for its destructor.
        UserDefaults other(path());
        QCOMPARE(other.string("volumeRecord.uuid:1"), "works");
    }

    // The settings name the TVs and their addresses: this user's only, from the first write on.
    void theFileIsTheUsersOnly() {
        // Neither folder level exists yet; both have to be created with mode 0700, not just the
        // last one.
        const QString file = folder->filePath("config/Halvorane/Halvorane.conf");
        UserDefaults defaults(file);
        QVERIFY(!QFile::exists(file)); // reading makes nothing
        QVERIFY(defaults.setValue("selectedTV", QString("living room")));
        QCOMPARE(modeOf(folder->filePath("config")), 0700);
        QCOMPARE(modeOf(folder->filePath("config/Halvorane")), 0700);
        QCOMPARE(modeOf(file), 0600);
        QVERIFY(defaults.setValue("selectedTV", QString("bedroom"))); // each write replaces the file
        defaults.remove("selectedTV");
        // Since a write makes a new file, the mode has to be right on each replacement; removing a
        // key is such a write too.
        QCOMPARE(modeOf(file), 0600);
    }
    void aFileWrittenBeforeIsTightened() {
        const QString sub = folder->filePath("Halvorane");
        QVERIFY(QDir().mkdir(sub));
        const QString file = sub + "/Halvorane.conf";
        UserDefaults(file).setString("remoteKeys.label", "Living Room");
        // Loosens the modes as an earlier, less strict writer might have left them.
        QVERIFY(::chmod(QFile::encodeName(sub).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        UserDefaults reopened(file);
        // Opening alone has to tighten both: no value has been read or written through this object
        // yet.
        QCOMPARE(modeOf(sub), 0700);
        QCOMPARE(modeOf(file), 0600);
        QCOMPARE(reopened.string("remoteKeys.label"), "Living Room");
    }
    // Writing the value the file holds leaves the file alone (each write replaces it with a new one).
    void anUnchangedValueIsNotWrittenAgain() {
        // The inode number tells a replaced file from an untouched one, where the content would
        // look the same. 0 stands for a missing file.
        const auto inode = [this] {
            struct stat status {};
            return ::stat(QFile::encodeName(path()).constData(), &status) == 0 ? status.st_ino : ino_t(0);
        };
        UserDefaults defaults(path());
        QVERIFY(defaults.setValue("volumeRecord.uuid:1", QString("works")));
        const ino_t written = inode();
        QVERIFY(written != 0);
        QVERIFY(defaults.setValue("volumeRecord.uuid:1", QString("works")));
        QCOMPARE(inode(), written);
        UserDefaults reopened(path());
        // A new object has written nothing itself, so it must compare with the value it finds in
        // the file.
        QVERIFY(reopened.setValue("volumeRecord.uuid:1", QString("works")));
        QCOMPARE(inode(), written);
        QVERIFY(reopened.setValue("volumeRecord.uuid:1", QString("ignored")));
        // The counter-check: a different value does change the inode, so the equal inodes above
        // mean that no write took place.
        QVERIFY(inode() != written);
        QCOMPARE(UserDefaults(path()).string("volumeRecord.uuid:1"), "ignored");
    }

    void typesAreKeptApart() {
        UserDefaults defaults(path());
        defaults.setString("text", "abc");
        defaults.setData("bytes", "abc");
        // A value asked for as another type is absent; it is not converted.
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
        // The %2F is part of the key's text and must not come back as a slash.
        QTest::newRow("percent") << "volumeRecord.100%2Fsure";
        QTest::newRow("leading slash") << "/volumeRecord";
    }
    void separatorsStayInsideTheKey() {
        QFETCH(QString, key);
        UserDefaults defaults(path());
        defaults.setString(key, "value");
        // A neighbour whose name is the part before the separator in the first two rows: treating
        // the key as a group would mix the two up.
        defaults.setString("volumeRecord.uuid:a", "other");
        QCOMPARE(defaults.string(key), "value");
        QCOMPARE(defaults.string("volumeRecord.uuid:a"), "other");
        // Plain QSettings splits keys at separators, so a separator stored unescaped would show up
        // here as a group.
        QSettings raw(path(), QSettings::IniFormat);
        QVERIFY(raw.childGroups().isEmpty());
        defaults.remove(key);
        QVERIFY(!defaults.contains(key));
        QCOMPARE(defaults.string("volumeRecord.uuid:a"), "other");
    }

    void handWrittenBooleans() {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // QSettings keeps keys without a group under [General].
        file.write("[General]\nshowsVolumeIndicator=false\nturnsOffTVOnAnyInput=yes\n");
        file.close();
        UserDefaults defaults(path());
        QCOMPARE(defaults.boolean("showsVolumeIndicator"), false);
        // Only the stored spelling counts: "yes" is not read as true.
        QVERIFY(!defaults.boolean("turnsOffTVOnAnyInput"));
    }
};

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_UserDefaults.moc"
