/*
 * Checks how the four global shortcuts are loaded, shown, validated, registered, stored and
 * pressed, with a recording registrar in place of the desktop and a settings file in a temporary
 * folder. Each test builds its own Fixture, puts stored entries or registrar answers into it, then
 * creates the GlobalHotKeys object, since what is set beforehand is what that object finds at its
 * start. Results are read from four sides: the object's getters, the registrar's registrations,
 * the stored entries and the captured "keys" log. The log capture is shared by the tests and
 * emptied before each one.
 */
#include "AppShell/GlobalHotKeys.h"
#include "Platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/RecordingHotKeyRegistrar.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;
using Action = GlobalHotKeys::Action;

// Test data columns look their type up in Qt's meta-type system, so the optional needs this
// declaration before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(std::optional<HotKey>)

namespace {

// Modifier bits as they are stored and registered. Combined they give the numbers seen further
// down: option | command is 0x900, 2304 in the stored JSON, and control | option is 0x1800, 6144.
constexpr quint32 control = 0x1000, option = 0x800, shift = 0x200, command = 0x100;
const QList<quint32> allIDs{1, 2, 3, 4};

// The member order matters. The settings path comes from the folder, so the folder is built first;
// the hotKeys object is declared after the settings and the registrar it is built with, so it is
// destroyed before them.
struct Fixture {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    RecordingHotKeyRegistrar registrar;
    std::unique_ptr<GlobalHotKeys> hotKeys;
    // Actions in the order in which onAction reported them; an empty list means that no press
    // reached an action.
    QList<Action> pressed;

    // May be called again in one test: a new object over the same settings and registrar then acts
    // like the next launch of the program. The previous object is destroyed by that, so a
    // reference returned earlier must not be used afterwards.
    GlobalHotKeys &make() {
        hotKeys = std::make_unique<GlobalHotKeys>(defaults, registrar);
        // The callback keeps a pointer to this fixture, so the fixture has to stay where it is
        // while the object lives.
        hotKeys->onAction = [this](Action action) { pressed.append(action); };
        return *hotKeys;
    }
    // Replaces the object as make() does, then installs the handler. Registrar answers that are to
    // affect the first registration have to be set before this call.
    GlobalHotKeys &installed() {
        make().installHandler();
        return *hotKeys;
    }
};

// Turns the exception of a refused shortcut into a value that QCOMPARE can compare. An empty
// result means that the change went through, so the call has then altered the settings and
// registrations; an exception of another type passes on and fails the test.
std::optional<HotKeyError> refusal(GlobalHotKeys &hotKeys, std::optional<HotKey> hotKey, Action action) {
    try {
        hotKeys.setHotKey(std::move(hotKey), action);
    } catch (const HotKeyFailure &failure) {
        return failure.kind();
    }
    return std::nullopt;
}

} // namespace

class TestGlobalHotKeys : public QObject {
    Q_OBJECT
    LogCapture m_log;

private slots:
    // QtTest runs this before each test function and before each data row, so a row never sees log
    // lines of the row before it, though the capture lives as long as the test class.
    void init() { m_log.clear(); }

    // With an empty settings file the texts come from the built-in defaults, in the order of
    // allActions(), which is also the order of the registration IDs 1 to 4.
    void withoutEntriesEveryActionHasItsDefault() {
        Fixture f;
        GlobalHotKeys &hotKeys = f.make();
        QStringList shown;
        for (Action action : GlobalHotKeys::allActions())
            shown.append(hotKeys.displayString(action).value_or("none"));
        QCOMPARE(shown, (QStringList{"Alt+Super+M", "Alt+Super+X", "Alt+Super+Tab", "Alt+Super+K"}));
        // The label is kept as the symbol while the text above says "Tab": for this key the text
        // follows from key code 48, not from the label.
        QCOMPARE(hotKeys.hotKeys().value(Action::nextInput), (HotKey{48, 0x900, "⇥"}));
        // All four actions count as available until setAvailable says otherwise.
        QCOMPARE(hotKeys.available().size(), 4);
    }

