// The remote keys card on an X server of the test's own: every message a recording can end with,
// what it assigns, restoring the defaults, the note that turns it off, and XTest typing into it.

#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Kit/TVRowStyle.h"
#include "AppShell/Views/Remote/RemoteKeysCard.h"
#include "Platform/UserDefaults.h"
#include "Platform/VirtualKeys.h"
#include "support/Artefacts.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"

#include <QApplication>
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
using C = RemoteCommand;

// Qt Test keeps the columns of a data table as QVariants. The two types have to be declared as
// metatypes before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(VirtualKeyEvent)
Q_DECLARE_METATYPE(RemoteCommand)

namespace {

constexpr quint32 shift = ModifierMask::shift, command = ModifierMask::command, control = ModifierMask::control,
                  option = ModifierMask::option;

VirtualKeyEvent keyDown(quint16 keyCode, quint32 modifiers, const QString &ignoringModifiers,
                        const QString &unmodified) {
    // The same text fills the third and fourth values, so no row here can tell those two apart.
    // The last value is false for every event built this way.
    return VirtualKeyEvent{keyCode, modifiers, ignoringModifiers, ignoringModifiers, unmodified, false};
}
// For a key pressed without modifiers, one text serves with and without them.
VirtualKeyEvent keyDown(quint16 keyCode, const QString &text) { return keyDown(keyCode, 0, text, text); }

// The card in a window styled as the settings window is.
struct Card {
    // The order of these members matters. The defaults need the folder, and the store needs the
    // defaults. Destruction runs in reverse, so the window and the card in it go before the store
    // and the flag that the card uses.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    RemoteKeyStore store{defaults};
    bool keepsAwake = false;
    QWidget window;
    // Not deleted here: adding it to the layout makes it a child of the window, which deletes it.
    RemoteKeysCard *card;

    explicit Card(std::optional<QString> note = std::nullopt) {
        QFont font = window.font();
        // A size in pixels doesn't change with the resolution the X server reports, as a size in
        // points would.
        font.setPixelSize(14);
        window.setFont(font);
        TVButtonStyle{TVPalette::text(), false, QSizeF(150, 32)}.apply(&window);
        // The binding's functions capture this object, so a Card must stay where it was built.
        // Each test makes it as a local variable and never moves it.
        card = new RemoteKeysCard(
            store, note, RemoteKeysCard::Binding{[this] { return keepsAwake; }, [this](bool on) { keepsAwake = on; }});
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(22, 22, 22, 22);
        layout->addWidget(card);
        // Only the width is fixed. The height is left to the layout, so a longer message can still
        // make the card taller.
        window.setFixedWidth(900);
        applyTVWindowStyle(&window);
    }
    QString label(RemoteCommand command) const { return card->keyButton(command)->text(); }
};

} // namespace

class TestRemoteKeysCard : public QObject {
    Q_OBJECT
    LogCapture m_log;

private slots:
    void init() { m_log.clear(); }

    // The rows rely on the default keys: M for Menu, H for Home, Space for Pause, Shift+Space for
    // Play, Shift+Left for Rewind and E for Guide. A refused key leaves the command's default
    // label as it was.
    void aRecordingEndsWithItsMessage_data() {
        QTest::addColumn<RemoteCommand>("command");
        QTest::addColumn<VirtualKeyEvent>("event");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<QString>("label");   // the command's key afterwards
        // Esc cancels: the key stays as it was and there is no message, although Esc is among the
        // keys that can't be changed.
        QTest::newRow("Esc") << C::menu << keyDown(53, "\x1b") << ""
                             << "M";
        QTest::newRow("Super+J") << C::menu << keyDown(38, command, "j", "j")
                                 << "Super, Ctrl and Alt can't be used here."
                                 << "M";
        QTest::newRow("Ctrl+J") << C::menu << keyDown(38, control, "j", "j")
                                << "Super, Ctrl and Alt can't be used here."
                                << "M";
        QTest::newRow("Alt+J") << C::menu << keyDown(38, option, "j", "j") << "Super, Ctrl and Alt can't be used here."
                               << "M";
        QTest::newRow("J") << C::menu << keyDown(38, "j") << ""
                           << "J";
        // Shift is the one modifier that may be part of a key. The text without modifiers is still
        // a small j, and the label writes the modifier out as Shift+J.
        QTest::newRow("Shift+J") << C::menu << keyDown(38, shift, "J", "j") << ""
                                 << "Shift+J";
        QTest::newRow("Tab") << C::menu << keyDown(48, "\t") << "Tab: Tab, Esc and 0–9 can't be changed."
                             << "M";
        QTest::newRow("5") << C::menu << keyDown(23, "5") << "5: Tab, Esc and 0–9 can't be changed."
                           << "M";
        // The keypad's 5 has another key code than the 5 of the row above, 87 and not 23, but it
        // is refused with the same message.
        QTest::newRow("keypad 5") << C::menu << keyDown(87, "5") << "5: Tab, Esc and 0–9 can't be changed."
                                  << "M";
        QTest::newRow("Home's key") << C::menu << keyDown(4, "h") << "H: Already used for “Home”."
                                    << "M";
        // Pause has the same physical key without Shift. The clash is with Play, so Shift counts
        // when two keys are compared.
        QTest::newRow("Play's key") << C::pause << keyDown(49, shift, " ", " ")
                                    << "Shift+Space: Already used for “Play”."
                                    << "Space";
        // An arrow has no text here, so both the clash and the name in the message have to come
        // from its key code.
        QTest::newRow("the arrow with Shift")
            << C::guide << keyDown(123, shift, "", "") << "Shift+Left: Already used for “Rewind”."
            << "E";
        // With no text either, the label F5 comes from the key code, and the key is accepted.
        QTest::newRow("a function key") << C::guide << keyDown(96, "") << ""
                                        << "F5";
    }
    void aRecordingEndsWithItsMessage() {
        QFETCH(RemoteCommand, command);
        QFETCH(VirtualKeyEvent, event);
        QFETCH(QString, message);
        QFETCH(QString, label);
        Card card;
        card.card->startRecording(command);
        QCOMPARE(card.store.recording(), std::optional(command));
        QCOMPARE(card.label(command), QString("Press…"));
        // The event is handed straight to the card, as its monitor would do, so no window has to
        // be shown or active for these rows.
        card.card->handleKeyDown(event, command);
        // Every outcome ends the recording, a refused key included. The user has to click the
        // button again for another try.
        QVERIFY(!card.card->hasMonitor());
        QCOMPARE(card.store.recording(), std::nullopt);
        // No message and an empty one compare as equal here, which lets a row use an empty string
        // for none.
        QCOMPARE(card.card->message().value_or(QString()), message);
        QCOMPARE(card.label(command), label);
        // The message is also checked where the user sees it, as the last of the texts beside the
        // restore button.
        if (!message.isEmpty())
            QCOMPARE(card.card->restoreLabelTexts().last(), message);
    }

