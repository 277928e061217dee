/*
 * Covers the keyboard shortcuts of the remote: the fixed command table, the lookup from a key
 * press to a command, reassignment in RemoteKeyMap, and RemoteKeyStore, which saves the map in
 * UserDefaults. A map holds only the differences from the default keys, so a command put back on
 * its default leaves no trace in the map or in the stored JSON. Stored data that cannot be read in
 * full gives the default map. Each test starts with an empty defaults file in a shared temporary
 * directory.
 */
#include "Platform/UserDefaults.h"
#include "TVKit/RemoteKeys.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using Press = RemoteKeyPress;

Q_DECLARE_METATYPE(std::optional<RemoteCommand>)

namespace {
// The same key with and without Shift. By default the first is Home and the second is free, which
// makes the pair handy for moving a command.
const Press hKey{4, false, "h"};
const Press shiftH{4, true, "h"};

// Returns the message of a refusal, or an empty string when the assignment went through. In that
// case the caller's map has changed.
QString failureOf(RemoteKeyMap &map, const Press &press, RemoteCommand command) {
    try {
        map.assign(press, "label", command);
    } catch (const TypedError<RemoteKeyError> &error) {
        return error.message();
    }
    return {};
}
} // namespace

class TestRemoteKeys : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    std::unique_ptr<UserDefaults> stored;
    UserDefaults &defaults() { return *stored; }

