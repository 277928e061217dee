/*
 * Drives the remote mode panel with real X key events on a private X server, so that focus
 * changes, key presses and the active-window property pass through a server as they do on a
 * desktop. A second X connection, OtherClient, sends them, and the Qt side learns of them later
 * through its event loop, which is why many checks wait with a spy or a QTRY_ macro. One
 * OtherClient is shared by the tests, and the active-window property it sets is removed before
 * each of them. The server has to run before QApplication and OtherClient connect.
 */
#include "AppShell/Views/Remote/RemoteModePanel.h"
#include "AppShell/Views/Remote/RemoteView.h"
#include "Platform/FrontApplication.h"
#include "support/Artefacts.h"
#include "support/LogCapture.h"
#include "support/OnScreenRemoteMode.h"
#include "support/PrivateXServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QShortcut>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace halvorane;
using namespace halvorane::test;
using Plain = TVRemoteKey::Plain;

namespace {

// Xlib's default handler ends the process on a protocol error. This one lets a request about a
// destroyed window fail without stopping the tests.
int ignoreErrors(Display *, XErrorEvent *) { return 0; }

// Another X client: it presses keys through XTest, and plays the window manager that names the
// active window.
class OtherClient {
public:
    OtherClient() : display(XOpenDisplay(nullptr)) {
        // The handler belongs to the process, not to this connection, so it covers errors on other
        // Xlib displays too.
        XSetErrorHandler(ignoreErrors);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
        // Name and class differ in case on purpose of the checks: the tests expect the class,
        // "XTerm", as the program's identifier.
        XClassHint hint{const_cast<char *>("xterm"), const_cast<char *>("XTerm")};
        XSetClassHint(display, window, &hint);
        XMapRaised(display, window);
        // Waits until the server has handled the requests. A window that isn't mapped yet can't be
        // given the input focus.
        XSync(display, False);
    }
    ~OtherClient() { XCloseDisplay(display); }

    void key(KeySym keysym, bool press) {
        // XTest takes keycodes, so the keysym is looked up in the server's current keyboard
        // mapping.
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press, CurrentTime);
        XFlush(display);
    }
    void tap(KeySym keysym, const QList<KeySym> &modifiers = {}) {
        // Modifiers go down before the key and up after it. Each is a key event of its own:
        // Shift+Right gives two presses and two releases.
        for (KeySym modifier : modifiers)
            key(modifier, true);
        key(keysym, true);
        key(keysym, false);
        for (KeySym modifier : modifiers)
            key(modifier, false);
    }
    // Takes the keyboard and names its window the active one.
    void takeFocus() {
        const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        // Xlib reads format 32 data as an array of longs, which is what a Window is, so its
        // address can be passed directly.
        XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&window), 1);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    void forgetActiveWindow() {
        XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False));
        XSync(display, False);
    }

    Display *display;
    Window window;
};

} // namespace

class TestRemoteModePanel : public QObject {
    Q_OBJECT
    LogCapture m_log;
    std::unique_ptr<OtherClient> m_other;

private slots:
    void initTestCase() { m_other = std::make_unique<OtherClient>(); }
    void init() {
        m_log.clear();
        m_other->forgetActiveWindow();
    }

