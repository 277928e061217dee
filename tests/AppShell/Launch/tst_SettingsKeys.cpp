// The one list of the settings file's names: each name as the program has always stored it, none
// twice; a file written under those names read by their owners; and the switches the settings
// window shows read and changed through their owners, under the same names.

#include "AppShell/Launch/SettingsKeys.h"
#include "Platform/UserDefaults.h"
#include "support/FakeServices.h"
#include "support/LogCapture.h"
#include "support/RecordingHotKeyRegistrar.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using namespace halvorane;
using namespace halvorane::test;
using Form = SettingsKey::Form;

// Lets Form be a test data column. The macro has to stand at global scope, before the first use of
// the type in a column.
Q_DECLARE_METATYPE(SettingsKey::Form)

namespace {

// The expected names are written out again here instead of being taken from settingsKeys, so a
// rename there fails a test rather than changing both sides together.
struct StoredName {
    const char *name;
    // whole is a complete name; prefix is the beginning of a family of names, with the rest added
    // by the owner.
    Form form;
};

// The names in the settings files of every earlier version; none may change.
const QList<StoredName> storedNames{
    {"selectedTV", Form::whole},
    {"volumeRecord.", Form::prefix},
    {"androidRemote.", Form::prefix},
    {"remoteKeys", Form::whole},
    {"selectedBox", Form::whole},
    {"hotKey.", Form::prefix},
    {"usesVolumeKeys", Form::whole},
    {"showsVolumeIndicator", Form::whole},
    {"removedDesktopVolumeKeys", Form::whole},
    {"takesVolumeKeysForGood", Form::whole},
    {"turnsOffTVOnAnyInput", Form::whole},
    {"remoteModeKeepsScreenAwake", Form::whole},
    {"setupAwaitsVolumeKeyPermission", Form::whole},
    {"HelpWindowTV", Form::whole},
};

// A settings file as the program wrote it before its keys were listed in one place.
const QString earlierFile = QStringLiteral(HALVORANE_SOURCE_DIR "/tests/AppShell/Launch/tst_SettingsKeys.conf");

// A Boolean setting as its owner reads and changes it.
struct Switch {
    // Asks the owner, not the file, so a default that the owner supplies for an absent key shows
    // up here.
    std::function<bool()> get;
    std::function<void(bool)> set;
};

// The lambdas refer to the caller's AppServices, not to a copy, so a Switch may be used only while
// those services live.
Switch switchNamed(const QString &name, AppServices &services) {
    if (name == "usesVolumeKeys")
        return {[&] { return services.keyRouter().usesVolumeKeys(); },
                [&](bool on) { services.keyRouter().setUsesVolumeKeys(on); }};
    if (name == "showsVolumeIndicator")
        return {[&] { return services.keyRouter().showsVolumeIndicator(); },
                [&](bool on) { services.keyRouter().setShowsVolumeIndicator(on); }};
    if (name == "takesVolumeKeysForGood")
        return {[&] { return services.keyRouter().takesVolumeKeysForGood(); },
                [&](bool on) { services.keyRouter().setTakesVolumeKeysForGood(on); }};
    if (name == "turnsOffTVOnAnyInput")
        return {[&] { return services.power().turnsOffTVOnAnyInput(); },
                [&](bool on) { services.power().setTurnsOffTVOnAnyInput(on); }};
    // Reached by every name not matched above, not only remoteModeKeepsScreenAwake. A new switch
    // needs a branch of its own before this line, or its row would test this setting.
    return {[&] { return services.remoteMode().keepsScreenAwake(); },
            [&](bool on) { services.remoteMode().setKeepsScreenAwake(on); }};
}

} // namespace

class TestSettingsKeys : public QObject {
    Q_OBJECT

    LogCapture m_log;

private slots:
    // Together with the comparison by index below, equal sizes mean that neither list has a name
    // the other lacks.
    void listsEveryStoredName() { QCOMPARE(qsizetype(settingsKeys.size()), storedNames.size()); }