    void anAssignmentIsLoggedAndKept() {
        Card card;
        card.card->startRecording(C::menu);
        card.card->handleKeyDown(keyDown(38, "j"), C::menu);
        QCOMPARE(m_log.messages("keys"), QStringList{"Remote key changed: menu → J"});
        QVERIFY(card.defaults.data("remoteKeys"));
        // A second store on the same defaults reads what the first one wrote, so the key is shown
        // to be saved and not just held in memory.
        RemoteKeyStore again(card.defaults);
        QCOMPARE(again.map().label(C::menu), QString("J"));
    }

    void theCommandsOwnDefaultKeyRemovesItsKey() {
        Card card;
        // A key can be handled without a recording having been started. The command is passed with
        // the event.
        card.card->handleKeyDown(keyDown(38, "j"), C::pause);
        QCOMPARE(card.label(C::pause), QString("J"));
        card.card->handleKeyDown(keyDown(49, " "), C::pause);
        QCOMPARE(card.label(C::pause), QString("Space"));
        // Space is Pause's default, so choosing it takes the entry for J out instead of storing
        // Space as the user's key. The restore button depends on there being such entries.
        QVERIFY(card.store.map().custom.isEmpty());
    }

    void restoringTheDefaults() {
        Card card;
        QVERIFY(!card.card->restoreButton()->isEnabled()); // no key of the user's
        card.card->handleKeyDown(keyDown(38, "j"), C::menu);
        // Tab is refused, so this leaves a message for the restore to clear while Menu keeps its
        // new key.
        card.card->handleKeyDown(keyDown(48, "\t"), C::home); // a message
        QVERIFY(card.card->restoreButton()->isEnabled());
        card.card->startRecording(C::up);
        // During a recording, the restore button and the other keys are off. The recording button
        // stays on because a click on it is a way to stop.
        QVERIFY(!card.card->restoreButton()->isEnabled());
        for (RemoteCommand other : {C::down, C::menu, C::youTube})
            QVERIFY(!card.card->keyButton(other)->isEnabled());
        QVERIFY(card.card->keyButton(C::up)->isEnabled());
        // Stopping without a key press changes no key, so the J given to Menu is still there to be
        // restored.
        card.card->stopRecording();
        QTest::mouseClick(card.card->restoreButton(), Qt::LeftButton);
        QCOMPARE(card.card->message(), std::nullopt);
        QCOMPARE(card.label(C::menu), QString("M"));
        // The stored entry is removed altogether, not saved as an empty map.
        QVERIFY(!card.defaults.contains("remoteKeys"));
        QVERIFY(!card.card->restoreButton()->isEnabled());
        QCOMPARE(m_log.messages("keys").last(), QString("Remote keys restored to defaults"));
        QCOMPARE(card.card->keyButton(C::menu)->accessibleName(), QString("Menu: M"));
    }

    void clickingTheRecordingButtonAgainStops() {
        Card card;
        QTest::mouseClick(card.card->keyButton(C::ok), Qt::LeftButton);
        QVERIFY(card.card->hasMonitor());
        // The first click starts the recording and the second stops it, with the key left at its
        // default.
        QTest::mouseClick(card.card->keyButton(C::ok), Qt::LeftButton);
        QVERIFY(!card.card->hasMonitor());
        QCOMPARE(card.store.recording(), std::nullopt);
        QCOMPARE(card.label(C::ok), QString("Return"));
    }

