/*
 * Checks what the volume key notice tells the user when the keys do or don't reach the program. A
 * test sets flags on a recording backend, then asks the fixture for the notice; the fixture
 * refreshes the router's tap first, so the notice is built on the route those flags lead to. The
 * tests then compare its lines, hidden state and settings button, and two of them change the
 * router afterwards to see the same notice follow. The desktop's name comes from the environment
 * and the workspace is one recorder for the whole run, so both outlive a single test. The last
 * test covers the separate notice about HDMI-CEC.
 */
#include "AppShell/Views/Kit/TVButtonStyle.h"
#include "AppShell/Views/Notices/CECMissingNotice.h"
#include "AppShell/Views/Notices/VolumeKeyNotice.h"
#include "Platform/Workspace.h"
#include "support/KeyNoticeFixture.h"
#include "support/LogCapture.h"
#include "support/RecordingKeyTapBackend.h"
#include "support/RecordingWorkspace.h"

#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

namespace {

// The recording backend under the fixture's tap, made before it.
struct RecordingBackend {
    RecordingKeyTapBackend backend;
};

// The router over a recording key tap, the key permission and the tap as the test sets, and its
// notice once shown.
struct Fixture : RecordingBackend, KeyNoticeFixture {
    QStringList steps;
    // Declared after `steps`, so it is destroyed first: its callback writes to `steps` through the
    // fixture.
    std::unique_ptr<VolumeKeyNotice> notice;

    explicit Fixture(Edition edition, bool sandboxed = false) : KeyNoticeFixture(backend, edition, sandboxed) {}
    // Set the backend's flags before calling this. A second call would replace the notice and
    // leave the earlier reference dangling.
    VolumeKeyNotice &shown() {
        router.refreshKeyTap();
        notice = std::make_unique<VolumeKeyNotice>(router, "Halvorane", [this] {
            // Records how many backend calls had been made when the action ran, which lets a test
            // prove the order: after 4 calls the step reads "before (4 tap calls)", and a request
            // made ahead of the action would have raised the number.
            steps << "before (" + QString::number(backend.calls.size()) + " tap calls)";
        });
        return *notice;
    }
};

} // namespace

class TestVolumeKeyNotice : public QObject {
    Q_OBJECT
    LogCapture m_log;
    RecordingWorkspace m_workspace;

private slots:
    void initTestCase() { Workspace::setShared(&m_workspace); }
    // Takes the shared pointer back before the test object, which owns the recorder, goes away.
    void cleanupTestCase() { Workspace::setShared(nullptr); }
    // Runs after each data row too, so the KDE name set by one row doesn't reach the next, whose
    // empty desktop sets nothing.
    void cleanup() { qunsetenv("XDG_CURRENT_DESKTOP"); }

    void withThePermissionAndTheTapRunningItTakesNoSpace() {
        Fixture f(Edition::direct);
        VolumeKeyNotice &notice = f.shown();
        QCOMPARE(f.router.route(), VolumeKeyRoute::toTV);
        QVERIFY(notice.lines().isEmpty());
        QVERIFY(notice.isHidden());
        QVERIFY(!notice.settingsButton());
    }

