// The shortcut recorder rows on an X server of the test's own: the shortcut a key-down stands for,
// every message a recording can end with, the rows' states, what ends a recording, and XTest
// typing into a row whose new shortcut then fires its action.

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVCard.h"
#include "AppShell/Views/Settings/ShortcutRecorder.h"
#include "Platform/UserDefaults.h"
#include "Platform/VirtualKeys.h"
#include "Platform/X11Connection.h"
#include "support/Artefacts.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"
#include "support/RecordingHotKeyRegistrar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef KeyPress

using namespace halvorane;
using namespace halvorane::test;
using Action = GlobalHotKeys::Action;

// The macro stands at global scope because it specialises a Qt template there; with it a data
// table can hold VirtualKeyEvent in a column and QFETCH can read it back.
Q_DECLARE_METATYPE(VirtualKeyEvent)

namespace {

// The expected sums in the tables below fix the bits: command is 256, shift 512, option 2048 and
// control 4096, so all four together make 6912.
constexpr quint32 control = ModifierMask::control, option = ModifierMask::option, shift = ModifierMask::shift,
                  command = ModifierMask::command;

// Builds a key-down whose three texts are all the same. A key that Shift or Option changes needs
// its texts spelled out one by one, as two rows of the first table do.
VirtualKeyEvent keyDown(quint16 keyCode, quint32 modifiers, const QString &unmodified) {
    return VirtualKeyEvent{keyCode, modifiers, unmodified, unmodified, unmodified, false};
}

// A key event as Qt's X11 platform delivers it, through the one translation.
VirtualKeyEvent fromX(KeySym keysym, Qt::KeyboardModifiers modifiers, unsigned state) {
    // The Qt key is passed as 0 and no text is given, so the translation has only the native key
    // code, the keysym, the modifiers and the state to go by. The key code is looked up on the
    // app's own connection, and so follows the layout of the server under test.
    Display *display = X11Connection::shared()->display();
    const QKeyEvent event(QEvent::KeyPress, 0, modifiers, XKeysymToKeycode(display, keysym), quint32(keysym), state);
    return VirtualKeyEvent::from(event);
}

// Another X client that presses keys through XTest.
class Keyboard {
public:
    // Its own connection makes the presses reach the app through the server, as a person's typing
    // would, and not as events posted inside Qt.
    Keyboard() : m_display(XOpenDisplay(nullptr)) {}
    ~Keyboard() { XCloseDisplay(m_display); }
    // Modifiers go down before the key and come up after it, so the key is pressed and released
    // with all of them held. An empty list types the bare key.
    void chord(const QList<KeySym> &modifiers, KeySym keysym) {
        for (KeySym modifier : modifiers)
            key(modifier, true);
        key(keysym, true);
        key(keysym, false);
        for (KeySym modifier : modifiers)
            key(modifier, false);
    }

private:
    void key(KeySym keysym, bool press) {
        // XTest takes key codes, not keysyms, so a keysym stands for the physical key that carries
        // it.
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), press, CurrentTime);
        // Xlib buffers requests and nothing reads from this connection, so without the flush the
        // press could stay in the buffer while the test waits for it.
        XFlush(m_display);
    }
    Display *m_display;
};

// The rows of the Shortcuts tab on recorded registrations, in a window styled as the settings are.
struct Rows {
    // The order of these members matters: the defaults file lies in the folder, and the hot keys
    // are built on the defaults and a registrar. Destruction runs backwards, so the window goes
    // before the hot keys, and the folder is removed last.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    RecordingHotKeyRegistrar registrar;
    std::unique_ptr<GlobalHotKeys> hotKeys;
    QWidget window;
    QList<ShortcutRecorderRow *> rows;

