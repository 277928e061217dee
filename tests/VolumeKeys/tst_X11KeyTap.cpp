/*
 * Checks a key tap on the X11 backend against a private X server, with a second X client acting as
 * the rest of the desktop. That client sends key events and counts the presses that reach its
 * focused window, so a test can compare what the tap logged, what its handler was told and what
 * other programs still saw. The server, the client and the backend are shared by all test
 * functions: initTestCase must start the server before creating the client, and init restores
 * focus and clears the records before each function. Each test that starts a tap makes its own.
 */
#include "Platform/Error.h"
#include "Platform/KeyTap.h"
#include "Platform/Keychain.h"
#include "TVKit/TVSecrets.h"
#include "VolumeKeys/MediaKeyTap.h"
#include "support/LogCapture.h"
#include "support/PrivateSecretService.h"
#include "support/PrivateXServer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>
#include <atomic>
#include <future>
#include <poll.h>
#include <thread>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace halvorane;

namespace {

// Xlib's default handler ends the process on a protocol error, such as the BadAccess of a grab
// another client already holds. XSetErrorHandler applies to the whole process, not to one
// connection.
int ignoreErrors(Display *, XErrorEvent *) { return 0; }

// Drops the first two space-separated fields of each line and keeps the rest, so "x y volumeUp
// down consumed" becomes "volumeUp down consumed". A line with fewer than three fields becomes an
// empty string.
QStringList withoutTimes(const QStringList &lines) {
    QStringList result;
    for (const QString &line : lines)
        result.append(line.section(QLatin1Char(' '), 2));
    return result;
}

// Another X client: it presses keys through XTest, owns the focused window, and can hold a key.
class OtherClient {
public:
    // XOpenDisplay(nullptr) follows DISPLAY as it stands at this moment, so construct this only
    // once the server is up.
    OtherClient() : display(XOpenDisplay(nullptr)) {
        XSetErrorHandler(ignoreErrors);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
        // The events are chosen before the window is mapped, or its MapNotify could be missed;
        // StructureNotifyMask is what delivers that event.
        XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapRaised(display, window);
        XSync(display, False);
        raiseVolume = XKeysymToKeycode(display, XF86XK_AudioRaiseVolume);
    }
    ~OtherClient() { XCloseDisplay(display); }