    void aMissingPermission_data() {
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("followsSound");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("lines");
        // The edition that takes the keys names their holder: on a desktop it does not know, another program.
        QTest::newRow("direct") << int(Edition::direct) << false << ""
                                << QStringList{"Another program holds the volume keys, so they don't reach Halvorane.",
                                               "Halvorane takes the keys as soon as they are free."};
        QTest::newRow("store") << int(Edition::appStore) << false << ""
                               << QStringList{"Halvorane can't hear the volume keys: this display has no XInput "
                                              "extension."};
        // Where the desktop keeps the keys, what is missing is a sound server, whatever the desktop.
        const QString noSoundServer =
            "To use your keyboard's volume keys with the TV, Halvorane follows the volume that the desktop sets on "
            "the sound output, and no sound server (PipeWire or PulseAudio) answers now.";
        QTest::newRow("direct, following the sound output on KDE")
            << int(Edition::direct) << true << "KDE"
            << QStringList{noSoundServer, "Halvorane follows the sound output as soon as one answers."};
        QTest::newRow("store, following the sound output")
            << int(Edition::appStore) << true << "" << QStringList{noSoundServer};
    }
    void aMissingPermission() {
        QFETCH(int, edition);
        QFETCH(bool, followsSound);
        QFETCH(QString, desktop);
        QFETCH(QStringList, lines);
        if (!desktop.isEmpty())
            qputenv("XDG_CURRENT_DESKTOP", desktop.toUtf8());
        // The braces matter: with parentheses this line would declare a function taking an
        // `Edition`.
        Fixture f{Edition(edition)};
        f.backend.followsSound = followsSound;
        f.backend.trusted = false;
        f.backend.listenAccess = false;
        VolumeKeyNotice &notice = f.shown();
        QCOMPARE(notice.lines(), lines);
        QVERIFY(!notice.isHidden());
        QVERIFY(!notice.settingsButton()); // nothing to offer there: no step the user takes frees the keys
    }

    void openingTheSettingsRunsTheWindowsActionFirst_data() {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("panes");
        QTest::newRow("direct: the prompt, no pane") << int(Edition::direct) << "requestTrust" << 0;
    }
    void openingTheSettingsRunsTheWindowsActionFirst() {
        QFETCH(int, edition);
        QFETCH(QString, request);
        QFETCH(int, panes);
        qputenv("XDG_CURRENT_DESKTOP", "KDE"); // a desktop whose settings free the keys
        Fixture f{Edition(edition)};
        f.backend.trusted = false;
        f.backend.listenAccess = false;
        VolumeKeyNotice &notice = f.shown();
        // Counted after the notice is built, so calls made by the tap refresh aren't taken for an
        // effect of the click.
        const qsizetype before = f.backend.calls.size();
        const qsizetype opened = m_workspace.opened().size();
        notice.settingsButton()->click();
        QCOMPARE(f.steps, QStringList{"before (" + QString::number(before) + " tap calls)"});
        QVERIFY(f.backend.calls.mid(before).contains(request));
        // The recorder keeps what earlier tests opened, so only the difference counts.
        QCOMPARE(m_workspace.opened().size() - opened, panes);
    }

    void turnedOffInSettingsShowsNothingEvenWithoutThePermission() {
        Fixture f(Edition::direct);
        f.backend.trusted = false;
        VolumeKeyNotice &notice = f.shown();
        // Shows that there was something to take away, or the empty lines below would prove
        // nothing.
        QVERIFY(!notice.lines().isEmpty());
        // No refresh and no new notice here: the existing one has to react to the setting by
        // itself.
        f.router.setUsesVolumeKeys(false);
        QVERIFY(notice.lines().isEmpty());
        QVERIFY(notice.isHidden());
        QVERIFY(!notice.settingsButton());
    }

    void aTapThatIsOff() {
        Fixture f(Edition::direct);
        // The permission flags stay as the backend sets them, so the text below comes from the
        // refused tap alone.
        f.backend.refusesTap = true;
        VolumeKeyNotice &notice = f.shown();
        QCOMPARE(notice.lines(), QStringList{"The volume keys aren't active. Quit and reopen Halvorane."});
        QVERIFY(!notice.settingsButton());
        // The route follows the tap: once it runs the notice goes.
        f.backend.refusesTap = false;
        // Clearing the flag only changes what the backend will answer; the router has to try the
        // tap again before the notice can go.
        f.router.refreshKeyTap();
        QVERIFY(notice.isHidden());
    }

    void theCECNotice() {
        CECMissingNotice notice;
        QCOMPARE(notice.text(), QString("This computer can't turn the TV on or off: it has no HDMI-CEC."));
        QVERIFY(notice.wordWrap());
    }
};

QTEST_MAIN(TestVolumeKeyNotice)
#include "tst_VolumeKeyNotice.moc"