    // An empty "loaded" means turned off, which differs from falling back to the default.
    // "problem" is the end of the expected log line, and empty where nothing may be logged.
    void storedEntries_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<std::optional<HotKey>>("loaded");
        QTest::addColumn<QString>("problem");
        // The default of switchToMac, the action whose entry is written below. Each unreadable
        // entry has to end here, not with the shortcut turned off.
        const std::optional<HotKey> fallback = HotKey{46, 0x900, "M"};
        QTest::newRow("null: turned off") << QVariant(QByteArray("null")) << std::optional<HotKey>() << "";
        QTest::newRow("a shortcut") << QVariant(QByteArray(R"({"keyCode":17,"modifiers":6144,"key":"T"})"))
                                    << std::optional(HotKey{17, 0x1800, "T"}) << "";
        // Members are found by name, so their order doesn't matter and an unknown one is ignored.
        QTest::newRow("members in another order, one more")
            << QVariant(QByteArray(R"({"key":"T","extra":1,"modifiers":6144,"keyCode":17})"))
            << std::optional(HotKey{17, 0x1800, "T"}) << "";
        // The stored value has to be bytes. A string or a number is refused for its type, before
        // its content is looked at as JSON.
        QTest::newRow("text, not data") << QVariant(QString("⌥⌘M")) << fallback << "the value is no data";
        QTest::newRow("a number") << QVariant(7) << fallback << "the value is no data";
        QTest::newRow("not JSON") << QVariant(QByteArray("{keyCode")) << fallback << "the data is not one JSON value";
        // Put between brackets this would read [1],[2], so it also catches a parser that wraps the
        // data in an array to accept single values.
        QTest::newRow("two values") << QVariant(QByteArray("1],[2")) << fallback << "the data is not one JSON value";
        QTest::newRow("an array") << QVariant(QByteArray("[46]")) << fallback << "expected an object or null";
        QTest::newRow("key code as text") << QVariant(QByteArray(R"({"keyCode":"46","modifiers":2304,"key":"M"})"))
                                          << fallback << "\"keyCode\" is no 32-bit unsigned number";
        QTest::newRow("negative modifiers") << QVariant(QByteArray(R"({"keyCode":46,"modifiers":-1,"key":"M"})"))
                                            << fallback << "\"modifiers\" is no 32-bit unsigned number";
        // 4294967296 is 2 to the power of 32, one more than a quint32 can hold; cut down to 32
        // bits it would become key code 0 instead of an error.
        QTest::newRow("key code beyond 32 bits")
            << QVariant(QByteArray(R"({"keyCode":4294967296,"modifiers":2304,"key":"M"})")) << fallback
            << "\"keyCode\" is no 32-bit unsigned number";
        // A fraction must not be rounded to a neighbouring key code: 4.5 is neither 4 nor 5.
        QTest::newRow("a fraction") << QVariant(QByteArray(R"({"keyCode":4.5,"modifiers":2304,"key":"M"})")) << fallback
                                    << "\"keyCode\" is no 32-bit unsigned number";
        QTest::newRow("no label") << QVariant(QByteArray(R"({"keyCode":46,"modifiers":2304})")) << fallback
                                  << "\"key\" is no string";
    }
    void storedEntries() {
        QFETCH(QVariant, stored);
        QFETCH(std::optional<HotKey>, loaded);
        QFETCH(QString, problem);
        Fixture f;
        // Written before the object exists, as an entry left by an earlier run would be.
        f.defaults.setValue("hotKey.switchToMac", stored);
        GlobalHotKeys &hotKeys = f.make();
        QCOMPARE(hotKeys.storedHotKey(Action::switchToMac), loaded);
        // A shortcut that is turned off is missing from hotKeys() altogether; it isn't kept there
        // as an empty value.
        QCOMPARE(hotKeys.hotKeys().contains(Action::switchToMac), loaded.has_value());
        const QStringList errors = m_log.messages("keys").filter("unreadable");
        // value(0) gives an empty string when no line matched, so the readable rows also prove
        // that no error was logged.
        QCOMPARE(errors.value(0), problem.isEmpty() ? QString() : "Hot key setting unreadable: switchToMac " + problem);
    }

    void aTurnedOffShortcutStaysOffAndDeletingTheEntryBringsTheDefaultBack() {
        Fixture f;
        // Turning off writes the word null instead of removing the entry, because a missing entry
        // stands for the default. Each make() below reads the settings afresh, so the state has to
        // survive in the file and not just in memory.
        f.make().setHotKey(std::nullopt, Action::turnOffTV);
        QCOMPARE(f.defaults.data("hotKey.turnOffTV"), std::optional(QByteArray("null")));
        QVERIFY(!f.make().hotKeys().contains(Action::turnOffTV));
        f.defaults.remove("hotKey.turnOffTV");
        QCOMPARE(f.make().displayString(Action::turnOffTV), std::optional<QString>("Alt+Super+X"));
    }

    // The text of every modifier combination in its fixed order, and of the named keys by their code
    // (also under a label an earlier version kept).
    void shortcutTexts_data() {
        // Values streamed into a row must have exactly the type of their column, hence 40u and
        // quint32(0): a plain 40 would be an int and QtTest would stop at it.
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("all four") << 40u << (control | option | shift | command) << "K"
                                  << "Ctrl+Alt+Shift+Super+K";
        QTest::newRow("command and control") << 40u << (command | control) << "K"
                                             << "Ctrl+Super+K";
        QTest::newRow("option and shift") << 40u << (shift | option) << "K"
                                          << "Alt+Shift+K";
        QTest::newRow("shift and command") << 40u << (command | shift) << "K"
                                           << "Shift+Super+K";
        // 0x10000 lies outside the four modifier bits, so the text has to be the same as without
        // it.
        QTest::newRow("other bits are not shown") << 40u << (option | 0x10000u) << "K"
                                                  << "Alt+K";
        QTest::newRow("none") << 40u << quint32(0) << "K"
                              << "K";
        QTest::newRow("comma") << 43u << control << ","
                               << "Ctrl+,";
        // A key code without a name of its own is shown by its label, unchanged.
        QTest::newRow("a dead key") << 33u << (option | command) << "Key 33"
                                    << "Alt+Super+Key 33";
        QTest::newRow("F1") << 122u << (option | command) << "F1"
                            << "Alt+Super+F1";
        QTest::newRow("F20") << 90u << (option | command) << "F20"
                             << "Alt+Super+F20";
        // For these codes the name follows from the code. Code 36, for instance, is shown as
        // Return both under the label "Return" and under "↩".
        const std::pair<quint32, const char *> named[] = {
            {49, "Space"},   {36, "Return"}, {76, "Enter"},    {48, "Tab"},        {51, "Backspace"},
            {117, "Delete"}, {123, "Left"},  {124, "Right"},   {126, "Up"},        {125, "Down"},
            {115, "Home"},   {119, "End"},   {116, "Page Up"}, {121, "Page Down"},
        };
        // Matches the list above entry by entry. The loop takes its length from that list and uses
        // one index for both, so a key added there needs its label at the same place here.
        const char *oldLabels[] = {"Space", "↩", "⌤", "⇥", "⌫", "⌦", "←", "→", "↑", "↓", "↖", "↘", "⇞", "⇟"};
        for (size_t i = 0; i < std::size(named); ++i) {
            const auto &[code, name] = named[i];
            QTest::newRow(name) << code << (control | shift) << QString(name) << "Ctrl+Shift+" + QString(name);
            QTest::newRow(qPrintable(QString(name) + " under its old label"))
                << code << (option | command) << QString::fromUtf8(oldLabels[i]) << "Alt+Super+" + QString(name);
        }
    }
    void shortcutTexts() {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QCOMPARE(GlobalHotKeys::keyDisplayString(HotKey{keyCode, modifiers, label}), text);
    }

    // The last two items are joined by "and" without a comma before it, and commas stand between
    // the earlier ones; a single item stays as it is and an empty list gives an empty text.
    void joinedAsList_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("one") << QStringList{"Alt+Super+M"} << "Alt+Super+M";
        QTest::newRow("two: no comma") << QStringList{"Alt+Super+M", "Alt+Super+X"} << "Alt+Super+M and Alt+Super+X";
        QTest::newRow("three") << QStringList{"Alt+Super+M", "Alt+Super+X", "Alt+Super+K"}
                               << "Alt+Super+M, Alt+Super+X and Alt+Super+K";
    }
    void joinedAsList() {
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        // The namespace has to be written out, because inside this class the plain name means the
        // test function itself, which takes no arguments.
        QCOMPARE(halvorane::joinedAsList(items), text);
    }

    // The four rules, tested in their order: the first that fails decides.
    void validation_data() {
        // An empty message means that the shortcut passes. systemReads tells how far the check
        // came: 0 where it was decided without asking for the desktop's shortcuts, 1 where the
        // list was fetched. The action travels as an int and is cast back in validation().
        QTest::addColumn<int>("action");
        QTest::addColumn<HotKey>("hotKey");
        QTest::addColumn<QList<SystemHotKey>>("system");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("systemReads");
        const QList<SystemHotKey> none;
        const QList<SystemHotKey> ctrlAltLeft{{true, 123, control | option}};
        // The same combination as the default of switchToMac, for the rows where the desktop's
        // list and one of the program's own shortcuts overlap.
        const QList<SystemHotKey> optionCommandM{{true, 46, option | command}};
        // Two modifiers, but neither of them Super or Ctrl; the next row has Super, but just one
        // modifier. Both halves of the rule are needed.
        QTest::newRow("option and shift alone") << int(Action::remoteMode) << HotKey{40, option | shift, "K"} << none
                                                << "Use at least two modifier keys, including Super or Ctrl." << 0;
        QTest::newRow("command alone") << int(Action::remoteMode) << HotKey{40, command, "K"} << none
                                       << "Use at least two modifier keys, including Super or Ctrl." << 0;
        QTest::newRow("a held default with one modifier: the modifier rule first")
            << int(Action::remoteMode) << HotKey{46, command, "M"} << none
            << "Use at least two modifier keys, including Super or Ctrl." << 0;
        QTest::newRow("control and option")
            << int(Action::remoteMode) << HotKey{17, control | option, "T"} << none << "" << 1;
        QTest::newRow("shift and command")
            << int(Action::remoteMode) << HotKey{17, shift | command, "T"} << none << "" << 1;
        QTest::newRow("held by another action")
            << int(Action::remoteMode) << HotKey{46, option | command, "M"} << none
            << "Already used for “Turn on the TV and switch it to this computer”." << 0;
        // Key code 7 with option and command belongs to turnOffTV. The label "Q" differs from the
        // one stored there, so this shows that code and modifiers decide and the label is not
        // compared.
        QTest::newRow("held by another action under another label")
            << int(Action::nextInput) << HotKey{7, option | command, "Q"} << none
            << "Already used for “Turn off the TV”." << 0;
        // An action doesn't collide with itself. The desktop lists the combination too, yet it
        // passes without a read, because it is one of the defaults.
        QTest::newRow("its own shortcut again")
            << int(Action::switchToMac) << HotKey{46, option | command, "M"} << optionCommandM << "" << 0;
        QTest::newRow("held by another action and the desktop: the duplicate first")
            << int(Action::remoteMode) << HotKey{46, option | command, "M"} << optionCommandM
            << "Already used for “Turn on the TV and switch it to this computer”." << 0;
        QTest::newRow("taken by the desktop") << int(Action::remoteMode) << HotKey{123, control | option, "←"}
                                              << ctrlAltLeft << "Your desktop already uses this shortcut." << 1;
        // The extra bit makes the modifiers 0x11800 against 0x1800 in the desktop's list. They
        // still match, since bits beyond the four modifiers are left out of the comparison.
        QTest::newRow("taken by the desktop, other bits not compared")
            << int(Action::remoteMode) << HotKey{123, control | option | 0x10000u, "←"} << ctrlAltLeft
            << "Your desktop already uses this shortcut." << 1;
        // The first member of an entry tells whether the desktop has that shortcut switched on;
        // one that is off takes nothing.
        QTest::newRow("a desktop shortcut that is off")
            << int(Action::remoteMode) << HotKey{123, control | option, "←"}
            << QList<SystemHotKey>{{false, 123, control | option}} << "" << 1;
        QTest::newRow("another key of the desktop's")
            << int(Action::remoteMode) << HotKey{124, control | option, "→"} << ctrlAltLeft << "" << 1;
    }
    void validation() {
        QFETCH(int, action);
        QFETCH(HotKey, hotKey);
        QFETCH(QList<SystemHotKey>, system);
        QFETCH(QString, message);
        QFETCH(int, systemReads);
        Fixture f;
        f.registrar.systemHotKeys = {HotKeyRegistrar::noErr, system};
        // The defaults are registered here, so the duplicate rows have something to collide with.
        // The rows expecting 0 reads also show that installing doesn't fetch the desktop's list.
        GlobalHotKeys &hotKeys = f.installed();
        QString thrown;
        try {
            // Throws on a refusal and returns nothing otherwise, so "thrown" stays empty for a
            // shortcut that passes.
            hotKeys.validateHotKey(hotKey, Action(action));
        } catch (const HotKeyFailure &failure) {
            thrown = failure.message();
        }
        QCOMPARE(thrown, message);
        QCOMPARE(f.registrar.systemReads, systemReads);
    }

    void aDefaultCombinationPassesEvenWhenTheDesktopListsIt() {
        Fixture f;
        f.registrar.systemHotKeys = {HotKeyRegistrar::noErr, QList<SystemHotKey>{{true, 46, option | command}}};
        GlobalHotKeys &hotKeys = f.installed();
        // Frees Alt+Super+M first. While switchToMac holds it, the duplicate rule would refuse it
        // for remoteMode and the desktop rule would not be reached.
        hotKeys.setHotKey(std::nullopt, Action::switchToMac);
        QCOMPARE(refusal(hotKeys, HotKey{46, option | command, "M"}, Action::remoteMode), std::nullopt);
        // Any action's default is exempt from the desktop rule, not just the action's own: this
        // one belongs to switchToMac and is given to remoteMode, still without a read.
        QCOMPARE(f.registrar.systemReads, 0);
        QCOMPARE(hotKeys.displayString(Action::remoteMode), std::optional<QString>("Alt+Super+M"));
    }

    void theDesktopsShortcutsAreLogged() {
        Fixture f;
        // The second entry is there for the count: the log has to name both entries read, though
        // just the first one matches a question below.
        f.registrar.systemHotKeys = {HotKeyRegistrar::noErr,
                                     QList<SystemHotKey>{{true, 123, control | option}, {true, 1, command | shift}}};
        GlobalHotKeys &hotKeys = f.installed();
        QVERIFY(hotKeys.isUsedByMacOS(HotKey{123, control | option, "←"}));
        QVERIFY(!hotKeys.isUsedByMacOS(HotKey{17, control | option, "T"}));
        QCOMPARE(
            m_log.messages("keys").filter("System hot keys"),
            (QStringList{"System hot keys: 2 read, Ctrl+Alt+Left taken", "System hot keys: 2 read, Ctrl+Alt+T free"}));
    }

    void anUnreadableListOfTheDesktopsShortcutsLetsEveryShortcutPass() {
        Fixture f;
        // Two ways to have no list: a failed status, and a status of success that comes without
        // one. Both let the shortcut pass and are logged with their status, so a desktop that
        // can't be asked doesn't block the setting.
        f.registrar.systemHotKeys = {HotKeyRegistrar::noDisplay, std::nullopt};
        GlobalHotKeys &hotKeys = f.installed();
        QCOMPARE(refusal(hotKeys, HotKey{123, control | option, "←"}, Action::remoteMode), std::nullopt);
        f.registrar.systemHotKeys = {HotKeyRegistrar::noErr, std::nullopt};
        QVERIFY(!hotKeys.isUsedByMacOS(HotKey{123, control | option, "←"}));
        QCOMPARE(m_log.messages("keys").filter("unreadable"),
                 (QStringList{"System hot keys unreadable: status=-1", "System hot keys unreadable: status=0"}));
    }

    void settingAShortcutRegistersStoresAndLogsIt() {
        Fixture f;
        GlobalHotKeys &hotKeys = f.installed();
        QSignalSpy changes(&hotKeys, &GlobalHotKeys::hotKeysChanged);
        hotKeys.setHotKey(HotKey{17, control | option, "T"}, Action::remoteMode);
        QCOMPARE(f.registrar.registration(4)->keyCode, quint32(17));
        QCOMPARE(f.registrar.registration(4)->modifiers, control | option);
        // The registration carries the program's signature and the number of the action, 4 for
        // remoteMode. A press is later matched by this pair, as presses() checks.
        QCOMPARE(f.registrar.registration(4)->id, (HotKeyID{fourCharCode("HLVR"), 4}));
        // A QJsonObject writes its members sorted by name, so "key" comes first; 6144 is control |
        // option.
        QCOMPARE(f.defaults.data("hotKey.remoteMode"),
                 std::optional(QByteArray(R"({"key":"T","keyCode":17,"modifiers":6144})")));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(m_log.messages("keys").last(), QString("Hot key changed: remoteMode → Ctrl+Alt+T"));
        // Has to stay last: make() destroys the object that hotKeys refers to. The new one reads
        // the shortcut back from the settings.
        QCOMPARE(f.make().hotKeys().value(Action::remoteMode), (HotKey{17, control | option, "T"}));
    }

    void turningAShortcutOffSkipsTheRulesAndUnregistersIt() {
        Fixture f;
        // The list names the very shortcut being turned off. The count of 0 reads further down
        // shows that turning off doesn't consult it.
        f.registrar.systemHotKeys = {HotKeyRegistrar::noErr, QList<SystemHotKey>{{true, 46, option | command}}};
        GlobalHotKeys &hotKeys = f.installed();
        hotKeys.setHotKey(std::nullopt, Action::switchToMac);
        QCOMPARE(f.registrar.registeredIDs(), (QList<quint32>{2, 3, 4}));
        QVERIFY(!hotKeys.displayString(Action::switchToMac));
        QCOMPARE(f.defaults.data("hotKey.switchToMac"), std::optional(QByteArray("null")));
        QCOMPARE(f.registrar.systemReads, 0);
        QCOMPARE(m_log.messages("keys").last(), QString("Hot key changed: switchToMac → off"));
    }

    void aShortcutAnotherProgramHoldsLeavesTheOldOneRegisteredAndStored() {
        Fixture f;
        // Two combinations the registrar will refuse. The first is the default of switchToMac and
        // fails during installing; the second is the one tried for remoteMode below.
        f.registrar.heldElsewhere = {{46, option | command}, {17, control | option}};
        GlobalHotKeys &hotKeys = f.installed();
        QCOMPARE(hotKeys.failed(), QList<Action>{Action::switchToMac});
        QCOMPARE(refusal(hotKeys, HotKey{17, control | option, "T"}, Action::remoteMode),
                 std::optional(HotKeyError::registrationFailed));
        // Key code 40 is the default of remoteMode. A refused change leaves the working
        // registration, the shown text and the settings as they were.
        QCOMPARE(f.registrar.registration(4)->keyCode, quint32(40));
        QCOMPARE(hotKeys.displayString(Action::remoteMode), std::optional<QString>("Alt+Super+K"));
        QVERIFY(!f.defaults.contains("hotKey.remoteMode"));
        // remoteMode is not added, because its old shortcut still works; the list names actions
        // that are left without a registration they should have.
        QCOMPARE(hotKeys.failed(), QList<Action>{Action::switchToMac});
        // last() is needed, since installing has already logged a failure for switchToMac.
        QCOMPARE(m_log.messages("keys").filter("registration failed").last(),
                 QString("Hot key registration failed: Ctrl+Alt+T remoteMode status=10"));
        // A shortcut set anew takes the action out of the failed list.
        hotKeys.setHotKey(HotKey{17, control | shift, "T"}, Action::switchToMac);
        QVERIFY(hotKeys.failed().isEmpty());
    }

    void installingRegistersEveryShortcutOnce() {
        Fixture f;
        f.defaults.setData("hotKey.nextInput", "null");
        GlobalHotKeys &hotKeys = f.installed();
        // A second call must neither install another handler nor register again; the log below
        // would otherwise hold further lines.
        hotKeys.installHandler();
        QCOMPARE(f.registrar.installs, 1);
        // ID 3 is missing because nextInput is stored as null. It is logged as off, at its place
        // in the order of the actions.
        QCOMPARE(f.registrar.registeredIDs(), (QList<quint32>{1, 2, 4}));
        QCOMPARE(
            m_log.messages("keys"),
            (QStringList{"Hot key registered: Alt+Super+M switchToMac", "Hot key registered: Alt+Super+X turnOffTV",
                         "Hot key off: nextInput", "Hot key registered: Alt+Super+K remoteMode"}));
    }

    void withoutAHandlerNothingRegistersButShortcutsCanStillBeChanged() {
        Fixture f;
        f.registrar.installStatus = HotKeyRegistrar::noDisplay;
        GlobalHotKeys &hotKeys = f.installed();
        QVERIFY(!hotKeys.hasHandler());
        QCOMPARE(m_log.messages("keys"), QStringList{"Hot key handler install failed: -1"});
        // Both calls would normally touch the registrar. Without a handler they just record the
        // state: nothing is registered, the new shortcut is still stored, and no action counts as
        // failed, as no registration was tried.
        hotKeys.setAvailable({Action::switchToMac});
        hotKeys.setHotKey(HotKey{17, control | option, "T"}, Action::remoteMode);
        QVERIFY(f.registrar.registeredIDs().isEmpty());
        QVERIFY(f.defaults.contains("hotKey.remoteMode"));
        QVERIFY(hotKeys.failed().isEmpty());
    }

    void availability() {
        Fixture f;
        GlobalHotKeys &hotKeys = f.make();
        hotKeys.setAvailable({Action::switchToMac, Action::turnOffTV});
        QVERIFY(f.registrar.registeredIDs().isEmpty()); // no handler yet: only recorded
        // Alt+Super+Tab, the default of nextInput. That action is unavailable at first, so the
        // refusal shows when it becomes available further down.
        f.registrar.heldElsewhere = {{48, option | command}};
        hotKeys.installHandler();
        QCOMPARE(f.registrar.registeredIDs(), (QList<quint32>{1, 2}));
        QVERIFY(hotKeys.failed().isEmpty()); // an unavailable shortcut waits, it has not failed
        // Takes turnOffTV away and adds nextInput and remoteMode, so ID 2 is unregistered, ID 4 is
        // registered and ID 3 is tried and refused.
        hotKeys.setAvailable({Action::switchToMac, Action::nextInput, Action::remoteMode});
        QCOMPARE(f.registrar.registeredIDs(), (QList<quint32>{1, 4}));
        QCOMPARE(hotKeys.failed(), QList<Action>{Action::nextInput});
        hotKeys.setAvailable({});
        QVERIFY(f.registrar.registeredIDs().isEmpty());
        QCOMPARE(m_log.messages("keys").filter("available"),
                 (QStringList{"Hot keys available: switchToMac, turnOffTV",
                              "Hot keys available: switchToMac, nextInput, remoteMode", "Hot keys available: none"}));
        // Setting the same set again is no change and must not add a log line.
        const int lines = m_log.messages("keys").size();
        hotKeys.setAvailable({});
        QCOMPARE(m_log.messages("keys").size(), lines);
    }

    void recording() {
        Fixture f;
        f.registrar.heldElsewhere = {{7, option | command}};
        GlobalHotKeys &hotKeys = f.installed();
        QCOMPARE(hotKeys.failed(), QList<Action>{Action::turnOffTV});
        QSignalSpy changes(&hotKeys, &GlobalHotKeys::recordingChanged);
        hotKeys.startRecording(Action::remoteMode);
        // Ignored while another recording runs: the first action stays the recorded one and no
        // second signal is sent.
        hotKeys.startRecording(Action::switchToMac);
        QCOMPARE(hotKeys.recording(), std::optional(Action::remoteMode));
        QCOMPARE(changes.count(), 1);
        // All registrations are taken away during a recording, so a combination pressed then can't
        // start the action that holds it.
        QVERIFY(f.registrar.registeredIDs().isEmpty());
        // Just recorded for now. It leaves out nextInput, which is why ID 3 is missing after the
        // recording ends.
        hotKeys.setAvailable({Action::switchToMac, Action::turnOffTV, Action::remoteMode});
        QVERIFY(f.registrar.registeredIDs().isEmpty());
        // A shortcut set while recording is registered at once, so a refusal shows at once.
        hotKeys.setHotKey(HotKey{17, control | option, "T"}, Action::remoteMode);
        QCOMPARE(f.registrar.registeredIDs(), QList<quint32>{4});
        // Frees the default of turnOffTV, which failed at the start. Ending the recording
        // registers the available shortcuts anew, so ID 2 now succeeds and leaves the failed list.
        f.registrar.heldElsewhere.clear();
        hotKeys.endRecording();
        QCOMPARE(f.registrar.registeredIDs(), (QList<quint32>{1, 2, 4}));
        QVERIFY(hotKeys.failed().isEmpty());
        QCOMPARE(m_log.messages("keys").filter("recording"),
                 (QStringList{"Hot key recording started: remoteMode", "Hot key recording ended"}));
        hotKeys.endRecording();
        // One signal for the start and one for the end; the second endRecording() had nothing to
        // end and sent none.
        QCOMPARE(changes.count(), 2);
    }

    void restoringTheDefaults() {
        Fixture f;
        f.defaults.setData("hotKey.switchToMac", R"({"keyCode":17,"modifiers":6144,"key":"T"})");
        f.defaults.setData("hotKey.nextInput", "null");
        GlobalHotKeys &hotKeys = f.installed();
        // Set after installing, so remoteMode is registered at first. It fails in the restore
        // although its shortcut was never changed, which shows that restoring registers unchanged
        // shortcuts anew too.
        f.registrar.heldElsewhere = {{40, option | command}};
        QCOMPARE(hotKeys.restoreDefaultHotKeys(), QList<Action>{Action::remoteMode});
        QCOMPARE(hotKeys.failed(), QList<Action>{Action::remoteMode});
        QCOMPARE(f.registrar.registeredIDs(), (QList<quint32>{1, 2, 3}));
        QCOMPARE(f.registrar.registration(1)->keyCode, quint32(46));
        for (Action action : GlobalHotKeys::allActions()) {
            // Restoring removes the entries instead of writing the defaults into them, also for
            // the action whose registration failed. That action keeps its default as its shortcut
            // and is merely reported as failed.
            QVERIFY(!f.defaults.contains(GlobalHotKeys::defaultsKey(action)));
            QCOMPARE(hotKeys.hotKeys().value(action), GlobalHotKeys::defaultHotKey(action));
        }
        QCOMPARE(m_log.messages("keys").last(), QString("Hot keys restored to defaults; failed=[remoteMode]"));
        // With nothing held elsewhere, a further restore is a new attempt that registers
        // remoteMode as well.
        f.registrar.heldElsewhere.clear();
        hotKeys.restoreDefaultHotKeys();
        QCOMPARE(m_log.messages("keys").last(), QString("Hot keys restored to defaults; failed=[]"));
    }

    void presses_data() {
        QTest::addColumn<quint32>("signature");
        QTest::addColumn<quint32>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<Action>>("actions");
        const quint32 ours = fourCharCode("HLVR");
        QTest::newRow("switch") << ours << quint32(1) << 0 << QList<Action>{Action::switchToMac};
        QTest::newRow("remote mode") << ours << quint32(4) << 0 << QList<Action>{Action::remoteMode};
        // IDs run from 1 to 4, so 0 and 5 test both edges. Under the program's own signature an
        // unknown ID still answers 0 but starts no action; another signature gets -9874.
        QTest::newRow("id 0") << ours << quint32(0) << 0 << QList<Action>{};
        QTest::newRow("id 5") << ours << quint32(5) << 0 << QList<Action>{};
        QTest::newRow("another signature") << fourCharCode("ABCD") << quint32(1) << -9874 << QList<Action>{};
    }
    void presses() {
        QFETCH(quint32, signature);
        QFETCH(quint32, id);
        QFETCH(int, status);
        QFETCH(QList<Action>, actions);
        Fixture f;
        f.installed();
        // Drops the lines from installing, so the count below covers the press alone: one line for
        // each action started, none for an ignored press.
        m_log.clear();
        QCOMPARE(f.registrar.press(HotKeyID{signature, id}), status);
        QCOMPARE(f.pressed, actions);
        QCOMPARE(m_log.messages("keys").size(), actions.size());
        // An event from which no ID could be read is answered like one with another signature.
        QCOMPARE(f.registrar.press(std::nullopt), -9874);
    }

    void aPressOfAShortcutTurnedOffMeanwhileShowsAQuestionMark() {
        Fixture f;
        GlobalHotKeys &hotKeys = f.installed();
        hotKeys.setHotKey(std::nullopt, Action::turnOffTV);
        // Calls the press directly, as if it had arrived after the shortcut was turned off. The
        // action is still known by its ID 2, but it has no text any more, so the log shows "?".
        hotKeys.hotKeyPressed(2);
        QCOMPARE(m_log.messages("keys").last(), QString("Hot key pressed: ? turnOffTV"));
        hotKeys.hotKeyPressed(1);
        QCOMPARE(m_log.messages("keys").last(), QString("Hot key pressed: Alt+Super+M switchToMac"));
    }
};

// Runs with a QCoreApplication, without a GUI or a display, which is enough because the registrar
// is a recording one.
QTEST_GUILESS_MAIN(TestGlobalHotKeys)
#include "tst_GlobalHotKeys.moc"
