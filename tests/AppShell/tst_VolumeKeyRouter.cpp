/*
 * Drives VolumeKeyRouter from simulated key events through to the requests a fake renderer
 * receives. Fixture joins a recording key tap, a described sound output, the store and the router,
 * and by default starts with the TV chosen and the sound going to it. Tests then change a
 * condition, send keys through the backend and look at whether the key was swallowed, what the
 * renderer received, and what was logged or shown. sendKey answers at once while the renderer's
 * side follows later, so those results are awaited with the QTRY macros.
 */
#include "AppShell/VolumeKeyRouter.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVStore.h"
#include "VolumeKeys/AudioOutput.h"
#include "support/Await.h"
#include "support/FakeAudioDevices.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/RecordingKeyTapBackend.h"
#include "support/RecordingNotices.h"
#include "support/RecordingVolumeIndicator.h"
#include "support/RecordingWorkspace.h"
#include "support/TVRecord.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

Q_DECLARE_METATYPE(halvorane::Edition)

namespace {

constexpr int soundUp = 0, mute = 7;

// Only the edition and the sandbox vary between tests. The other fields are fixed.
AppEnvironment environment(Edition edition, bool sandboxed = false) {
    return AppEnvironment{edition, sandboxed, "Halvorane", "app.halvorane.Halvorane", "1.0", "1", std::nullopt};
}

// A router over a recording key tap, a described sound output and a store on a fake renderer.
struct Fixture {
    // The order of the fields matters: they are built from the top and destroyed from the bottom.
    // The router goes first, before the store, output, tap and defaults it was given, and the
    // folder goes last, after the defaults whose file is in it.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    RecordingKeyTapBackend backend;
    MediaKeyTap tap{backend};
    FakeAudioDevices audio;
    std::unique_ptr<AudioOutput> output;
    FakeUPnPRenderer renderer;
    // Volume control comes from the real factory and talks to the fake renderer. The second
    // factory returns null, so no VolumeKeyControl is supplied.
    TVStore store{defaults, makeVolumeControl, [](const TVIdentity &) { return std::shared_ptr<VolumeKeyControl>(); }};
    RecordingNotices notices;
    RecordingVolumeIndicator *indicator = nullptr;
    std::unique_ptr<VolumeKeyRouter> router;

    explicit Fixture(Edition edition = Edition::direct, bool chooseTV = true, bool sandboxed = false) {
        // The output has to exist before the router is built, because the router is given a
        // reference to it.
        setOutput(AudioTransport::hdmi, false);
        if (chooseTV)
            store.selectTV(TVRecord(renderer));
        auto shown = std::make_unique<RecordingVolumeIndicator>();
        // The router takes ownership below and leaves the unique_ptr empty, so the plain pointer
        // is taken first. It is valid only as long as the router.
        indicator = shown.get();
        router = std::make_unique<VolumeKeyRouter>(tap, *output, store, environment(edition, sandboxed), defaults,
                                                   std::move(shown), notices);
        router->startRouting();
    }
    // Volume work still under way finishes before the store goes.
    ~Fixture() {
        (void)QTest::qWaitFor([this] { return !store.isWritingVolume() && !router->isProbing(); }, 5000);
    }
    // The first call creates the AudioOutput once the fake device is described. Later calls keep
    // that object, since the router refers to it, and announce a change of the default device
    // instead.
    void setOutput(quint32 transport, bool settable) {
        audio.devices[1] = {QStringLiteral("LG TV"), transport, {{0, settable}}};
        audio.current = 1;
        if (output)
            audio.changeDefault(1);
        else
            output = std::make_unique<AudioOutput>(audio);
    }
    QCoro::Task<> refresh() { co_await store.refreshStatus(); }
};

} // namespace

class TestVolumeKeyRouter : public QObject {
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;
    QStringList keys() const { return m_log->messages("keys"); }

private slots:
    // A new capture for each test keeps log lines of an earlier test out of the counts.
    void init() { m_log = std::make_unique<LogCapture>(); }
    void cleanup() {
        m_log.reset();
        // One test installs a workspace that is a local variable. Clearing the pointer here also
        // covers a test that returned early on a failed check.
        Workspace::setShared(nullptr);
    }