    // Rows pair the two lists by position, so moving an entry in settingsKeys fails as a rename
    // does. Each row is labelled with its name, which the failure message then shows.
    void namesAreTheStoredOnes_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Form>("form");
        for (int index = 0; index < storedNames.size(); ++index)
            QTest::newRow(storedNames[index].name)
                << index << QString::fromLatin1(storedNames[index].name) << storedNames[index].form;
    }
    void namesAreTheStoredOnes() {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(Form, form);
        // QVERIFY returns from the test when it fails, so a list that is too short is reported
        // here and never indexed past its end.
        QVERIFY(std::size_t(index) < settingsKeys.size());
        QCOMPARE(QString::fromLatin1(settingsKeys[index].name), name);
        QCOMPARE(settingsKeys[index].form, form);
    }

    // No two owners share a name, and no key falls under another owner's prefix.
    void noNameIsAnothersOrUnderAnothersPrefix() {
        for (const SettingsKey &key : settingsKeys)
            for (const SettingsKey &other : settingsKeys) {
                // Compares addresses, not names: two separate entries with the same name must
                // still reach the check below.
                if (&key == &other)
                    continue;
                const QString name = QString::fromLatin1(key.name);
                const QString otherName = QString::fromLatin1(other.name);
                QVERIFY2(name != otherName, qPrintable(name));
                // Only the other entry's prefix needs testing, because the loops visit each pair
                // in both orders. A whole key named "hotKey.x" would fail against "hotKey.", since
                // the owner of that prefix could store the same name.
                QVERIFY2(other.form != Form::prefix || !name.startsWith(otherName),
                         qPrintable(name + " under " + otherName));
            }
    }

    void theOwnersReadAFileWrittenUnderTheStoredNames() {
        QTemporaryDir folder;
        const QString path = folder.filePath("Halvorane.conf");
        // The owners write as well as read here, so they work on a copy and the file in the source
        // folder stays as it was.
        QVERIFY(QFile::copy(earlierFile, path));
        UserDefaults defaults(path);
        const QString udn = "uuid:5f9ec1b3-ed59-1900-4530-00a0debc54e9";

        TVStore tvStore(defaults, nullptr, nullptr);
        QVERIFY(tvStore.selected());
        QCOMPARE(tvStore.selected()->udn, udn);
        QCOMPARE(tvStore.selected()->friendlyName, QString("[TV] Living Room"));
        QCOMPARE(tvStore.volumeRecord(), std::optional(TVStore::VolumeRecord::ignored));
        // The remote's fingerprint is checked after the same TV is selected again, so it has to
        // come through a selection as well.
        tvStore.selectTV(*tvStore.selected());
        QCOMPARE(tvStore.selected()->androidRemote, std::optional<QString>("sha256:9a0b"));

        // This store and those below are made just for one reading, so what they return comes from
        // the file and not from an earlier change.
        QCOMPARE(RemoteKeyStore(defaults).map().custom.value(RemoteCommand::home),
                 (RemoteKeyMap::Stroke{4, true, "h"}));
        const std::optional<BoxStore::Box> box = BoxStore(defaults).selected();
        QVERIFY(box);
        QCOMPARE(box->name, QString("Shield"));
        QCOMPARE(box->fingerprint, QString("sha256:cd01"));
        RecordingHotKeyRegistrar registrar;
        QCOMPARE(GlobalHotKeys(defaults, registrar).hotKeys().value(GlobalHotKeys::Action::remoteMode),
                 (HotKey{17, 6144, "T"}));
        // Taking the flag returns the stored true and leaves false behind, so a second launch
        // would not resume.
        QVERIFY(SetupResume(defaults).takeAwaitsVolumeKeyPermission());
        QCOMPARE(defaults.boolean("setupAwaitsVolumeKeyPermission"), std::optional(false));
        HelpWindowController help("Halvorane", "Keyboard", {}, folder.path(), defaults);
        QCOMPARE(help.window()->geometry(), QRect(40, 60, 600, 480));
    }

    // The settings window's switches: read and changed through their owners, under the stored
    // names, each change logged by its owner; absent, each reads as its default.
    void switchesGoThroughTheirOwners_data() {
        // changeLine is the line for the change back to the default, so it says on where
        // absentReads is true and off, or false, where it is not.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("absentReads");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("changeLine");
        QTest::newRow("usesVolumeKeys") << "usesVolumeKeys" << true << "keys"
                                        << "Volume keys for TV: on";
        QTest::newRow("showsVolumeIndicator") << "showsVolumeIndicator" << true << "keys"
                                              << "Volume indicator: on";
        QTest::newRow("takesVolumeKeysForGood") << "takesVolumeKeysForGood" << false << "keys"
                                                << "Volume keys taken for good: off";
        QTest::newRow("turnsOffTVOnAnyInput") << "turnsOffTVOnAnyInput" << false << "ui"
                                              << "Turn off TV on any input: off";
        QTest::newRow("remoteModeKeepsScreenAwake") << "remoteModeKeepsScreenAwake" << false << "ui"
                                                    << "Remote mode keeps the screen awake: false";
    }
    // Goes through three states. For usesVolumeKeys: absent reads true, a stored false reads
    // false, and setting true through the owner stores true and logs "Volume keys for TV: on".
    void switchesGoThroughTheirOwners() {
        QFETCH(QString, name);
        QFETCH(bool, absentReads);
        QFETCH(QString, category);
        QFETCH(QString, changeLine);
        FakeServices f;
        const Switch setting = switchNamed(name, *f);
        QCOMPARE(setting.get(), absentReads);
        // Written past the owner, which already exists. The next line therefore holds only if the
        // owner looks the value up each time instead of keeping the one it started with.
        f.defaults.setBoolean(name, !absentReads);
        QCOMPARE(setting.get(), !absentReads);
        // The capture belongs to the class and outlives the rows, so it is emptied here; the line
        // found below must come from the set() that follows.
        m_log.clear();
        setting.set(absentReads);
        // Going back to the default still stores a value: a removed key would give an empty
        // optional and fail.
        QCOMPARE(f.defaults.boolean(name), std::optional(absentReads));
        QCOMPARE(setting.get(), absentReads);
        QVERIFY2(m_log.messages(category).contains(changeLine), qPrintable(m_log.messages(category).join('\n')));
    }
};

// The help window is a real widget, so this test needs a QApplication too.
QTEST_MAIN(TestSettingsKeys)
#include "tst_SettingsKeys.moc"
