// The program as a user starts it, on an X server of its own without a tray and on a session bus
// of its own: its panel opens as a window, and a second start brings the running copy forward
// (its panel, or set-up while no TV is chosen) and quits, with and without a tray, and without
// waiting long on a copy that does not answer; `--action` has the running copy do a hot-key
// action, and fails without starting a copy when none runs, none answers or the name is no action.

#include "Platform/UserDefaults.h"
#include "support/BundledProgram.h"
#include "support/FakeUPnPRenderer.h"
#include "support/PrivateXServer.h"
#include "support/TVRecord.h"
#include "support/Trayer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// A window of the program's may go while the test looks at it: that is no failure of the test.
int ignoreXError(Display *, XErrorEvent *) { return 0; }

// The top-level windows of that title (the program's windows are the root's children: no window
// manager runs).
QList<Window> windowsTitled(Display *display, const QString &title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    QList<Window> found;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count; ++i) {
        char *name = nullptr;
        if (XFetchName(display, children[i], &name) && name && QString::fromUtf8(name) == title)
            found.append(children[i]);
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return found;
}

// Whether a window of that title is on the screen.
bool isMapped(Display *display, const QString &title) {
    for (const Window window : windowsTitled(display, title)) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            return true;
    }
    return false;
}

// Closes the windows of that title as a window manager's close button does.
void closeAsTheWindowManagerDoes(Display *display, const QString &title) {
    for (const Window window : windowsTitled(display, title)) {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    XFlush(display);
}

} // namespace

class TestRunningCopy : public QObject {
    Q_OBJECT
    PrivateXServer m_x;
    Display *m_display = nullptr;