    bool waitUntilMapped() {
        // Takes only MapNotify out of the queue and does not block. The answer is kept in a field
        // because the event is gone after the call that finds it.
        for (XEvent event; XCheckTypedWindowEvent(display, window, MapNotify, &event);)
            mapped = true;
        return mapped;
    }
    void focus() {
        // The server refuses focus to a window that is not viewable, so waitUntilMapped must have
        // answered true first.
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    void key(bool press) { key(XF86XK_AudioRaiseVolume, press); }
    // The server treats the event like one from a keyboard, so key grabs apply to it. XFlush sends
    // it without waiting, so callers have to wait for the effect.
    void key(KeySym keysym, bool press) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press, CurrentTime);
        XFlush(display);
    }
    void tapKey(KeySym keysym) {
        key(keysym, true);
        key(keysym, false);
    }
    // The volume key pressed and released while the modifiers (keysym names) are held.
    void keyWith(const QStringList &modifiers) {
        for (const QString &modifier : modifiers)
            key(XStringToKeysym(qPrintable(modifier)), true);
        // The modifiers are already down here, so the volume key's events carry them in their
        // state.
        key(true);
        key(false);
        for (const QString &modifier : modifiers)
            key(XStringToKeysym(qPrintable(modifier)), false);
    }
    // Key presses of the volume key that reached this client so far.
    int pressesReceived() {
        readEvents();
        return pressed.count(raiseVolume);
    }
    // Waits (blocking, at most `timeout`) until a press of the key reaches this client.
    bool waitForPress(KeySym keysym, std::chrono::milliseconds timeout) {
        // Blocks its thread without running a Qt event loop, so call it away from the thread that
        // has to keep handling events.
        const unsigned keycode = XKeysymToKeycode(display, keysym);
        const QDeadlineTimer deadline(timeout);
        // The queue is read before each poll: Xlib may already have taken the event off the
        // socket, and poll would then wait for data that has already come.
        for (readEvents(); !pressed.contains(keycode); readEvents()) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            if (deadline.hasExpired() || poll(&connection, 1, int(deadline.remainingTime())) <= 0)
                return false;
        }
        return true;
    }
    // A grab matches the exact modifier state: 0 means the bare key, ControlMask means Control and
    // no other modifier. Releasing needs the same value as holding.
    void holdKey(bool hold, unsigned modifiers = 0) {
        if (hold)
            XGrabKey(display, raiseVolume, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
        else
            XUngrabKey(display, raiseVolume, modifiers, DefaultRootWindow(display));
        // Waits until the server has handled the request, so a tap started next already meets the
        // changed grab.
        XSync(display, False);
    }
    void forgetPresses() {
        // Presses still waiting on the connection are read first, or they would be counted after
        // the clearing.
        readEvents();
        pressed.clear();
    }

    Display *display;
    Window window;
    unsigned raiseVolume;
    bool mapped = false;

private:
    // XNextEvent cannot block here, since XPending has just reported an event. Everything but a
    // key press is thrown away, MapNotify included, so waitUntilMapped has to be done before this
    // first runs.
    void readEvents() {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress)
                pressed.append(event.xkey.keycode);
        }
    }

    QList<unsigned> pressed;
};

} // namespace

class TestX11KeyTap : public QObject {
    Q_OBJECT
    test::LogCapture systemLog;
    test::PrivateXServer server;        // the test takes the focus and holds keys: not on the shared server
    test::PrivateSecretService secrets; // and stops its Secret Service
    QString secretsProblem;
    std::unique_ptr<OtherClient> other;
    X11KeyTapBackend backend;
    QList<std::pair<MediaKey, bool>> presses;

    // Gives the tap one fixed answer for every key and records the presses it reports. Calling it
    // again replaces both callbacks, which lets a test change the answer while the tap runs.
    void hook(MediaKeyTap &tap, bool takes) {
        tap.claim = [takes](MediaKey) { return takes; };
        tap.onPress = [this](MediaKey key, bool isRepeat) { presses.append({key, isRepeat}); };
    }

private slots:
    void initTestCase() {
        if (const QString problem = server.start(); !problem.isEmpty())
            QSKIP(qPrintable(problem));
        // Kept rather than skipped on, because only the keychain test needs the Secret Service; a
        // skip here would drop every test.
        secretsProblem = secrets.start();
        other = std::make_unique<OtherClient>();
        QTRY_VERIFY(other->waitUntilMapped());
    }

    void init() {
        presses.clear();
        systemLog.clear();
        // Focus comes back first because a test or a helper program may have moved it; then
        // presses left over from the previous test are dropped.
        other->focus();
        other->forgetPresses();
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
        QTRY_COMPARE(presses, (QList<std::pair<MediaKey, bool>>{{MediaKey::volumeUp, false}}));
        // Checked only after the tap has logged both events; earlier, a count of zero would prove
        // nothing.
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
        // mid(2) leaves out the two lines of the declined press, so only the second press is
        // compared.
        QTRY_COMPARE(withoutTimes(tap.events()).mid(2),
                     (QStringList{"volumeUp down consumed", "volumeUp up consumed"}));
        QTRY_COMPARE(presses, (QList<std::pair<MediaKey, bool>>{{MediaKey::volumeUp, false}}));
        tap.stopTap();
    }