    // Each edition is paired with the loss of each permission. A change is expected only where the
    // lost permission is the one that edition needs.
    void thePermissionOfTheEditionIsObserved_data() {
        QTest::addColumn<Edition>("edition");
        QTest::addColumn<bool>("accessibility"); // which permission the test takes away
        QTest::addColumn<int>("changes");
        QTest::newRow("direct: Accessibility") << Edition::direct << true << 1;
        QTest::newRow("direct: not Input Monitoring") << Edition::direct << false << 0;
        QTest::newRow("store: Input Monitoring") << Edition::appStore << false << 1;
        QTest::newRow("store: not Accessibility") << Edition::appStore << true << 0;
    }
    void thePermissionOfTheEditionIsObserved() {
        QFETCH(Edition, edition);
        QFETCH(bool, accessibility);
        QFETCH(int, changes);
        Fixture f(edition);
        QVERIFY(f.router->hasKeyTapPermission());
        QSignalSpy changed(f.router.get(), &VolumeKeyRouter::hasKeyTapPermissionChanged);
        (accessibility ? f.backend.trusted : f.backend.listenAccess) = false;
        f.router->refreshKeyTap();
        QCOMPARE(changed.size(), changes);
        // No change means that the permission is still held, so one column gives both
        // expectations.
        QCOMPARE(f.router->hasKeyTapPermission(), changes == 0);
        f.router->refreshKeyTap();
        QCOMPARE(changed.size(), changes); // read again unchanged: no news
    }