    // A program with a UPnP TV chosen, or none.
    void choose(BundledProgram &program, const FakeUPnPRenderer *tv) {
        if (tv)
            UserDefaults(program.configFolder() + "/Halvorane/Halvorane.conf")
                .setData("selectedTV", TVRecord(*tv).record().encoded());
    }

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus");
        if (const QString why = m_x.start(); !why.isEmpty())
            QSKIP(qPrintable(why));
        m_display = XOpenDisplay(m_x.display().toLatin1().constData());
        QVERIFY(m_display);
        XSetErrorHandler(ignoreXError);
    }
    void cleanupTestCase() {
        if (m_display)
            XCloseDisplay(m_display);
    }

    // No tray: the panel is on the screen as a window of its own once the program has started.
    void withoutATrayThePanelOpensAsAWindow() {
        FakeUPnPRenderer tv;
        BundledProgram program;
        choose(program, &tv);
        QVERIFY(program.start());
        QTRY_VERIFY_WITH_TIMEOUT(isMapped(m_display, "Halvorane"), 15000);
        QVERIFY(program.logText().contains("[INFO] [ui] Tray: none in this session, the panel opens as a window\n"));
        QCOMPARE(program.terminate(), 0);
    }

    void aSecondStartBringsTheRunningCopyForward_data() {
        QTest::addColumn<bool>("tvChosen");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("window");
        QTest::newRow("panel window") << true << false << "Halvorane";
        QTest::newRow("set-up") << false << false << "Set Up Halvorane";
        QTest::newRow("panel under the tray icon") << true << true << "Halvorane panel";
        QTest::newRow("set-up with a tray") << false << true << "Set Up Halvorane";
    }
    void aSecondStartBringsTheRunningCopyForward() {
        QFETCH(bool, tvChosen);
        QFETCH(bool, tray);
        QFETCH(QString, window);
        if (tray && QStandardPaths::findExecutable("trayer").isEmpty())
            QSKIP("needs trayer");
        std::optional<Trayer> trayer;
        if (tray) {
            trayer.emplace();
            QTRY_VERIFY(XGetSelectionOwner(m_display, XInternAtom(m_display, "_NET_SYSTEM_TRAY_S0", False)) != None);
        }
        FakeUPnPRenderer tv;
        BundledProgram first;
        choose(first, tvChosen ? &tv : nullptr);
        QVERIFY(first.start());
        QTRY_VERIFY_WITH_TIMEOUT(first.logText().contains("[app] Launch: Halvorane 1.0"), 15000);
        if (!tray || !tvChosen) { // what the start shows goes away as the user closes it
            const QString shown = tvChosen ? "Halvorane" : "Set Up Halvorane";
            QTRY_VERIFY_WITH_TIMEOUT(isMapped(m_display, shown), 15000);
            closeAsTheWindowManagerDoes(m_display, shown);
            QTRY_VERIFY(!isMapped(m_display, shown));
        }
        if (!tray && !tvChosen) // set-up closed without a tray: the panel stays as the way back
            QTRY_VERIFY(isMapped(m_display, "Halvorane"));
        QVERIFY(!isMapped(m_display, window));

        BundledProgram second(&first);
        QVERIFY(second.start());
        QCOMPARE(second.waitForExit(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(isMapped(m_display, window), 10000);
        const QString log = first.logText();
        QCOMPARE(log.count("[app] Launch: Halvorane is already running in this session, this copy quits\n"), 1);
        QCOMPARE(log.count("[INFO] [app] Launch: the running copy was asked to come forward\n"), 1);
        QCOMPARE(first.terminate(), 0);
    }

    // A running copy that does not answer (stopped here) does not hold the second start: it waits a
    // few seconds, far less than the bus's own time-out, and says so (`waitForExit` gives it 15 s).
    void aSilentCopyDoesNotHoldUpTheSecondStart() {
        BundledProgram first;
        QVERIFY(first.start());
        QTRY_VERIFY_WITH_TIMEOUT(isMapped(m_display, "Set Up Halvorane"), 15000);
        ::kill(pid_t(first.pid()), SIGSTOP);
        BundledProgram second(&first);
        QVERIFY(second.start());
        QCOMPARE(second.waitForExit(), 0);
        ::kill(pid_t(first.pid()), SIGCONT);
        QVERIFY2(first.logText().contains("[ERROR] [app] Launch: the running copy did not answer "
                                          "(org.freedesktop.DBus.Error.NoReply: "),
                 qPrintable(first.logText()));
        QCOMPARE(first.terminate(), 0);
    }

    // The action goes through the hot keys' own handler, so a second one turns remote mode off
    // again; the asking start never takes the running copy's place.
    void anActionReachesTheRunningCopy() {
        BundledProgram first;
        UserDefaults(first.configFolder() + "/Halvorane/Halvorane.conf")
            .setData("selectedTV", TVRecord(TVDriverKind::roku).host("127.0.0.1").record().encoded());
        QVERIFY(first.start());
        QTRY_VERIFY_WITH_TIMEOUT(first.logText().contains("[app] Launch: Halvorane 1.0"), 15000);
        for (const char *state : {"[INFO] [ui] Remote mode on: ", "[INFO] [ui] Remote mode off\n"}) {
            BundledProgram asking(&first);
            QVERIFY(asking.start({}, {"--action", "remoteMode"}));
            QCOMPARE(asking.waitForExit(), 0);
            QTRY_VERIFY2_WITH_TIMEOUT(first.logText().contains(state), qPrintable(first.logText()), 10000);
        }
        const QString log = first.logText();
        QCOMPARE(log.count("[INFO] [keys] Hot key action from the command line: remoteMode\n"), 2);
        QCOMPARE(log.count("[INFO] [app] Launch: the running copy was asked to do remoteMode\n"), 2);
        QVERIFY(!log.contains("already running"));
        QCOMPARE(first.terminate(), 0);
    }

    void anActionThatIsNotDoneFails_data() {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown name") << "running"
                                      << "volumeUp" << 2
                                      << "Unknown action \"volumeUp\"; the actions are switchToMac, turnOffTV, "
                                         "nextInput and remoteMode\n";
        QTest::newRow("no running copy") << "none"
                                         << "remoteMode" << 1
                                         << "Halvorane is not running in this session: remoteMode was not done\n";
        QTest::newRow("a copy that does not answer")
            << "stopped"
            << "turnOffTV" << 1 << "The running copy did not do turnOffTV (org.freedesktop.DBus.Error.NoReply: ";
    }
    // Said on standard error and in the log; nothing done, and no copy started in the asking
    // one's place (it ends by itself).
    void anActionThatIsNotDoneFails() {
        QFETCH(QString, copy);
        QFETCH(QString, name);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        BundledProgram first;
        if (copy != "none") {
            QVERIFY(first.start());
            QTRY_VERIFY_WITH_TIMEOUT(first.logText().contains("[app] Launch: Halvorane 1.0"), 15000);
        }
        if (copy == "stopped")
            ::kill(pid_t(first.pid()), SIGSTOP);
        BundledProgram asking(&first);
        QVERIFY(asking.start({}, {"--action", name}));
        QCOMPARE(asking.waitForExit(), exitCode);
        if (copy == "stopped")
            ::kill(pid_t(first.pid()), SIGCONT);
        QVERIFY2(asking.errorText().startsWith(message), qPrintable(asking.errorText()));
        const QString log = first.logText();
        QVERIFY2(log.contains("[ERROR] [app] Launch: " + message), qPrintable(log));
        QVERIFY(!log.contains("Hot key action from the command line"));
        QCOMPARE(log.count("[app] Launch: Halvorane 1.0"), copy == "none" ? 0 : 1);
        if (copy != "none")
            QCOMPARE(first.terminate(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRunningCopy)
#include "tst_RunningCopy.moc"
