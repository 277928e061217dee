/*
 * Tests the notice that appears when another program holds the volume keys: its text per desktop,
 * the button that helps, and how the keys are taken once they are free. A router tries the grab
 * through a backend and the notice follows the router's route, from noPermission to toTV. Most
 * tests use a recording backend whose trusted flag decides whether the grab succeeds; one uses
 * real X grabs. The desktop comes from XDG_CURRENT_DESKTOP, which is set before the router and
 * notice are built. GNOME's bindings are changed through GSettings, kept in memory.
 */
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Notices/VolumeKeyHolderView.h"
#include "AppShell/Views/Notices/VolumeKeyNotice.h"
#include "AppShell/Views/Settings/SettingsWindow.h"
#include "AppShell/Views/Setup/SetupWindowController.h"
#include "Platform/DesktopVolumeKeys.h"
#include "support/Artefacts.h"
#include "support/FakeLoginItems.h"
#include "support/FakeServices.h"
#include "support/FakeTVDiscovery.h"
#include "support/KeyNoticeFixture.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"
#include "support/RecordingKeyTapBackend.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// GIO names a struct field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

using namespace halvorane;
using namespace halvorane::test;

namespace {

// The router of the edition that takes the keys, and its notice.
struct Fixture : KeyNoticeFixture {
    // Gets one entry each time the notice runs its callback, which shows both whether and how
    // often it ran.
    QStringList before;
    VolumeKeyNotice notice;

    explicit Fixture(KeyTapBackend &backend)
        : KeyNoticeFixture(backend), notice(router, "Halvorane", [this] { before << "before"; }) {
        // Makes the first attempt at the keys once the notice exists, so the backend has to be set
        // up before the fixture is built.
        router.refreshKeyTap();
    }
};

// GNOME's media-key setting, read and written through GSettings.
QStringList gnomeBinding(const char *key) {
    // GSettings ends the program if the schema is not installed, so the machine that runs these
    // tests needs it.
    GSettings *settings = g_settings_new("org.gnome.settings-daemon.plugins.media-keys");
    gchar **values = g_settings_get_strv(settings, key);
    QStringList list;
    for (gchar **value = values; *value; ++value)
        list.append(QString::fromUtf8(*value));
    // The array and its strings belong to the caller, and the list holds its own copies by now.
    g_strfreev(values);
    g_object_unref(settings);
    return list;
}
void setGnomeBinding(const char *key, const QList<const char *> &values) {
    GSettings *settings = g_settings_new("org.gnome.settings-daemon.plugins.media-keys");
    QList<const char *> strings = values;
    // GSettings finds the end of the array by a null pointer. It is added to a copy, so the
    // caller's list stays as it was.
    strings.append(nullptr);
    g_settings_set_strv(settings, key, strings.constData());
    g_object_unref(settings);
}

// Presses the dialog's button of that text once the dialog is up.
void answerDialog(const QString &button) {
    // Has to be called before the click that opens the dialog, because that click waits for the
    // answer. The timer fires inside the dialog's own event loop and finds it there. If no button
    // has the text, nothing is pressed.
    QTimer::singleShot(0, [button] {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        for (QAbstractButton *each : box->buttons())
            if (each->text() == button)
                each->click();
    });
}

// Compared with whole log messages, so a change of the program's wording has to be repeated here.
const QString taking = "Volume keys no longer held by another program: taking them";

} // namespace

// The log is shared and emptied before each test, so counts of messages start at zero. The data
// folder lasts for the whole run.
class TestVolumeKeyHolderView : public QObject {
    Q_OBJECT
    LogCapture m_log;
    QTemporaryDir m_data;

private slots:
    void initTestCase() {
        // GIO chooses its backend once, so this has to come before the first use of GSettings. The
        // bindings then live in this process and the user's own stay untouched.
        qputenv("GSETTINGS_BACKEND", "memory");
        // Desktop entries are looked up under this folder, which lets a test supply a settings
        // page of its own.
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
    }
    void init() { m_log.clear(); }
    // Tests that name no desktop thus do not inherit the one of the test before.
    void cleanup() { qunsetenv("XDG_CURRENT_DESKTOP"); }