    // Without an argument the hot keys register with the recording registrar, which takes no real
    // key. A test that wants real grabs passes the system's registrar, and then the registrar
    // member stays unused.
    explicit Rows(HotKeyRegistrar *system = nullptr) {
        hotKeys = std::make_unique<GlobalHotKeys>(defaults, system ? *system : registrar);
        hotKeys->installHandler();
        QFont font = window.font();
        font.setPixelSize(14);
        window.setFont(font);
        TVButtonStyle{TVPalette::text(), false, QSizeF(150, 32)}.apply(&window);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        // Rows are appended in the order of allActions(), which row() relies on to find them by
        // index.
        for (Action action : GlobalHotKeys::allActions()) {
            std::optional<QString> note;
            // One row gets a note, so the tests can tell a note from a message among the label
            // texts.
            if (action == Action::nextInput)
                note = "Choose your TV first.";
            rows << new ShortcutRecorderRow(action, *hotKeys, note);
            layout->addWidget(rows.last());
        }
        auto *windowLayout = new QVBoxLayout(&window);
        windowLayout->addWidget(new TVCard("Shortcuts", "keyboard", content));
        window.setFixedWidth(700);
        applyTVWindowStyle(&window);
    }
    // Kept apart from the constructor because many tests drive the rows without a visible window;
    // those about hiding, focus or typing call this first.
    void show() {
        window.show();
        window.activateWindow();
    }
    // The action must be in allActions(): for any other, indexOf gives -1, which is no valid index
    // into the list.
    ShortcutRecorderRow *row(Action action) { return rows[GlobalHotKeys::allActions().indexOf(action)]; }
};

} // namespace

// The tests climb in three steps: the conversion of one event alone, then rows fed through
// handleKeyDown() as if their monitor had caught a key, and finally real presses that pass through
// the X server. Each test builds its own Rows, so no shortcut carries over from one to the next.
class TestShortcutRecorder : public QObject {
    Q_OBJECT
    LogCapture m_log;

private slots:
    // Runs before each test function and each data row, so a count of log lines covers that test
    // alone.
    void init() { m_log.clear(); }

    void aKeyDownBecomesAShortcut_data() {
        QTest::addColumn<VirtualKeyEvent>("event");
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<QString>("shown");
        // Option 2048 and command 256 give 2304.
        QTest::newRow("Alt+Super+Return") << keyDown(36, option | command, "\r") << 36u << 2304u << "Alt+Super+Return";
        // The text is the same "\r" as for Return, so only the key code 76 can tell the keypad's
        // Enter from key 36.
        QTest::newRow("Ctrl+Super+keypad Enter")
            << keyDown(76, control | command, "\r") << 76u << 4352u << "Ctrl+Super+Enter";
        QTest::newRow("Ctrl+Alt+Shift+Super+space")
            << keyDown(49, control | option | shift | command, " ") << 49u << 6912u << "Ctrl+Alt+Shift+Super+Space";
        QTest::newRow("Shift+Super+1 is named by its unshifted digit")
            << VirtualKeyEvent{18, shift | command, "!", "!", "1", false} << 18u << 768u << "Shift+Super+1";
        // A has key code 0, so a zero code is a real key and must not be read as "no key". The
        // name comes from the plain "a", not from the "å" that Option produces.
        QTest::newRow("Alt+Super+A is named A")
            << VirtualKeyEvent{0, option | command, "å", "a", "a", false} << 0u << 2304u << "Alt+Super+A";
        // A dead key yields no text, so the name falls back to the key code.
        QTest::newRow("a dead key") << keyDown(33, option | command, "") << 33u << 2304u << "Alt+Super+Key 33";
        // The conversion accepts a key without modifiers; turning it down is left to the
        // recording, which can then name the key in its message.
        QTest::newRow("F5 alone") << keyDown(96, 0, "") << 96u << 0u << "F5";
    }
    void aKeyDownBecomesAShortcut() {
        QFETCH(VirtualKeyEvent, event);
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        QFETCH(QString, shown);
        const HotKey hotKey = hotKeyFromEvent(event);
        QCOMPARE(hotKey.keyCode, keyCode);
        QCOMPARE(hotKey.modifiers, modifiers);
        QCOMPARE(GlobalHotKeys::keyDisplayString(hotKey), shown);
    }