    void pressesWithModifiersAreTaken_data() {
        QTest::addColumn<QStringList>("modifiers");
        QTest::addColumn<bool>("numLock");
        QTest::newRow("Shift") << QStringList{"Shift_L"} << false;
        QTest::newRow("Control") << QStringList{"Control_L"} << false;
        QTest::newRow("Alt") << QStringList{"Alt_L"} << false;
        QTest::newRow("Super") << QStringList{"Super_L"} << false;
        QTest::newRow("Shift, Control and Super") << QStringList{"Shift_L", "Control_L", "Super_L"} << false;
        // Num Lock is a modifier bit of its own in X, so a grab for Control alone does not match
        // Control with Num Lock on.
        QTest::newRow("Control with Num Lock on") << QStringList{"Control_L"} << true;
    }
    void pressesWithModifiersAreTaken() {
        QFETCH(QStringList, modifiers);
        QFETCH(bool, numLock);
        MediaKeyTap tap(backend);
        hook(tap, true);
        tap.startTap();
        QCOMPARE(tap.status(), "Running");
        if (numLock)
            other->tapKey(XK_Num_Lock);
        other->keyWith(modifiers);
        // A second tap switches the lock off again, as later tests use the same server. No check
        // stands between the two taps, so none can return early and leave it on.
        if (numLock)
            other->tapKey(XK_Num_Lock);
        QTRY_COMPARE(withoutTimes(tap.events()), (QStringList{"volumeUp down consumed", "volumeUp up consumed"}));
        QTRY_COMPARE(presses, (QList<std::pair<MediaKey, bool>>{{MediaKey::volumeUp, false}}));
        QCOMPARE(other->pressesReceived(), 0);
        QVERIFY(systemLog.messages("keys").filter("held by another program").isEmpty());
        tap.stopTap();
    }

    void aCombinationHeldElsewhereIsLeftAlone() {
        other->holdKey(true, ControlMask);
        // A failing check returns from the function at once; the guard still releases the grab for
        // the tests that follow.
        const auto release = qScopeGuard([this] { other->holdKey(false, ControlMask); });
        MediaKeyTap tap(backend);
        hook(tap, true);
        tap.startTap();
        QCOMPARE(tap.status(), "Running");
        QCOMPARE(systemLog.messages("keys").filter("held by another program"),
                 QStringList{"Event tap: keys held by another program: Control+XF86AudioRaiseVolume"});
        other->keyWith({"Control_L"});
        QTRY_COMPARE(other->pressesReceived(), 1); // the other program's grab has it
        other->keyWith({"Shift_L"});
        QTRY_COMPARE(withoutTimes(tap.events()), (QStringList{"volumeUp down consumed", "volumeUp up consumed"}));
        // Still 1, the earlier Control press: the Shift press did not reach the other client.
        QCOMPARE(other->pressesReceived(), 1);
        tap.stopTap();
    }