    void theHolderAndTheStepPerDesktop_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("button");
        const QString free = "Halvorane takes the keys as soon as they are free.";
        // A desktop whose holder of the keys is known: who holds them, the step that frees them, the
        // button that helps.
        const auto known = [&free](const char *tag, const char *desktop, const QString &holder, const QString &step,
                                   const char *button) {
            QTest::newRow(tag) << desktop
                               << QStringList{"To use your keyboard's volume keys with the TV, Halvorane has to take "
                                              "them from " +
                                                  holder + ", which holds them now.",
                                              step, free}
                               << button;
        };
        known("GNOME", "GNOME", "GNOME",
              "GNOME's Settings can't change these keys. Remove GNOME's own bindings for them here; Halvorane keeps "
              "them so that you can put them back.",
              "Remove GNOME's Volume Keys…");
        known("Cinnamon", "X-Cinnamon", "Cinnamon",
              "In Keyboard settings, open Shortcuts > Sound and Media and remove the shortcuts of Volume mute, Volume "
              "down and Volume up, and those under Quiet Keys.",
              "Open Keyboard Settings");
        known("MATE", "MATE", "MATE's settings daemon",
              "In Keyboard Shortcuts, under Sound, disable Volume mute, Volume down and Volume up and their quiet "
              "versions: click each one and press Backspace.",
              "Open Keyboard Shortcuts");
        known("KDE", "KDE", "Plasma's Audio Volume",
              "In Plasma's Shortcuts settings, under Audio Volume, remove the shortcuts of Increase Volume, Decrease "
              "Volume and Mute.",
              "Open Shortcuts Settings");
        known("Xfce", "XFCE", "the panel's PulseAudio Plugin",
              "In Panel Preferences > Items, open the PulseAudio Plugin's properties and turn off “Enable keyboard "
              "shortcuts for volume control”.",
              "Open Panel Preferences");
        // With no known holder there is no step to describe, so two lines remain, the first naming
        // the keys that are held. The empty button text stands for no button.
        QTest::newRow("another desktop")
            << "LXQt"
            << QStringList{"Another program holds the volume up and mute keys, so they don't reach Halvorane.", free}
            << "";
    }
    void theHolderAndTheStepPerDesktop() {
        QFETCH(QString, desktop);
        QFETCH(QStringList, lines);
        QFETCH(QString, button);
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        RecordingKeyTapBackend backend;
        // The grab is refused, and the two held keys are those that the line for an unknown
        // desktop names, volume up and mute.
        backend.trusted = false;
        backend.held = {0, 7};
        Fixture f(backend);
        QCOMPARE(f.router.route(), VolumeKeyRoute::noPermission);
        QCOMPARE(f.notice.lines(), lines);
        QVERIFY(!f.notice.isHidden());
        // The button may be null, which is compared as an empty text.
        QCOMPARE(f.notice.settingsButton() ? f.notice.settingsButton()->text() : QString(), button);
    }

    void theDesktopsSettingsPageOpens() {
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        QDir(m_data.path()).mkpath("applications");
        const QString opened = m_data.filePath("opened");
        // A made-up settings page: launching it creates the file "opened", so the test can tell
        // that it really ran without opening a window.
        QFile entry(m_data.filePath("applications/kcm_keys.desktop"));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write(("[Desktop Entry]\nType=Application\nName=Shortcuts\nExec=touch " + opened + "\n").toUtf8());
        // Closing writes the buffered text to disk, where the launcher reads it.
        entry.close();
        RecordingKeyTapBackend backend;
        backend.trusted = false;
        Fixture f(backend);
        f.notice.settingsButton()->click();
        QCOMPARE(f.before, QStringList{"before"});
        // The launched command runs as a process of its own, so its file may appear only after the
        // click has returned.
        QTRY_VERIFY(QFile::exists(opened));
        QVERIFY(m_log.messages("keys").contains("Open settings kcm_keys.desktop: true"));
    }

    // GNOME's fixed volume keys, which its Settings don't show, are removed and put back as they were.
    void gnomesBindingsAreRemovedAndPutBack() {
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        // Adds a binding of the user's to a system one, to show that the whole list is kept and
        // not just replaced by the defaults.
        setGnomeBinding("volume-up-static", {"XF86AudioRaiseVolume", "<Super>F12"}); // the user's own
        setGnomeBinding("volume-mute", {"<Super>m"});
        QMap<QString, QStringList> was;
        for (const QString &key : DesktopVolumeKeys::gnomeKeys())
            was.insert(key, gnomeBinding(key.toUtf8().constData()));
        // This key was not written by the test, so its list is the schema's default and has two
        // entries.
        QCOMPARE(was.value("volume-down-static"), (QStringList{"XF86AudioLowerVolume", "<Ctrl>XF86AudioLowerVolume"}));
        RecordingKeyTapBackend backend;
        backend.trusted = false;
        Fixture f(backend);
        // Cancelled: nothing changes.
        answerDialog("Cancel");
        f.notice.settingsButton()->click();
        QCOMPARE(gnomeBinding("volume-up-static"), was.value("volume-up-static"));
        // The callback waits for the confirmation, so cancelling leaves it uncalled.
        QVERIFY(f.before.isEmpty());
        QVERIFY(!f.router.hasRemovedDesktopVolumeKeys());

        answerDialog("Remove");
        // Set before the click, since the attempt at the keys follows the removal within it.
        backend.trusted = true; // GNOME lets go of the keys once its bindings are gone
        f.notice.settingsButton()->click();
        QCOMPARE(f.before, QStringList{"before"});
        // Joining the entries accepts an empty list as well as a list of empty strings, as both
        // leave no shortcut.
        for (const QString &key : DesktopVolumeKeys::gnomeKeys())
            QVERIFY2(gnomeBinding(key.toUtf8().constData()).join("").isEmpty(), qPrintable(key));
        QVERIFY(f.router.hasRemovedDesktopVolumeKeys());
        QCOMPARE(f.router.route(), VolumeKeyRoute::toTV);
        QVERIFY(f.tap.isRunning());
        // With the keys the program's, the notice keeps only the way back.
        QCOMPARE(f.notice.lines(), QStringList{"GNOME's own bindings for the volume keys are removed."});
        QVERIFY(!f.notice.settingsButton());
        QVERIFY(f.notice.holder()->restoreButton());
        QCOMPARE(f.notice.holder()->restoreButton()->text(), QString("Restore GNOME's Volume Keys"));

        f.notice.holder()->restoreButton()->click();
        // Compares each key with what it held before the removal, including the two that the test
        // had changed.
        for (const QString &key : DesktopVolumeKeys::gnomeKeys())
            QCOMPARE(gnomeBinding(key.toUtf8().constData()), was.value(key));
        QVERIFY(!f.router.hasRemovedDesktopVolumeKeys());
        // The keys go back to GNOME: the tap lets go of them and the step shows again.
        QVERIFY(!f.tap.isRunning());
        // The backend's trusted flag is still true here, so it is the restoring that gives up the
        // keys and not a refused grab.
        QCOMPARE(f.router.route(), VolumeKeyRoute::noPermission);
        QVERIFY(!f.notice.holder()->restoreButton());
        QCOMPARE(f.notice.settingsButton()->text(), QString("Remove GNOME's Volume Keys…"));
    }

    void aRefusedGrabIsRetriedWhileShown() {
        RecordingKeyTapBackend backend;
        backend.trusted = false;
        Fixture f(backend);
        f.notice.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.notice));
        // Retrying depends on both conditions: the grab was refused and the notice is on screen.
        QVERIFY(f.notice.holder()->isRetrying());
        f.notice.hide(); // not on screen: no retries
        QVERIFY(!f.notice.holder()->isRetrying());
        f.notice.show();
        QVERIFY(f.notice.holder()->isRetrying());
        // A try made by hand that fails again has to stay silent, or the repeated tries would fill
        // the log.
        f.router.retryKeyTap();
        QVERIFY(!m_log.messages("keys").contains(taking)); // still held: nothing logged
        backend.trusted = true;
        // Nothing calls the router here; the notice's own timer has to find the keys free.
        QTRY_COMPARE_WITH_TIMEOUT(f.router.route(), VolumeKeyRoute::toTV, 10000);
        QVERIFY(f.tap.isRunning());
        // Logged once for the change from refused to taken, however many tries came before.
        QCOMPARE(m_log.messages("keys").count(taking), 1);
        QVERIFY(f.notice.isHidden());
        QVERIFY(!f.notice.holder()->isRetrying());
    }

    void aRefusedGrabIsRetriedWhenTheWindowIsActivated() {
        RecordingKeyTapBackend backend;
        backend.trusted = false;
        Fixture f(backend);
        f.notice.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.notice));
        // A second window takes the focus away first, as activating a window that is already
        // active would change nothing.
        QWidget elsewhere;
        elsewhere.show();
        QVERIFY(QTest::qWaitForWindowExposed(&elsewhere));
        elsewhere.activateWindow();
        QTRY_VERIFY(!f.notice.isActiveWindow());
        // Freed only after the notice has lost the focus, so that coming back to it is what
        // triggers the try.
        backend.trusted = true;
        f.notice.activateWindow();
        // Taken on activation, well before the next timed retry.
        QTRY_COMPARE_WITH_TIMEOUT(f.router.route(), VolumeKeyRoute::toTV, 1000);
    }

    // On the X server: another client holds the volume-up key, then lets go; the tap takes the keys
    // without a restart and the next press is its.
    void theGrabIsTakenOnceTheHolderLetsGo() {
        // A connection of its own makes this a different client to the server, which a conflicting
        // grab needs.
        Display *other = XOpenDisplay(nullptr);
        QVERIFY(other);
        const unsigned raise = XKeysymToKeycode(other, XF86XK_AudioRaiseVolume);
        // The server refuses the same key and modifiers to any second client while this grab
        // lasts. The 0 means no modifiers.
        XGrabKey(other, raise, 0, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
        // The grab has to be in force before the fixture makes its first attempt.
        XSync(other, False);
        X11KeyTapBackend backend;
        Fixture f(backend);
        QCOMPARE(f.router.route(), VolumeKeyRoute::noPermission);
        f.notice.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.notice));
        // Shows that trying again while the key is still held does not start the tap.
        f.router.retryKeyTap();
        QVERIFY(!f.tap.isRunning());

        XUngrabKey(other, raise, 0, DefaultRootWindow(other));
        XSync(other, False);
        QTRY_VERIFY_WITH_TIMEOUT(f.tap.isRunning(), 10000);
        QCOMPARE(m_log.messages("keys").count(taking), 1);
        // The server treats these as real key strokes and gives them to whoever holds the grab, so
        // the event reaching the tap proves that the grab is in effect.
        XTestFakeKeyEvent(other, raise, True, CurrentTime);
        XTestFakeKeyEvent(other, raise, False, CurrentTime);
        XSync(other, False);
        QTRY_VERIFY(!f.tap.events().isEmpty());
        QVERIFY(f.tap.events().first().contains("volumeUp down"));
        // Lets go of the keys before the test ends, so that they are free again on the shared
        // server.
        f.tap.stopTap();
        XCloseDisplay(other);
    }

    // The settings window's notice and set-up's page, per desktop, for a person to look at.
    void screenshots_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<bool>("followsSound");
        QTest::newRow("gnome") << "GNOME" << false << false;
        QTest::newRow("gnome-removed") << "GNOME" << true << false;
        QTest::newRow("xfce") << "XFCE" << false << false;
        QTest::newRow("other") << "" << false << false;
        // Here no key is held by another program; the tap depends on following the sound instead.
        QTest::newRow("wayland-no-sound-server") << "GNOME" << false << true;
    }
    void screenshots() {
        QFETCH(QString, desktop);
        QFETCH(bool, removed);
        QFETCH(bool, followsSound);
        qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        FakeServices services;
        // Set up before refreshKeyTap, which makes the attempt that the notices report. The grab
        // stays refused in all rows, also where the bindings are removed.
        services.keyTap.trusted = false;
        services.keyTap.followsSound = followsSound;
        services.keyTap.held = followsSound ? QList<int>{} : QList<int>{0, 1, 7};
        services->keyRouter().refreshKeyTap();
        if (removed) {
            // Goes straight to the router and so skips the dialog that the notice's button would
            // open.
            services->keyRouter().removeDesktopVolumeKeys();
            QVERIFY(services->keyRouter().hasRemovedDesktopVolumeKeys());
        }
        const QString name = desktop.isEmpty() ? QString("other") : QString(QTest::currentDataTag());
        // The settings controller is given a pointer to this and to the notices, so both are
        // declared before it and outlive it.
        FakeLoginItems loginItems;
        SettingsWindowController settings(
            *services, [] {},
            SettingsWindowController::Dependencies{[] { return std::make_unique<FakeTVDiscovery>(); }, &loginItems,
                                                   &services.notices});
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(settings.window()));
        QVERIFY(saveInBothAppearances(settings.window(), "volume-key-notice-" + name));
        // Opens at the volume keys step, so the earlier steps need not be gone through.
        SetupWindowController setup(*services, SetupView::Step::volumeKeys, [] {});
        setup.show();
        QVERIFY(QTest::qWaitForWindowExposed(setup.window()));
        QVERIFY(saveInBothAppearances(setup.window(), "setup-volume-keys-" + name));
        // The settings in memory last for the whole process, so the bindings are put back for the
        // rows that follow.
        if (removed)
            services->keyRouter().restoreDesktopVolumeKeys();
    }
};

HALVORANE_TEST_MAIN_ON_PRIVATE_X_SERVER(TestVolumeKeyHolderView)
#include "tst_VolumeKeyHolderView.moc"