private slots:
    void init() {
        // The directory lives as long as the test object, so the file would otherwise carry
        // settings from one test into the next.
        QFile::remove(dir.filePath("defaults.conf"));
        stored = std::make_unique<UserDefaults>(dir.filePath("defaults.conf"));
    }

    void commandTable() {
        QCOMPARE(RemoteCommandInfo::allCases().size(), 22);
        QCOMPARE(RemoteCommandInfo::title(RemoteCommand::fastForward), "Fast forward");
        // The label is the minus sign U+2212, not the ASCII hyphen that the key itself types.
        QCOMPARE(RemoteCommandInfo::defaultLabel(RemoteCommand::channelDown), QString(QChar(0x2212)));
        QCOMPARE(RemoteCommandInfo::defaultLabel(RemoteCommand::play), "Shift+Space");
        QCOMPARE(RemoteCommandInfo::remoteKey(RemoteCommand::youTube), TVRemoteKey::app(TVApp::youTube));
        QCOMPARE(RemoteCommandInfo::remoteKey(RemoteCommand::channelDown),
                 TVRemoteKey(TVRemoteKey::Plain::channelDown));
        QCOMPARE(RemoteCommandInfo::fromRawValue("primeVideo"), std::optional(RemoteCommand::primeVideo));
        // An unknown name gives nullopt. The same name appears below as the unknown command in a
        // stored map.
        QCOMPARE(RemoteCommandInfo::fromRawValue("back"), std::nullopt);
    }

    void defaultKeys_data() {
        QTest::addColumn<Press>("press");
        QTest::addColumn<std::optional<RemoteCommand>>("expected");
        QTest::newRow("Space") << Press{49, false, " "} << std::optional(RemoteCommand::pause);
        QTest::newRow("Shift-Space") << Press{49, true, " "} << std::optional(RemoteCommand::play);
        // Shift matters per key: Shift-Up has no command, while Shift-Left has one of its own.
        QTest::newRow("Shift-Up") << Press{126, true, ""} << std::optional<RemoteCommand>();
        QTest::newRow("keypad Enter") << Press{76, false, "\r"} << std::optional(RemoteCommand::ok);
        QTest::newRow("Shift-Left") << Press{123, true, ""} << std::optional(RemoteCommand::rewind);
        QTest::newRow("Shift-=") << Press{24, true, "="} << std::optional(RemoteCommand::channelUp);
        QTest::newRow("-") << Press{27, false, "-"} << std::optional(RemoteCommand::channelDown);
        QTest::newRow("h") << hKey << std::optional(RemoteCommand::home);
        QTest::newRow("Shift-H") << shiftH << std::optional<RemoteCommand>();
        // A keyboard may type the dotless i, U+0131, instead of a plain i, and the press still
        // finds Info.
        QTest::newRow("dotless i") << Press{34, false, QString(QChar(0x0131))} << std::optional(RemoteCommand::info);
        QTest::newRow("x") << Press{7, false, "x"} << std::optional<RemoteCommand>();
        // The text must be a single character. Two of them match nothing, even though h alone is
        // Home.
        QTest::newRow("two letters") << Press{7, false, "hh"} << std::optional<RemoteCommand>();
    }
    void defaultKeys() {
        QFETCH(Press, press);
        QFETCH(std::optional<RemoteCommand>, expected);
        QCOMPARE(RemoteKeyMap().command(press), expected);
    }

    void movingACommandTakesItOffItsDefaultKey() {
        RemoteKeyMap map;
        map.assign(shiftH, "Shift+H", RemoteCommand::home);
        QCOMPARE(map.command(shiftH), std::optional(RemoteCommand::home));
        // A moved command leaves its default key, so H does not trigger Home a second time.
        QCOMPARE(map.command(hKey), std::nullopt);
        QCOMPARE(map.label(RemoteCommand::home), "Shift+H");
        map.assign(hKey, "H", RemoteCommand::red); // H is free now
        QCOMPARE(map.command(hKey), std::optional(RemoteCommand::red));
        // The order counts: Red has to leave H before Home can return to it, or the second
        // assignment would be refused as already used.
        map.assign(Press{15, false, "r"}, "R", RemoteCommand::red); // red back on its default
        map.assign(hKey, "H", RemoteCommand::home);                 // home back on its default
        // Equality with a fresh map shows that returning to a default removes the custom entry
        // instead of storing one that repeats it.
        QCOMPARE(map, RemoteKeyMap());
        QCOMPARE(map.label(RemoteCommand::home), "H");
    }

    void refusals() {
        RemoteKeyMap map;
        QCOMPARE(failureOf(map, hKey, RemoteCommand::red), "Already used for “Home”.");
        const QString reserved = "Tab, Esc and 0–9 can't be changed.";
        QCOMPARE(failureOf(map, Press{48, false, "\t"}, RemoteCommand::red), reserved);
        // Shift does not free a reserved key: Esc is refused here with Shift held.
        QCOMPARE(failureOf(map, Press{53, true, ""}, RemoteCommand::red), reserved);
        QCOMPARE(failureOf(map, Press{23, false, "5"}, RemoteCommand::red), reserved);
        // A plus typed without Shift counts as the same shortcut as Shift-=, so it is taken by
        // Channel up.
        QCOMPARE(failureOf(map, Press{24, false, "+"}, RemoteCommand::red), "Already used for “Channel up”.");
        map.assign(Press{7, false, "x"}, "X", RemoteCommand::red);
        // Keys given out by an earlier assignment are protected like the default ones.
        QCOMPARE(failureOf(map, Press{7, false, "x"}, RemoteCommand::blue), "Already used for “Red”.");
        // Only the X assignment is left, so the refused ones added nothing.
        QCOMPARE(map.custom.size(), 1);
    }

    void storePersistsTheChanges() {
        auto store = std::make_unique<RemoteKeyStore>(defaults());
        QSignalSpy changed(store.get(), &RemoteKeyStore::mapChanged);
        store->assign(shiftH, "Shift+H", RemoteCommand::home);
        QCOMPARE(changed.size(), 1);
        const QJsonDocument stored = QJsonDocument::fromJson(*defaults().data("remoteKeys"));
        // The map is stored as a flat array in which each command name is followed by its key.
        // QJsonObject sorts its keys, so the text can be compared exactly.
        QCOMPARE(stored.toJson(QJsonDocument::Compact),
                 QByteArray(R"(["home",{"isShifted":true,"keyCode":4,"label":"Shift+H"}])"));
        // Shift+H now belongs to Home, so Red is turned away.
        QVERIFY_THROWS_EXCEPTION(TypedError<RemoteKeyError>, store->assign(shiftH, "Shift+H", RemoteCommand::red));
        QCOMPARE(changed.size(), 2); // told even when refused

        // A second store on the same defaults sees what the first one wrote, without sharing the
        // map in memory.
        RemoteKeyStore reread(defaults());
        QCOMPARE(reread.map().command(shiftH), std::optional(RemoteCommand::home));

        store->assign(hKey, "H", RemoteCommand::home);
        // Home is back on its default, so the array is empty but still stored. Only reset removes
        // the entry itself.
        QCOMPARE(*defaults().data("remoteKeys"), QByteArray("[]"));
        store->reset();
        QVERIFY(!defaults().contains("remoteKeys"));
    }

    void unreadableStoredMaps_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("not JSON") << QByteArray("[\"home\",");
        QTest::newRow("odd count") << QByteArray(R"(["home"])");
        // The first pair is valid and only the second is unknown. The whole map is dropped, not
        // just the bad pair.
        QTest::newRow("unknown command") << QByteArray(
            R"(["home",{"isShifted":true,"keyCode":4,"label":"x"},"back",{"isShifted":false,"keyCode":5,"label":"y"}])");
        QTest::newRow("missing label") << QByteArray(R"(["home",{"isShifted":true,"keyCode":4}])");
        QTest::newRow("wrong type") << QByteArray(R"(["home",{"isShifted":"yes","keyCode":4,"label":"x"}])");
        // 70000 is beyond 65535, the largest 16-bit value, so the number must be refused and not
        // cut down to fit.
        QTest::newRow("key code too big") << QByteArray(R"(["home",{"isShifted":true,"keyCode":70000,"label":"x"}])");
        QTest::newRow("object") << QByteArray(R"({"home":1})");
    }
    void unreadableStoredMaps() {
        QFETCH(QByteArray, data);
        // Written before the store is created, since the store takes its map from the defaults at
        // construction.
        defaults().setData("remoteKeys", data);
        RemoteKeyStore store(defaults());
        QCOMPARE(store.map(), RemoteKeyMap());
        // Had the good pair of the unknown command row been kept, Home would be on Shift+H and
        // plain H would find nothing.
        QCOMPARE(store.map().command(hKey), std::optional(RemoteCommand::home));
    }
};

QTEST_GUILESS_MAIN(TestRemoteKeys)
#include "tst_RemoteKeys.moc"