    // The same through the translation of real X11 key events (Alt is option, Super command).
    void anXKeyEventBecomesAShortcut() {
        const HotKey returnKey =
            hotKeyFromEvent(fromX(XK_Return, Qt::AltModifier | Qt::MetaModifier, Mod1Mask | Mod4Mask));
        QCOMPARE(returnKey, (HotKey{36, 2304, "Return"}));
        const HotKey enter =
            hotKeyFromEvent(fromX(XK_KP_Enter, Qt::ControlModifier | Qt::MetaModifier, ControlMask | Mod4Mask));
        QCOMPARE(enter, (HotKey{76, 4352, "Enter"}));
        // The keysym for "!" is looked up to the key that carries it, and the name must still be
        // the unshifted "1".
        const HotKey one =
            hotKeyFromEvent(fromX(XK_exclam, Qt::ShiftModifier | Qt::MetaModifier, ShiftMask | Mod4Mask));
        QCOMPARE(one.key, QString("1"));
    }

    void aRecordingEndsWithItsMessage_data() {
        // The action travels as an int, which needs no metatype declaration, and is cast back when
        // the row is looked up.
        QTest::addColumn<int>("action");
        QTest::addColumn<VirtualKeyEvent>("event");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<QString>("shortcut");
        const int switchToMac = int(Action::switchToMac);
        // Esc is the one rejected key here that leaves no message, as it cancels the recording.
        QTest::newRow("Esc changes nothing") << switchToMac << keyDown(53, 0, "\x1b") << ""
                                             << "Alt+Super+M";
        QTest::newRow("F5 needs modifiers")
            << switchToMac << keyDown(96, 0, "") << "F5: Use at least two modifier keys, including Super or Ctrl."
            << "Alt+Super+M";
        QTest::newRow("one modifier is too few") << switchToMac << keyDown(40, command, "k")
                                                 << "Super+K: Use at least two modifier keys, including Super or Ctrl."
                                                 << "Alt+Super+M";
        QTest::newRow("another action's shortcut")
            << switchToMac << keyDown(7, option | command, "x") << "Alt+Super+X: Already used for “Turn off the TV”."
            << "Alt+Super+M";
        QTest::newRow("the desktop's own shortcut") << switchToMac << keyDown(17, control | option, "t")
                                                    << "Ctrl+Alt+T: Your desktop already uses this shortcut."
                                                    << "Alt+Super+M";
        QTest::newRow("a shortcut another program holds")
            << switchToMac << keyDown(38, control | option, "j")
            << "Ctrl+Alt+J: This shortcut couldn't be set up. Another app may be using it."
            << "Alt+Super+M";
        // Control and Shift are two modifiers with Ctrl among them, so the rule is met without
        // Super and the shortcut is taken.
        QTest::newRow("a new shortcut") << int(Action::remoteMode) << keyDown(11, control | shift, "b") << ""
                                        << "Ctrl+Shift+B";
    }
    void aRecordingEndsWithItsMessage() {
        QFETCH(int, action);
        QFETCH(VirtualKeyEvent, event);
        QFETCH(QString, message);
        QFETCH(QString, shortcut);
        Rows rows;
        // Key 17 with Ctrl+Alt plays the desktop's shortcut and key 38 with Ctrl+Alt one that
        // another program holds. Each table row that expects one of these refusals sends exactly
        // that combination.
        rows.registrar.systemHotKeys = {HotKeyRegistrar::noErr, QList<SystemHotKey>{{true, 17, control | option}}};
        rows.registrar.heldElsewhere = {{38, control | option}};
        ShortcutRecorderRow *row = rows.row(Action(action));
        row->startRecording();
        // While a row records, none of the app's shortcuts is registered; a grabbed combination
        // would otherwise fire its action and could not be recorded.
        QVERIFY(rows.registrar.registeredIDs().isEmpty());
        row->handleKeyDown(event);
        // However the recording ended, the monitor is gone, no action is recording and all four
        // shortcuts are registered again. The refused cases matter most here, since they must
        // bring back what startRecording() released.
        QVERIFY(!row->hasMonitor());
        QCOMPARE(rows.hotKeys->recording(), std::nullopt);
        // A missing message and the table's empty string count as equal here.
        QCOMPARE(row->message().value_or(QString()), message);
        QCOMPARE(rows.hotKeys->displayString(Action(action)), std::optional<QString>(shortcut));
        QCOMPARE(row->shortcutButton()->text(), shortcut);
        QCOMPARE(rows.registrar.registeredIDs(), (QList<quint32>{1, 2, 3, 4}));
        if (!message.isEmpty())
            QCOMPARE(row->labelTexts().last(), message);
    }

