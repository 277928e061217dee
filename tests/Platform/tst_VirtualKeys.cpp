/*
 * Checks how key events are turned into VirtualKeyEvent: a key code for the key's position, a
 * modifier mask, and three forms of its characters. Events come in two ways: fromX() builds them
 * with an X keycode and state, looked up on the shared X connection, while the Qt-only tests leave
 * those out and so take the path that goes by the Qt key. The codes are the same numbers on both
 * paths, and RemoteKeyPress is then built from the result.
 */
#include "Platform/VirtualKeys.h"
#include "Platform/X11Connection.h"
#include "TVKit/RemoteKeys.h"

#include <QKeyEvent>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef KeyPress

using namespace halvorane;

namespace {

// A key event as Qt's X11 platform delivers it: the X keycode as its scan code and the X state.
VirtualKeyEvent fromX(KeySym keysym, Qt::KeyboardModifiers modifiers, unsigned state, const QString &text = {}) {
    // Callers rely on initTestCase() having found a display; the shared connection is null without
    // one.
    Display *display = X11Connection::shared()->display();
    // The Qt key is 0 on purpose, so the result can come only from the native fields.
    // QEvent::KeyPress compiles because Xlib's macro of that name is undefined above.
    const QKeyEvent event(QEvent::KeyPress, 0, modifiers, XKeysymToKeycode(display, keysym), quint32(keysym), state,
                          text);
    return VirtualKeyEvent::from(event);
}

} // namespace

class TestVirtualKeys : public QObject {
    Q_OBJECT

private slots:
    // A skip here skips the whole class, including the tests that use only Qt keys.
    void initTestCase() {
        if (!X11Connection::shared())
            QSKIP("needs an X display");
    }

    // The keysyms merely pick out physical keys through the server's keymap, so the expected codes
    // assume letters and digits placed as on a US keyboard.
    void xKeysArePlacedByTheirPosition_data() {
        QTest::addColumn<quint64>("keysym");
        QTest::addColumn<int>("code");
        // 0 is a real key code, so it can't be used to mean "no key"; a key without a place gets
        // 0xFFFF.
        QTest::newRow("A") << quint64(XK_a) << 0;
        QTest::newRow("X") << quint64(XK_x) << 7;
        QTest::newRow("K") << quint64(XK_k) << 40;
        QTest::newRow("M") << quint64(XK_m) << 46;
        QTest::newRow("1") << quint64(XK_1) << 18;
        QTest::newRow("0") << quint64(XK_0) << 29;
        QTest::newRow("Return") << quint64(XK_Return) << 36;
        QTest::newRow("Tab") << quint64(XK_Tab) << 48;
        QTest::newRow("space") << quint64(XK_space) << 49;
        QTest::newRow("BackSpace") << quint64(XK_BackSpace) << 51;
        QTest::newRow("Escape") << quint64(XK_Escape) << 53;
        QTest::newRow("Super") << quint64(XK_Super_L) << 55;
        QTest::newRow("keypad Enter") << quint64(XK_KP_Enter) << 76;
        // The keypad's 7 key carries KP_Home when Num Lock is off; it has a code of its own, apart
        // from the 7 in the digit row.
        QTest::newRow("keypad 7") << quint64(XK_KP_Home) << 89;
        QTest::newRow("F5") << quint64(XK_F5) << 96;
        QTest::newRow("Page Up") << quint64(XK_Prior) << 116;
        QTest::newRow("Left") << quint64(XK_Left) << 123;
        QTest::newRow("Right") << quint64(XK_Right) << 124;
        QTest::newRow("Down") << quint64(XK_Down) << 125;
        QTest::newRow("Up") << quint64(XK_Up) << 126;
    }
    void xKeysArePlacedByTheirPosition() {
        QFETCH(quint64, keysym);
        QFETCH(int, code);
        QCOMPARE(fromX(KeySym(keysym), Qt::NoModifier, 0).keyCode, quint16(code));
        const int xKeycode = XKeysymToKeycode(X11Connection::shared()->display(), KeySym(keysym));
        // The way back must give the same X keycode, so two keys in this table can't share a code.
        QCOMPARE(VirtualKeys::xKeycode(quint16(code)), std::optional(xKeycode));
    }

