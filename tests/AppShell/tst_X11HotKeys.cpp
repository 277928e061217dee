/*
 * Checks global shortcuts on X11 with simulated key presses: a second X client sends them through
 * XTest to a private X server, and the program's own connection has to turn them into actions. A
 * test builds a Keys object, which registers the shortcuts and collects the actions, plays keys
 * with m_other and waits for the list to fill. The server and the other client live for the whole
 * run, so a test that lets m_other hold a shortcut must give it back at its end.
 */
#include "AppShell/GlobalHotKeys.h"
#include "Platform/UserDefaults.h"
#include "Platform/X11Connection.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace halvorane;
using namespace halvorane::test;
using Action = GlobalHotKeys::Action;

namespace {

// Xlib's default handler ends the process on an error, and grabbing a combination that another
// client holds is answered with one. Xlib ignores the returned value.
int ignoreErrors(Display *, XErrorEvent *) { return 0; }

// Another X client: it presses keys through XTest and may hold a shortcut itself.
class OtherClient {
public:
    // The handler counts for the whole process, not just for this display. XOpenDisplay(nullptr)
    // goes by the DISPLAY variable, so the client is made only after the private server has
    // started.
    OtherClient() : display(XOpenDisplay(nullptr)) { XSetErrorHandler(ignoreErrors); }
    ~OtherClient() { XCloseDisplay(display); }

    // XTest works with physical keys, hence the way from keysym to key code. XFlush sends the
    // request at once but does not wait for the server.
    void key(KeySym keysym, bool press) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press, CurrentTime);
        XFlush(display);
    }
    // The key pressed and released while the modifiers are held.
    void chord(const QList<KeySym> &modifiers, KeySym keysym) {
        // The modifiers go down first because a grab is matched against the modifier state at the
        // moment the key is pressed.
        for (KeySym modifier : modifiers)
            key(modifier, true);
        key(keysym, true);
        key(keysym, false);
        for (KeySym modifier : modifiers)
            key(modifier, false);
    }
    void hold(KeySym keysym, unsigned modifiers) {
        XGrabKey(display, XKeysymToKeycode(display, keysym), modifiers, DefaultRootWindow(display), False,
                 GrabModeAsync, GrabModeAsync);
        // Waits until the server has dealt with the grab, so that a registration made afterwards
        // on another connection is sure to find the key taken.
        XSync(display, False);
    }

    Display *display;
};

// Pressing these two gives the state Mod1Mask | Mod4Mask that the held shortcuts in the tests
// below use.
const QList<KeySym> optionCommand{XK_Alt_L, XK_Super_L};

} // namespace

class TestX11HotKeys : public QObject {
    Q_OBJECT
    LogCapture m_log;
    PrivateXServer m_server; // the test grabs keys: not on the shared server
    // One folder for the whole class: the tests open the same defaults.conf in it, so a value that
    // one of them stores is there for those that follow.
    QTemporaryDir m_folder;
    // Null until initTestCase has started the server. Declared after m_server, so its connection
    // is closed before the server goes, even without cleanupTestCase.
    std::unique_ptr<OtherClient> m_other;

    struct Keys {
        UserDefaults defaults;
        GlobalHotKeys hotKeys;
        QList<Action> pressed;

        // onAction is set before the shortcuts are installed. On X11 the outcome is known when
        // installHandler returns, so tests read failed() straight after construction.
        explicit Keys(const QString &path) : defaults(path), hotKeys(defaults, HotKeyRegistrar::system()) {
            hotKeys.onAction = [this](Action action) { pressed.append(action); };
            hotKeys.installHandler();
        }
    };

private slots:
    void initTestCase() {
        // start() returns an empty text on success and otherwise the reason. A skip in
        // initTestCase skips all the tests of the class.
        if (const QString problem = m_server.start(); !problem.isEmpty())
            QSKIP(qPrintable(problem));
        m_other = std::make_unique<OtherClient>();
    }
    void init() { m_log.clear(); }

    void eachDefaultShortcutReachesItsAction_data() {
        // Keysym and action go through the table as plain integers, which QTest knows without a
        // declared meta-type, and are cast back in the test.
        QTest::addColumn<quint64>("keysym");
        QTest::addColumn<int>("action");
        QTest::newRow("Alt+Super+M") << quint64(XK_m) << int(Action::switchToMac);
        QTest::newRow("Alt+Super+X") << quint64(XK_x) << int(Action::turnOffTV);
        QTest::newRow("Alt+Super+Tab") << quint64(XK_Tab) << int(Action::nextInput);
        QTest::newRow("Alt+Super+K") << quint64(XK_k) << int(Action::remoteMode);
    }
    void eachDefaultShortcutReachesItsAction() {
        QFETCH(quint64, keysym);
        QFETCH(int, action);
        Keys keys(m_folder.filePath("defaults.conf"));
        QVERIFY(keys.hotKeys.failed().isEmpty());
        m_other->chord(optionCommand, KeySym(keysym));
        QTRY_COMPARE(keys.pressed, QList<Action>{Action(action)});
    }