    void whileOneRowRecordsTheOthersWait() {
        Rows rows;
        ShortcutRecorderRow *recording = rows.row(Action::turnOffTV);
        QTest::mouseClick(recording->shortcutButton(), Qt::LeftButton);
        QCOMPARE(rows.hotKeys->recording(), std::optional(Action::turnOffTV));
        QCOMPARE(recording->shortcutButton()->text(), QString("Type Shortcut…"));
        for (ShortcutRecorderRow *row : rows.rows) {
            // The recording row's own button stays enabled because a second click on it is the way
            // to stop.
            QCOMPARE(row->shortcutButton()->isEnabled(), row == recording);
            QVERIFY(!row->turnOffButton()->isEnabled());
        }
        QTest::mouseClick(recording->shortcutButton(), Qt::LeftButton); // again: stops, nothing changes
        QCOMPARE(rows.hotKeys->recording(), std::nullopt);
        QVERIFY(!recording->hasMonitor());
        QCOMPARE(recording->shortcutButton()->text(), QString("Alt+Super+X"));
        for (ShortcutRecorderRow *row : rows.rows)
            QVERIFY(row->shortcutButton()->isEnabled() && row->turnOffButton()->isEnabled());
        // One start and one stop leave exactly two lines.
        QCOMPARE(m_log.messages("keys").filter("Hot key recording").size(), 2);
    }

    void turningAShortcutOffLeavesRecordShortcut() {
        Rows rows;
        ShortcutRecorderRow *row = rows.row(Action::nextInput);
        row->startRecording();
        // A message is raised first, so that the checks below show that turning the shortcut off
        // also clears it.
        row->handleKeyDown(keyDown(96, 0, "")); // F5: a message
        QVERIFY(row->message());
        row->turnOffButton()->click();
        QCOMPARE(row->message(), std::nullopt);
        QCOMPARE(row->shortcutButton()->text(), QString("Record Shortcut"));
        QVERIFY(!row->turnOffButton()->isEnabled());
        QVERIFY(row->turnOffButton()->accessibleName().isEmpty());
        QVERIFY(!rows.hotKeys->hotKeys().contains(Action::nextInput));
        // The title and the note remain; a message would have been a third label.
        QCOMPARE(row->labelTexts(), (QStringList{"Switch the TV to the next HDMI input", "Choose your TV first."}));
    }

    void aChangeFromElsewhereClearsTheMessage() {
        Rows rows;
        ShortcutRecorderRow *row = rows.row(Action::remoteMode);
        row->startRecording();
        row->handleKeyDown(keyDown(7, option | command, "x"));
        QCOMPARE(row->message(), std::optional<QString>("Alt+Super+X: Already used for “Turn off the TV”."));
        rows.row(Action::switchToMac)->turnOff(); // another action's shortcut: the message stays
        QVERIFY(row->message());
        // The shortcut is set on the model and not through the row, so the row has to notice the
        // change by itself.
        rows.hotKeys->setHotKey(HotKey{38, control | option, "J"}, Action::remoteMode);
        QCOMPARE(row->message(), std::nullopt);
        // A fresh message is needed, as the one before is gone, to show that restoring the
        // defaults clears it too. The same call takes the shortcut from Ctrl+Alt+J back to
        // Alt+Super+K.
        row->startRecording();
        row->handleKeyDown(keyDown(96, 0, ""));
        QVERIFY(row->message());
        rows.hotKeys->restoreDefaultHotKeys();
        QCOMPARE(row->message(), std::nullopt);
        QCOMPARE(row->shortcutButton()->text(), QString("Alt+Super+K"));
    }