    // charactersIgnoringModifiers still honours Shift, while unmodifiedCharacters drops it too:
    // Shift and 1 give "!" and "1". The events carry no text, so both have to be worked out from
    // the key and its state.
    void theCharactersFollowTheLayout_data() {
        QTest::addColumn<quint64>("keysym");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QString>("ignoringModifiers");
        QTest::addColumn<QString>("unmodified");
        QTest::newRow("a") << quint64(XK_a) << false << "a"
                           << "a";
        QTest::newRow("shift a") << quint64(XK_a) << true << "A"
                                 << "a";
        QTest::newRow("shift 1") << quint64(XK_1) << true << "!"
                                 << "1";
        // The digit is expected although the key acts as Home in this state.
        QTest::newRow("keypad 7 without Num Lock") << quint64(XK_KP_Home) << false << "7"
                                                   << "7";
        QTest::newRow("Left types nothing") << quint64(XK_Left) << false << ""
                                            << "";
        // Return would type a control character; both strings stay empty instead.
        QTest::newRow("Return names nothing") << quint64(XK_Return) << false << ""
                                              << "";
    }
    void theCharactersFollowTheLayout() {
        QFETCH(quint64, keysym);
        QFETCH(bool, shift);
        QFETCH(QString, ignoringModifiers);
        QFETCH(QString, unmodified);
        // Shift is set both as a Qt modifier and in the X state, as in a real event.
        const VirtualKeyEvent key =
            fromX(KeySym(keysym), shift ? Qt::ShiftModifier : Qt::NoModifier, shift ? ShiftMask : 0);
        QCOMPARE(key.charactersIgnoringModifiers, ignoringModifiers);
        QCOMPARE(key.unmodifiedCharacters, unmodified);
    }

    void theModifiersAreTheMask_data() {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<quint32>("mask");
        QTest::newRow("none") << int(Qt::NoModifier) << quint32(0);
        QTest::newRow("Control") << int(Qt::ControlModifier) << quint32(0x1000);
        QTest::newRow("Alt") << int(Qt::AltModifier) << quint32(0x800);
        QTest::newRow("Shift") << int(Qt::ShiftModifier) << quint32(0x200);
        QTest::newRow("Super") << int(Qt::MetaModifier) << quint32(0x100);
        // The bits add up: 0x1000 + 0x800 + 0x200 + 0x100 = 0x1B00. The keypad flag adds nothing.
        QTest::newRow("all, keypad ignored")
            << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier | Qt::KeypadModifier)
            << quint32(0x1B00);
    }
    void theModifiersAreTheMask() {
        QFETCH(int, modifiers);
        QFETCH(quint32, mask);
        // The X state stays 0 in each row, so the mask has to come from Qt's modifiers. The text
        // passes through unchanged, whatever is held.
        const VirtualKeyEvent key = fromX(XK_k, Qt::KeyboardModifiers(modifiers), 0, "k");
        QCOMPARE(key.modifiers, mask);
        QCOMPARE(key.characters, QString("k"));
    }

    // Events without an X keycode (another Qt platform, a synthetic event).
    void qtKeysArePlacedAsOnAUSKeyboard_data() {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("ignoringModifiers");
        QTest::addColumn<QString>("unmodified");
        QTest::newRow("M") << int(Qt::Key_M) << int(Qt::NoModifier) << 46 << "m"
                           << "m";
        QTest::newRow("shift M") << int(Qt::Key_M) << int(Qt::ShiftModifier) << 46 << "M"
                                 << "m";
        // Qt reports the shifted symbol as the key, so it must be led back to the key that types
        // it: code 18, the place of 1.
        QTest::newRow("exclamation mark") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << 18 << "!"
                                          << "1";
        // Only the keypad flag separates this from the 7 in the digit row.
        QTest::newRow("keypad 7") << int(Qt::Key_7) << int(Qt::KeypadModifier) << 89 << "7"
                                  << "7";
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 76 << ""
                                      << "";
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << 53 << ""
                                << "";
        // Qt reports Shift and Tab as a key of its own; it shares Tab's place, 48.
        QTest::newRow("Backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << 48 << ""
                                 << "";
        QTest::newRow("a key of no place") << int(Qt::Key_LaunchMail) << int(Qt::NoModifier) << 0xFFFF << ""
                                           << "";
    }
    void qtKeysArePlacedAsOnAUSKeyboard() {
        QFETCH(int, qtKey);
        QFETCH(int, modifiers);
        QFETCH(int, code);
        QFETCH(QString, ignoringModifiers);
        QFETCH(QString, unmodified);
        // This constructor leaves the native scan code at 0, which marks the event as having no X
        // keycode.
        const QKeyEvent event(QEvent::KeyPress, qtKey, Qt::KeyboardModifiers(modifiers));
        const VirtualKeyEvent key = VirtualKeyEvent::from(event);
        QCOMPARE(key.keyCode, quint16(code));
        QCOMPARE(key.charactersIgnoringModifiers, ignoringModifiers);
        QCOMPARE(key.unmodifiedCharacters, unmodified);
    }

    void aRemoteKeyPressTakesTheShiftedCharactersLowerCased() {
        const RemoteKeyPress press = RemoteKeyPress::from(fromX(XK_h, Qt::ShiftModifier, ShiftMask, "H"));
        // With Shift the characters are "H"; the press keeps "h", so a binding matches whichever
        // case was typed.
        QCOMPARE(press, (RemoteKeyPress{4, true, "h"}));
    }

    void aRepeatIsMarked() {
        // The last argument is Qt's auto-repeat flag.
        const QKeyEvent event(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QVERIFY(VirtualKeyEvent::from(event).isRepeat);
    }
};

QTEST_GUILESS_MAIN(TestVirtualKeys)
#include "tst_VirtualKeys.moc"