    // A held key repeats as further presses without releases (the connection asks for it so).
    void aHeldShortcutsRepeatsAreNoNewPresses() {
        Keys keys(m_folder.filePath("defaults.conf"));
        for (KeySym key : optionCommand + QList<KeySym>{XK_k})
            m_other->key(key, true);
        QTRY_COMPARE(keys.pressed, QList<Action>{Action::remoteMode});
        X11Connection *x = X11Connection::shared();
        XEvent repeat{};
        repeat.xkey = XKeyEvent{KeyPress,
                                0,
                                False,
                                x->display(),
                                x->rootWindow(),
                                x->rootWindow(),
                                0,
                                CurrentTime,
                                0,
                                0,
                                0,
                                0,
                                Mod1Mask | Mod4Mask,
                                XKeysymToKeycode(x->display(), XK_k),
                                True};
        // Puts the made-up KeyPress at the head of the program's own event queue, and
        // dispatchPending then handles it within the call. A second action would therefore already
        // be in the list at the next comparison, which needs no waiting.
        XPutBackEvent(x->display(), &repeat);
        x->dispatchPending();
        QCOMPARE(keys.pressed, QList<Action>{Action::remoteMode});
        // Letting go ends the hold, so the chord after it has to count as a new press.
        for (KeySym key : QList<KeySym>{XK_k} + optionCommand)
            m_other->key(key, false);
        m_other->chord(optionCommand, XK_k);
        QTRY_COMPARE(keys.pressed, (QList<Action>{Action::remoteMode, Action::remoteMode}));
    }

    void lockKeysDoNotMatter() {
        Keys keys(m_folder.filePath("defaults.conf"));
        m_other->chord(optionCommand, XK_k);
        // Num Lock adds a bit to the modifier state, and a grab matches the exact state. One of
        // the two chords is played with the lock on, so both work only if the lock bit is allowed
        // for.
        m_other->key(XK_Num_Lock, true);
        m_other->key(XK_Num_Lock, false);
        m_other->chord(optionCommand, XK_m);
        // Toggled back, because the lock lives in the server and would carry over into the next
        // tests.
        m_other->key(XK_Num_Lock, true);
        m_other->key(XK_Num_Lock, false);
        QTRY_COMPARE(keys.pressed, (QList<Action>{Action::remoteMode, Action::switchToMac}));
    }

    void otherShortcutsAndUnregisteredOnesStartNothing() {
        Keys keys(m_folder.filePath("defaults.conf"));
        // The actions left out of the list give up their shortcuts.
        keys.hotKeys.setAvailable({Action::switchToMac});
        m_other->chord(optionCommand, XK_k); // unregistered now
        m_other->chord({XK_Alt_L}, XK_m);    // another modifier state
        m_other->chord(optionCommand, XK_m); // the marker that the presses above were seen
        QTRY_COMPARE(keys.pressed, QList<Action>{Action::switchToMac});
    }

    void aShortcutAnotherClientHoldsFailsToRegister() {
        m_other->hold(XK_x, Mod1Mask | Mod4Mask);
        Keys keys(m_folder.filePath("defaults.conf"));
        QCOMPARE(keys.hotKeys.failed(), QList<Action>{Action::turnOffTV});
        QVERIFY(m_log.messages("keys").contains("Hot key registration failed: Alt+Super+X turnOffTV status=10"));
        // The same key with other modifiers is still free.
        keys.hotKeys.setHotKey(HotKey{7, 0x1800, "X"}, Action::turnOffTV);
        m_other->chord({XK_Control_L, XK_Alt_L}, XK_x);
        QTRY_COMPARE(keys.pressed, QList<Action>{Action::turnOffTV});
        QVERIFY(keys.hotKeys.failed().isEmpty());
        try {
            // 0x900 shares the bit 0x800, Alt, with the 0x1800 for Control+Alt above and adds
            // 0x100, Super. With key code 7 this is Alt+Super+X, which m_other still holds. A
            // shortcut being set throws, while one refused in installHandler is only listed in
            // failed().
            keys.hotKeys.setHotKey(HotKey{7, 0x900, "X"}, Action::remoteMode);
            QFAIL("registered a held shortcut");
        } catch (const HotKeyFailure &failure) {
            QCOMPARE(failure.message(), QString("This shortcut couldn't be set up. Another app may be using it."));
        }
        // m_other outlives the test, so its grab would make Alt+Super+X fail in the tests after
        // this one.
        XUngrabKey(m_other->display, XKeysymToKeycode(m_other->display, XK_x), Mod1Mask | Mod4Mask,
                   DefaultRootWindow(m_other->display));
        XSync(m_other->display, False);
    }

    void aShortcutIsReleasedWhenItsActionGoes() {
        {
            Keys keys(m_folder.filePath("defaults.conf"));
            keys.hotKeys.setAvailable({});
            m_other->hold(XK_m, Mod1Mask | Mod4Mask); // free again, so another client can take it
        }
        // Finding the key taken proves that the first Keys had let go of it: had it not, the
        // server would have refused m_other's grab, ignoreErrors would have swallowed the error,
        // and this registration would succeed.
        Keys keys(m_folder.filePath("defaults.conf"));
        QCOMPARE(keys.hotKeys.failed(), QList<Action>{Action::switchToMac});
        XUngrabKey(m_other->display, XKeysymToKeycode(m_other->display, XK_m), Mod1Mask | Mod4Mask,
                   DefaultRootWindow(m_other->display));
        XSync(m_other->display, False);
    }

    void cleanupTestCase() { m_other.reset(); }
};

QTEST_GUILESS_MAIN(TestX11HotKeys)
#include "tst_X11HotKeys.moc"