    void hidingTheRowEndsTheRecording() {
        Rows rows;
        rows.show();
        // Qt sends a hide event only to children that were visible, so the window must be on the
        // screen before it is hidden.
        QVERIFY(QTest::qWaitForWindowExposed(&rows.window));
        rows.row(Action::switchToMac)->startRecording();
        rows.window.hide();
        QCOMPARE(rows.hotKeys->recording(), std::nullopt);
        QVERIFY(!rows.row(Action::switchToMac)->hasMonitor());
        QCOMPARE(rows.registrar.registeredIDs(), (QList<quint32>{1, 2, 3, 4}));
    }

    void anotherWindowTakingTheKeyboardEndsTheRecording() {
        Rows rows;
        rows.show();
        // The window must hold the keyboard before the recording starts, or there would be nothing
        // for the other window to take away.
        QVERIFY(QTest::qWaitForWindowActive(&rows.window));
        rows.row(Action::switchToMac)->startRecording();
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_COMPARE(rows.hotKeys->recording(), std::nullopt);
        QCOMPARE(rows.hotKeys->displayString(Action::switchToMac), std::optional<QString>("Alt+Super+M"));
    }

    // Real key presses on the X server: the recorded key reaches no widget, the shortcut is stored,
    // and pressing it then runs its action.
    void typedShortcutIsStoredAndThenFires() {
        // The system's registrar grabs keys on the X server, which the last step needs for the
        // shortcut to fire.
        Rows rows(&HotKeyRegistrar::system());
        QList<Action> fired;
        rows.hotKeys->onAction = [&fired](Action action) { fired << action; };
        rows.show();
        QVERIFY(QTest::qWaitForWindowActive(&rows.window));
        Keyboard keyboard;
        // The focused field is the witness: a key that the recorder lets through would show up in
        // it as text.
        auto *field = new QLineEdit(&rows.window);
        field->show();
        field->setFocus();
        ShortcutRecorderRow *row = rows.row(Action::remoteMode);
        row->startRecording();
        keyboard.chord({}, XK_q);
        QTRY_COMPARE(row->message(),
                     std::optional<QString>("Q: Use at least two modifier keys, including Super or Ctrl."));
        QCOMPARE(field->text(), QString()); // the recorded key reached no widget
        // The refused key ended the recording, so the same press now arrives in the field. This
        // also proves that the field could have received the first one.
        keyboard.chord({}, XK_q);
        QTRY_COMPARE(field->text(), QString("q"));

        QTest::mouseClick(row->shortcutButton(), Qt::LeftButton);
        QVERIFY(row->hasMonitor());
        keyboard.chord({XK_Control_L, XK_Alt_L}, XK_j);
        QTRY_COMPARE(rows.hotKeys->displayString(Action::remoteMode), std::optional<QString>("Ctrl+Alt+J"));
        QCOMPARE(row->message(), std::nullopt);
        QVERIFY(!row->hasMonitor());
        // Checks the stored bytes themselves, so a change of the defaults key or of the field's
        // name in the stored form fails here.
        const std::optional<QByteArray> stored = rows.defaults.data("hotKey.remoteMode");
        QVERIFY(stored && stored->contains("\"key\":\"J\""));

        keyboard.chord({XK_Control_L, XK_Alt_L}, XK_j);
        // Exactly one entry is expected, so the press that recorded the shortcut must not have
        // fired the action as well.
        QTRY_COMPARE(fired, QList<Action>{Action::remoteMode});
    }

    void screenshots() {
        Rows rows;
        rows.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rows.window));
        QVERIFY(saveInBothAppearances(&rows.window, "shortcut-recorder"));
        rows.row(Action::turnOffTV)->startRecording();
        QVERIFY(saveInBothAppearances(&rows.window, "shortcut-recorder-recording"));
        // F5 leaves a message on one row while another is turned off, so a single picture shows
        // both states.
        rows.row(Action::turnOffTV)->handleKeyDown(keyDown(96, 0, ""));
        rows.row(Action::nextInput)->turnOff();
        QVERIFY(saveInBothAppearances(&rows.window, "shortcut-recorder-message-and-off"));
    }
};

// The test takes the keyboard and grabs keys: not on the shared server.
HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestShortcutRecorder)
#include "tst_ShortcutRecorder.moc"