    void aNoteTurnsTheKeysAndTheSwitchOff() {
        Card card("Choose your TV first.");
        // Assigned in the store directly, since the note turns the card's key buttons off. The
        // card must follow changes made to the store by others.
        card.store.assign(RemoteKeyPress{38, false, "j"}, "J", C::menu);
        QVERIFY(!card.card->keyGrid()->isEnabled());
        QVERIFY(!card.card->keyButton(C::menu)->isEnabled());
        QVERIFY(!card.card->screenAwakeSwitch()->isEnabled());
        // Restoring stays possible under a note, so keys chosen earlier can still be taken back.
        QVERIFY(card.card->restoreButton()->isEnabled());
        // The note comes after the usual explanation and does not replace it.
        QCOMPARE(card.card->restoreLabelTexts(),
                 (QStringList{"In remote mode. Tab types text, Esc goes back and 0–9 are channel numbers.",
                              "Choose your TV first."}));
        card.card->restoreDefaults();
        QCOMPARE(card.label(C::menu), QString("M"));
    }

    void theSwitchWritesThroughTheSettings() {
        Card card;
        QVERIFY(!card.card->screenAwakeSwitch()->toggle()->isChecked());
        // The click is on the inner toggle. The new value reaches the flag only through the
        // binding's setter, so this checks the wiring from the switch to the settings.
        card.card->screenAwakeSwitch()->toggle()->click();
        QVERIFY(card.keepsAwake);
    }

    void hidingOrLosingTheKeyboardEndsTheRecording() {
        Card card;
        card.window.show();
        card.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&card.window));
        card.card->startRecording(C::red);
        card.window.hide();
        // Compared at once: hiding the window ends the recording before hide returns.
        QCOMPARE(card.store.recording(), std::nullopt);

        // The hidden window lost the keyboard, so it has to be shown and active again before the
        // second way of ending a recording can be tried.
        card.window.show();
        card.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&card.window));
        card.card->startRecording(C::red);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        // Here the end depends on another window becoming active, which arrives as an event, so
        // the test polls for it.
        QTRY_COMPARE(card.store.recording(), std::nullopt);
        QCOMPARE(card.label(C::red), QString("R"));
    }

    // A key typed on the X server: assigned with its name in the layout, and seen by no widget.
    void aTypedKeyIsAssignedAndReachesNoWidget() {
        Card card;
        auto *field = new QLineEdit(&card.window);
        card.window.show();
        card.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&card.window));
        field->setFocus();
        // A second connection to the same server, separate from Qt's own. The faked keys therefore
        // reach the program from the server, as real ones do.
        Display *display = XOpenDisplay(nullptr);
        // Keys go down in the order given and come up in reverse. For Shift and Q that is Shift
        // down, Q down, Q up, Shift up, so Shift is held for the whole of the letter's press.
        const auto type = [display](QList<KeySym> keys) {
            for (KeySym key : keys)
                XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
            for (auto key = keys.rbegin(); key != keys.rend(); ++key)
                XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), False, CurrentTime);
            // Xlib keeps requests in a buffer. Without the flush the key events could stay there
            // while the test waits for them.
            XFlush(display);
        };
        card.card->startRecording(C::netflix);
        type({XK_Shift_L, XK_q});
        QTRY_COMPARE(card.label(C::netflix), QString("Shift+Q"));
        // The field has the focus, so an empty text shows that the card's monitor took the press
        // before the field could.
        QCOMPARE(field->text(), QString());
        // The recording is over, so the same key now types into the field. This also proves that
        // the field was able to receive keys all along.
        type({XK_q});
        QTRY_COMPARE(field->text(), QString("q"));
        XCloseDisplay(display);
    }

    void screenshots() {
        Card card;
        // Gives the first picture a key of the user's, so that the restore button is on in it.
        card.store.assign(RemoteKeyPress{38, false, "j"}, "J", C::menu);
        card.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card.window));
        QVERIFY(saveInBothAppearances(&card.window, "remote-keys"));
        card.card->startRecording(C::guide);
        QVERIFY(saveInBothAppearances(&card.window, "remote-keys-recording"));
        // H is Home's key, so this ends the recording and leaves the message about the clash for
        // the third picture.
        card.card->handleKeyDown(keyDown(4, "h"), C::guide);
        QVERIFY(saveInBothAppearances(&card.window, "remote-keys-message"));

        // This card has a folder and defaults of its own, so the J assigned above does not appear
        // in its picture.
        Card withNote("This TV has no remote here. For a Google TV, see Change TV…");
        withNote.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&withNote.window));
        QVERIFY(saveInBothAppearances(&withNote.window, "remote-keys-unavailable"));
    }
};

// The test takes the keyboard: not on the shared server.
HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestRemoteKeysCard)
#include "tst_RemoteKeysCard.moc"