    void thePanelTakesTheKeyboardAndKeepsEveryKey() {
        auto *content = new QWidget;
        content->setFixedSize(200, 100);
        auto *field = new QLineEdit(content);
        int shortcuts = 0;
        auto *shortcut = new QShortcut(QKeySequence(Qt::Key_H), content);
        connect(shortcut, &QShortcut::activated, [&shortcuts] { ++shortcuts; });
        RemoteModePanel panel(content);
        QList<VirtualKeyEvent> downs;
        QList<VirtualKeyEvent> ups;
        // Made before the panel is shown, so the signal can't come before anyone listens.
        QSignalSpy keyboard(&panel, &RemotePanel::becameKey);
        connect(&panel, &RemotePanel::keyDown, [&downs](const VirtualKeyEvent &event) { downs.append(event); });
        connect(&panel, &RemotePanel::keyUp, [&ups](const VirtualKeyEvent &event) { ups.append(event); });
        panel.moveTo(QPoint(1000, 10));
        panel.makeKeyAndOrderFront();
        QVERIFY(keyboard.wait());
        QVERIFY(panel.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(panel.window()->windowFlags().testFlag(Qt::FramelessWindowHint));
        // With the field focused, an H that got past the panel would type a letter or fire the
        // shortcut. Both are checked below.
        field->setFocus();
        m_other->tap(XK_h);
        m_other->tap(XK_Right, {XK_Shift_L});
        // H, Shift and Right make three presses, so Right is at index 2, with the Shift flag set.
        QTRY_COMPARE(downs.size(), 3);
        QCOMPARE(downs.at(0).keyCode, quint16(4));
        QCOMPARE(downs.at(0).charactersIgnoringModifiers, QString("h"));
        QCOMPARE(downs.at(2).keyCode, quint16(124));
        QVERIFY(downs.at(2).has(0x200));
        QTRY_COMPARE(ups.size(), 3);
        QCOMPARE(shortcuts, 0);
        QVERIFY(field->text().isEmpty());
        QSignalSpy lost(&panel, &RemotePanel::resignedKey);
        m_other->takeFocus();
        QVERIFY(lost.wait());
        panel.close();
        QVERIFY(!panel.window()->isVisible());
    }

    void keysPressedInRemoteModeReachTheTV() {
        OnScreenRemoteMode f(TVDriverKind::roku);
        f.remote().enterRemoteMode();
        // Keys pressed before the panel is active would go elsewhere.
        QTRY_VERIFY(f.panelWindow()->isActiveWindow());
        // A panel 224 pixels wide, for example, would start at x = 1280 - 224 - 24 = 1032.
        QCOMPARE(f.panelWindow()->geometry().topLeft(),
                 QPoint(1280 - f.panelWindow()->width() - 24, 10)); // the private server's 1280×800 screen
        QVERIFY(saveInBothAppearances(f.panelWindow(), "remote-mode-panel"));
        m_other->tap(XK_Up);
        m_other->tap(XK_5);
        m_other->tap(XK_Escape);
        m_other->tap(XK_Left, {XK_Shift_L});
        m_other->tap(XK_r);                    // red: a Roku has none
        m_other->tap(XK_Return, {XK_Super_L}); // modifiers other than Shift: ignored
        m_other->tap(XK_KP_Enter);
        // Seven strokes, four remote keys. The accepted keypad Enter comes last, so the list can
        // match only once the strokes before it have been handled.
        QTRY_COMPARE(f.tv->sent, (QList<TVRemoteKey>{Plain::up, Plain::back, Plain::rewind, Plain::ok}));
        QVERIFY(f.remote().state().held().isEmpty());
        QVERIFY(m_log.messages("ui").contains("Remote mode has the keyboard"));
    }

    void clickingAnotherProgramClosesRemoteMode() {
        OnScreenRemoteMode f(TVDriverKind::roku);
        f.remote().enterRemoteMode();
        QTRY_VERIFY(f.panelWindow()->isActiveWindow());
        // QPointer turns null when the widget is deleted, so the end of the window can be checked
        // without touching freed memory.
        QPointer<QWidget> window = f.panelWindow();
        m_other->takeFocus();
        QTRY_VERIFY(!f.remote().isOpen());
        // The number is formatted with the default locale, so the expected text has that locale's
        // decimal separator.
        QVERIFY(m_log.messages("ui").contains("Remote mode lost the keyboard: last input " +
                                              QLocale().toString(0.3, 'f', 1) + " s ago, front app XTerm"));
        QVERIFY(!f.remote().idleCloseTime());
        QTRY_VERIFY(!window); // the panel goes once its own events are handled
    }

    void theProgramInFront() {
        X11FrontApplication front;
        QCOMPARE(front.identifier(), std::optional<QString>());
        m_other->takeFocus();
        QCOMPARE(front.identifier(), std::optional<QString>("XTerm"));
        XDestroyWindow(m_other->display, m_other->window);
        XSync(m_other->display, False);
        // The root window's property still names the destroyed window, but its class can no longer
        // be read.
        QCOMPARE(front.identifier(), std::optional<QString>()); // the active window is gone
        // The old window is gone for good, so later tests get a client with a new one.
        m_other = std::make_unique<OtherClient>();
    }

    void cleanupTestCase() { m_other.reset(); }
};

int main(int argc, char *argv[]) {
    // Declared first and so destroyed last: the server outlives the application connected to it.
    PrivateXServer server; // the test takes the focus and presses keys: not on the shared server
    if (const QString problem = server.start(); !problem.isEmpty()) {
        qWarning("SKIP: %s", qPrintable(problem));
        // By a common convention of test runners, exit status 77 means skipped, not failed.
        return 77;
    }
    QApplication application(argc, argv);
    TestRemoteModePanel test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_RemoteModePanel.moc"