    void aPressWaitingOnTheKeychainLeavesTheKeyboardFree() {
        if (!secretsProblem.isEmpty())
            QSKIP(qPrintable(secretsProblem));
        secrets.stop(); // the Secret Service is there but never answers
        const auto resume = qScopeGuard([this] { secrets.resume(); });
        // A promise can be fulfilled only once, and a second set_value would throw, so the handler
        // must run for a single press.
        std::promise<void> handling;
        std::future<void> handlerStarted = handling.get_future();
        std::atomic<bool> inHandler = false;
        std::optional<QString> secret = QStringLiteral("not looked up");
        qint64 lookupTime = -1;
        // Declared after the values its handler captures by reference, so the tap is destroyed
        // before them.
        MediaKeyTap tap(backend);
        tap.claim = [](MediaKey) { return true; };
        tap.onPress = [&](MediaKey, bool) {
            inHandler = true;
            handling.set_value();
            QElapsedTimer timer;
            timer.start();
            try {
                secret = loadTVSecret("sony:frozen");
            } catch (const Error &error) {
                secret = error.message();
            }
            // Written after the secret, because leaving -1 is what tells the waiting test that the
            // lookup has ended.
            lookupTime = timer.elapsed();
            inHandler = false;
        };
        tap.startTap();
        // Another program: the volume key, then an ordinary key while the press's handler waits.
        bool typedWhileHandling = false;
        // Typing runs on its own thread because it blocks, while the test's thread runs the event
        // loop. The test leaves the client alone until the join.
        std::thread typist([&] {
            other->key(true);
            other->key(false);
            if (handlerStarted.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
                return;
            other->tapKey(XK_a);
            // The flag is read after the wait, so true means the letter arrived while the handler
            // was still busy, not merely at some time.
            typedWhileHandling = other->waitForPress(XK_a, std::chrono::seconds(2)) && inHandler;
        });
        QTRY_VERIFY_WITH_TIMEOUT(lookupTime >= 0, 40000);
        typist.join();
        QVERIFY2(typedWhileHandling, "the keyboard was held while the press was handled");
        QCOMPARE(secret, "The TV's key couldn't be read from the keyring. Check that the keyring is unlocked.");
        // The lookup may take the keychain's own call timeout plus one second.
        const qint64 bound = std::chrono::milliseconds(SecretServiceKeychain::callTimeout).count();
        QVERIFY2(lookupTime < bound + 1000, qPrintable(QString::number(lookupTime)));
        QVERIFY(systemLog.messages("network").contains("TV key lookup failed: 24"));
        QTRY_COMPARE(withoutTimes(tap.events()), (QStringList{"volumeUp down consumed", "volumeUp up consumed"}));
        tap.stopTap();
    }

    void heldKeyRepeats() {
        // The server repeats a held key (after its auto-repeat delay) as further presses.
        MediaKeyTap tap(backend);
        hook(tap, true);
        tap.startTap();
        other->key(true);
        // Three lines are the first press and at least two repeats, as no release has been sent
        // yet.
        QTRY_VERIFY_WITH_TIMEOUT(tap.events().size() >= 3, 5000);
        other->key(false);
        QTRY_VERIFY(tap.events().last().endsWith(" volumeUp up consumed"));
        // Copied only after the release is logged, because the list grows while the key is held.
        const QStringList lines = withoutTimes(tap.events());
        QCOMPARE(lines.first(), "volumeUp down consumed");
        QCOMPARE(lines.at(1), "volumeUp down repeat consumed");
        // All but the first press and the final release must be repeats, and all but the release
        // are reported: 5 lines mean 3 repeats and 4 reported presses.
        QCOMPARE(lines.count("volumeUp down repeat consumed"), lines.size() - 2);
        QTRY_COMPARE(presses.size(), lines.size() - 1);
        QCOMPARE(presses.first(), std::pair(MediaKey::volumeUp, false));
        QCOMPARE(presses.at(1), std::pair(MediaKey::volumeUp, true));
        tap.stopTap();
    }

    void listenOnlyKeepsNothing() {
        MediaKeyTap tap(backend);
        hook(tap, true);
        // The claim still answers true, so the forwarding checked below comes from this setting
        // and not from a declined press.
        tap.setListensOnly(true);
        tap.startTap();
        QCOMPARE(tap.status(), "Running");
        other->key(true);
        other->key(false);
        QTRY_COMPARE(withoutTimes(tap.events()), (QStringList{"volumeUp down forwarded", "volumeUp up forwarded"}));
        QTRY_COMPARE(other->pressesReceived(), 1);
        QTRY_COMPARE(presses, (QList<std::pair<MediaKey, bool>>{{MediaKey::volumeUp, false}}));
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
        // The grant is read again after the other client lets go, and the same tap object is then
        // started a second time.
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

    // Closes the connection while the server still runs: losing the server is an I/O error, which
    // ignoreErrors does not catch and which ends the process.
    void cleanupTestCase() { other.reset(); }
};

QTEST_GUILESS_MAIN(TestX11KeyTap)
#include "tst_X11KeyTap.moc"
