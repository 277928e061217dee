#include "Platform/KeyTap.h"
#include "VolumeKeys/MediaKeyTap.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace halvorane;

namespace {

int ignoreErrors(Display *, XErrorEvent *) { return 0; }

QStringList withoutTimes(const QStringList &lines) {
    QStringList result;
    for (const QString &line : lines)
        result.append(line.section(QLatin1Char(' '), 2));
    return result;
}

// Another X client: it presses keys through XTest, owns the focused window, and can hold a key.
class OtherClient {
public:
    OtherClient() : display(XOpenDisplay(nullptr)) {
        XSetErrorHandler(ignoreErrors);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapRaised(display, window);
        XSync(display, False);
        raiseVolume = XKeysymToKeycode(display, XF86XK_AudioRaiseVolume);
    }
    ~OtherClient() { XCloseDisplay(display); }

    bool waitUntilMapped() {
        for (XEvent event; XCheckTypedWindowEvent(display, window, MapNotify, &event);)
            mapped = true;
        return mapped;
    }
    void focus() {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    void key(bool press) {
        XTestFakeKeyEvent(display, raiseVolume, press, CurrentTime);
        XFlush(display);
    }
    // Key presses of the volume key that reached this client's window so far.
    int pressesReceived() {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress && event.xkey.keycode == raiseVolume)
                ++presses;
        }
        return presses;
    }
    void holdKey(bool hold) {
        if (hold)
            XGrabKey(display, raiseVolume, 0, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
        else
            XUngrabKey(display, raiseVolume, 0, DefaultRootWindow(display));
        XSync(display, False);
    }

    Display *display;
    Window window;
    unsigned raiseVolume;
    bool mapped = false;
    int presses = 0;
};

} // namespace

class TestX11KeyTap : public QObject {
    Q_OBJECT
    test::LogCapture systemLog;
    test::PrivateXServer server; // the test takes the focus and holds keys: not on the shared server
    std::unique_ptr<OtherClient> other;
    X11KeyTapBackend backend;
    QList<std::pair<MediaKey, bool>> presses;

    void hook(MediaKeyTap &tap, bool takes) {
        tap.claim = [takes](MediaKey) { return takes; };
        tap.onPress = [this](MediaKey key, bool isRepeat) { presses.append({key, isRepeat}); };
    }

private slots:
    void initTestCase() {
        if (const QString problem = server.start(); !problem.isEmpty())
            QSKIP(qPrintable(problem));
        other = std::make_unique<OtherClient>();
        QTRY_VERIFY(other->waitUntilMapped());
    }

    void init() {
        presses.clear();
        other->focus();
        other->pressesReceived();
        other->presses = 0;
    }

    void permissionsOnTheServer() {
        QVERIFY(backend.listenEventAccess());
        QVERIFY(backend.isTrusted());
        QVERIFY(backend.probeListenTap());
    }

    void takenPressIsKeptFromTheDesktop() {
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("needs xdotool");
        MediaKeyTap tap(backend);
        hook(tap, true);
        tap.startTap();
        QCOMPARE(tap.status(), "Running");
        QVERIFY(tap.accessibilityGranted() || backend.isTrusted());
        QCOMPARE(QProcess::execute("xdotool", {"key", "XF86AudioRaiseVolume"}), 0);
        QTRY_COMPARE(withoutTimes(tap.events()), (QStringList{"volumeUp down consumed", "volumeUp up consumed"}));
        QCOMPARE(presses, (QList<std::pair<MediaKey, bool>>{{MediaKey::volumeUp, false}}));
        QCOMPARE(other->pressesReceived(), 0);
        tap.stopTap();
    }

    void declinedPressReachesTheFocusedWindow() {
        MediaKeyTap tap(backend);
        hook(tap, false);
        tap.startTap();
        other->key(true);
        other->key(false);
        QTRY_COMPARE(withoutTimes(tap.events()), (QStringList{"volumeUp down", "volumeUp up"}));
        QTRY_COMPARE(other->pressesReceived(), 1);
        QVERIFY(presses.isEmpty());
        // Its release went to the focused window, not to the grab: the next press is asked again.
        hook(tap, true);
        other->key(true);
        other->key(false);
        QTRY_COMPARE(withoutTimes(tap.events()).mid(2),
                     (QStringList{"volumeUp down consumed", "volumeUp up consumed"}));
        QCOMPARE(presses, (QList<std::pair<MediaKey, bool>>{{MediaKey::volumeUp, false}}));
        tap.stopTap();
    }

    void heldKeyRepeats() {
        // The server repeats a held key (after its auto-repeat delay) as further presses.
        MediaKeyTap tap(backend);
        hook(tap, true);
        tap.startTap();
        other->key(true);
        QTRY_VERIFY_WITH_TIMEOUT(tap.events().size() >= 3, 5000);
        other->key(false);
        QTRY_VERIFY(tap.events().last().endsWith(" volumeUp up consumed"));
        const QStringList lines = withoutTimes(tap.events());
        QCOMPARE(lines.first(), "volumeUp down consumed");
        QCOMPARE(lines.at(1), "volumeUp down repeat consumed");
        QCOMPARE(lines.count("volumeUp down repeat consumed"), lines.size() - 2);
        QCOMPARE(presses.first(), std::pair(MediaKey::volumeUp, false));
        QCOMPARE(presses.at(1), std::pair(MediaKey::volumeUp, true));
        QCOMPARE(presses.size(), lines.size() - 1);
        tap.stopTap();
    }

    void listenOnlyKeepsNothing() {
        MediaKeyTap tap(backend);
        hook(tap, true);
        tap.setListensOnly(true);
        tap.startTap();
        QCOMPARE(tap.status(), "Running");
        other->key(true);
        other->key(false);
        QTRY_COMPARE(withoutTimes(tap.events()), (QStringList{"volumeUp down forwarded", "volumeUp up forwarded"}));
        QTRY_COMPARE(other->pressesReceived(), 1);
        QCOMPARE(presses, (QList<std::pair<MediaKey, bool>>{{MediaKey::volumeUp, false}}));
        tap.stopTap();
    }

    void keysHeldByAnotherProgram() {
        other->holdKey(true);
        MediaKeyTap tap(backend);
        QVERIFY(!tap.accessibilityGranted());
        QVERIFY(tap.inputMonitoringGranted());
        tap.startTap();
        QCOMPARE(tap.status(), "Tap creation failed (permission missing?)");
        QVERIFY(!tap.isRunning());
        other->holdKey(false);
        tap.refreshPermissions();
        QVERIFY(tap.accessibilityGranted());
        tap.startTap();
        QCOMPARE(tap.status(), "Running");
        tap.stopTap();
    }

    void stoppedTapLetsTheKeyThrough() {
        MediaKeyTap tap(backend);
        hook(tap, true);
        tap.startTap();
        tap.stopTap();
        other->key(true);
        other->key(false);
        QTRY_COMPARE(other->pressesReceived(), 1);
        QVERIFY(tap.events().isEmpty());
    }

    void cleanupTestCase() { other.reset(); }
};

QTEST_GUILESS_MAIN(TestX11KeyTap)
#include "tst_X11KeyTap.moc"