    // The setup column is a comma-separated list of conditions that the test applies one after
    // another. An empty list leaves the fixture as built.
    void routeTestsInOrder_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("text");
        QTest::newRow("all well") << ""
                                  << "TV";
        QTest::newRow("setting never written") << ""
                                               << "TV";
        // A stored value of the wrong type must not turn the keys off. The route stays the same as
        // when nothing was written.
        QTest::newRow("setting not a Bool") << "notBool"
                                            << "TV";
        // Both reasons hold at once, and the setting is the one reported. The order of the route's
        // tests shows in this row, as the others apply at most one condition.
        QTest::newRow("off and no permission") << "off,noPermission"
                                               << "this computer (turned off in Settings)";
        QTest::newRow("no permission") << "noPermission"
                                       << "this computer (no permission)";
        QTest::newRow("tap refused") << "tapRefused"
                                     << "this computer (event tap is off)";
        QTest::newRow("no TV") << "noTV"
                               << "this computer (no TV selected)";
        QTest::newRow("speakers") << "builtIn"
                                  << "this computer (sound output is not the TV)";
        QTest::newRow("HDMI with its own volume") << "settable"
                                                  << "this computer (sound output is not the TV)";
        QTest::newRow("TV not answering") << "notAnswering"
                                          << "this computer (TV not answering)";
    }
    void routeTestsInOrder() {
        QFETCH(QString, setup);
        QFETCH(QString, text);
        const QStringList steps = setup.split(',', Qt::SkipEmptyParts);
        // The fixture chooses the TV while it is being built, so this condition has to be passed
        // in rather than applied afterwards.
        Fixture f(Edition::direct, !steps.contains("noTV"));
        if (steps.contains("notBool"))
            f.defaults.setString("usesVolumeKeys", "yes");
        if (steps.contains("off"))
            f.router->setUsesVolumeKeys(false);
        if (steps.contains("noPermission")) {
            f.backend.trusted = false;
            f.router->refreshKeyTap();
        }
        if (steps.contains("tapRefused")) {
            // The fixture already started routing while taps were accepted. The refusal is set
            // before the reset so that the refresh meets it.
            f.backend.refusesTap = true;
            f.tap.reset();
            f.router->refreshKeyTap();
        }
        if (steps.contains("builtIn"))
            f.setOutput(AudioTransport::builtIn, false);
        if (steps.contains("settable"))
            f.setOutput(AudioTransport::hdmi, true);
        if (steps.contains("notAnswering")) {
            // The status request has to fail and be awaited before the store counts the TV as not
            // answering. The check after it confirms that the condition was really reached.
            f.renderer.setStandingReply("GetVolume", FakeUPnPRenderer::Reply{404, {}});
            test::await(f.refresh());
            QVERIFY(f.store.isNotAnswering());
        }
        QCOMPARE(VolumeKeyRouteInfo::text(f.router->route()), text);
    }

    void aKeyLeftToTheDesktopIsLogged() {
        Fixture f(Edition::direct, false);
        QVERIFY(!f.backend.sendKey(soundUp, true));
        QVERIFY(!f.backend.sendKey(soundUp, false));
        // The key down and its release are both declined, yet only one line is logged: the log
        // counts presses, not events.
        QCOMPARE(keys().filter("Volume key left to"), QStringList{"Volume key left to this computer (no TV selected)"});
        QCOMPARE(f.renderer.requests().size(), 0);
    }

    void holdingVolumeUpStepsOncePerKeyDownAndSwallowsAll() {
        Fixture f;
        f.renderer.setVolume(20);
        QVERIFY(f.backend.sendKey(soundUp, true));
        QVERIFY(f.backend.sendKey(soundUp, true, true));
        QVERIFY(f.backend.sendKey(soundUp, true, true));
        QVERIFY(f.backend.sendKey(soundUp, false));
        // Three key downs, two of them repeats, take the volume from 20 to 23. The release is
        // swallowed too but adds no step.
        QTRY_COMPARE(f.renderer.volume(), 23);
        QVERIFY(keys().filter("Volume key left to").isEmpty());
        QCOMPARE(f.indicator->shownFor, QStringList(3, "LG TV")); // one show per press, repeats included
    }

    void holdingMuteTogglesOnce() {
        Fixture f;
        QVERIFY(f.backend.sendKey(mute, true));
        QVERIFY(f.backend.sendKey(mute, true, true));
        QVERIFY(f.backend.sendKey(mute, true, true));
        QVERIFY(f.backend.sendKey(mute, false));
        QTRY_VERIFY(f.renderer.muted());
        // The count is what proves the single toggle. Three toggles would also end up muted, so
        // the state alone could not tell them apart.
        QTRY_COMPARE(f.renderer.count("SetMute"), 1);
    }

    void aRouteChangeDuringAPressKeepsThatPress() {
        Fixture f;
        f.renderer.setVolume(20);
        QVERIFY(f.backend.sendKey(soundUp, true));
        f.router->setUsesVolumeKeys(false); // stops the tap; a new tap asks again
        QVERIFY(keys().contains("Volume keys for TV: off"));
        f.router->setUsesVolumeKeys(true);
        // No release was sent since the first key down, and this one is not marked as a repeat. It
        // still counts as a step, so the volume goes from 20 to 22.
        QVERIFY(f.backend.sendKey(soundUp, true));
        QTRY_COMPARE(f.renderer.volume(), 22);
    }

    void declinedPressesWhileNotAnsweringStartOneRecheck() {
        Fixture f;
        f.renderer.setStandingReply("GetVolume", FakeUPnPRenderer::Reply{404, {}});
        test::await(f.refresh());
        QVERIFY(f.store.isNotAnswering());
        // Forgetting the earlier requests lets the later count cover the re-check alone.
        f.renderer.clearRequests();
        // The delay keeps the re-check under way long enough for the second press to arrive during
        // it.
        f.renderer.setDelay(std::chrono::milliseconds(200));
        QVERIFY(!f.backend.sendKey(soundUp, true));
        QVERIFY(f.router->isProbing());
        // The re-check starts once the key has been answered: the keyboard may be held until then.
        QCOMPARE(f.store.status().kind(), TVStore::Status::Kind::unreachable);
        QVERIFY(!f.backend.sendKey(soundUp, false));
        QVERIFY(!f.backend.sendKey(soundUp, true));
        QCOMPARE(keys().filter("Volume key left to this computer (TV not answering)").size(), 2);
        // The re-check finds the TV answering again; the next press goes to it.
        f.renderer.setStandingReply("GetVolume", std::nullopt);
        QTRY_VERIFY(!f.router->isProbing());
        // Two presses were declined and logged, but the second came while the first one's re-check
        // was running and did not start another.
        QCOMPARE(f.renderer.count("GetVolume"), 1);
        QTRY_VERIFY(!f.store.isNotAnswering());
        f.renderer.setDelay(std::chrono::milliseconds(0));
        QVERIFY(f.backend.sendKey(soundUp, true));
    }

    void aRefusedStepShowsTheIndicatorEvenWhenItIsOff() {
        Fixture f;
        f.router->setShowsVolumeIndicator(false);
        QCOMPARE(keys().last(), QString("Volume indicator: off"));
        f.renderer.setStandingReply("SetVolume",
                                    FakeUPnPRenderer::Reply{500, FakeUPnPRenderer::soapFault(501, "Action Failed")});
        QVERIFY(f.backend.sendKey(soundUp, true));
        // The volume request was accepted for sending, but with the indicator turned off the press
        // itself shows nothing. It appears only once the refusal has come back, so this check must
        // come before the waiting.
        QVERIFY(f.indicator->shownFor.isEmpty());
        QTRY_VERIFY(f.store.isRefused());
        QTRY_COMPARE(f.indicator->shownFor, QStringList{"LG TV"});
    }

    void theStoreEditionOnlyListens() {
        Fixture f(Edition::appStore);
        QCOMPARE(f.backend.installedListensOnly, std::optional(true));
        QVERIFY(!f.backend.sendKey(soundUp, true)); // the desktop gets the key too
        // An unswallowed key is not a declined one in this edition: sendKey returns false and the
        // TV is still stepped once.
        QTRY_COMPARE(f.renderer.count("SetVolume"), 1);
    }

    // Only the direct edition's key holder view offers it: the store edition only listens.
    void openingTheKeyTapSettings_data() {
        QTest::addColumn<bool>("sandboxed");
        QTest::addColumn<QString>("pane");
        // An empty pane means that no settings page may be opened. The trust request is expected
        // in both rows.
        QTest::newRow("direct") << false << "";
        QTest::newRow("direct, sandboxed") << true << "Privacy_Accessibility";
    }
    void openingTheKeyTapSettings() {
        QFETCH(bool, sandboxed);
        QFETCH(QString, pane);
        RecordingWorkspace workspace;
        // The shared workspace is replaced before the router exists, so opened addresses are
        // recorded instead of reaching the desktop.
        Workspace::setShared(&workspace);
        Fixture f(Edition::direct, true, sandboxed);
        f.router->openKeyTapSettings();
        QVERIFY(f.backend.calls.contains("requestTrust"));
        QCOMPARE(workspace.opened().size(), pane.isEmpty() ? 0 : 1);
        // The pane is carried in the query part of the opened address.
        if (!pane.isEmpty())
            QCOMPARE(workspace.opened().first().query(), pane);
    }

    void theLaunchRequestIsTheStoreEditions() {
        for (Edition edition : {Edition::direct, Edition::appStore}) {
            Fixture f(edition);
            // The listening permission is missing in both editions, so only the edition can
            // explain a difference in the request.
            f.backend.listenAccess = false;
            f.router->refreshKeyTap();
            // Calls made while the fixture was starting are dropped, leaving only those caused by
            // the launch request.
            f.backend.calls.clear();
            f.router->requestPermissionAtLaunch();
            QCOMPARE(f.backend.calls.contains("requestListenEventAccess"), edition == Edition::appStore);
        }
    }

    // The direct edition's name differs between versions 26 and 27, so these rows sit on either
    // side of the change. The store edition's name is the same for 15 and 27.
    void permissionPaneNames_data() {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("name");
        QTest::newRow("direct 26") << int(Edition::direct) << 26 << "Accessibility";
        QTest::newRow("direct 27") << int(Edition::direct) << 27 << "Device Control and Data Access";
        QTest::newRow("store 27") << int(Edition::appStore) << 27 << "Input Monitoring";
        QTest::newRow("store 15") << int(Edition::appStore) << 15 << "Input Monitoring";
    }
    void permissionPaneNames() {
        QFETCH(int, edition);
        QFETCH(int, version);
        QFETCH(QString, name);
        QCOMPARE(VolumeKeyRouter::permissionPaneName(Edition(edition), version), name);
    }
};

QTEST_MAIN(TestVolumeKeyRouter)
#include "tst_VolumeKeyRouter.moc"
