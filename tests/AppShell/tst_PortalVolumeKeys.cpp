// The volume keys taken for good through the desktop portal, on a headless sway with the portal's
// fake on a session bus of the test's own and a sound server of the test's own: where a press goes,
// what a press not taken does to the default sink, and when the tap is chosen.

#include "AppShell/VolumeKeyRouter.h"
#include "Platform/PortalVolumeKeyTap.h"
#include "Platform/UserDefaults.h"
#include "support/DBusMock.h"
#include "support/FakePlatform.h"
#include "support/FakeShortcutServices.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/RouteToRenderer.h"
#include "support/TVAndSpeakersSound.h"
#include "support/WaylandCompositor.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

namespace {

const QString appID = QStringLiteral("app.halvorane.Halvorane");
constexpr std::chrono::milliseconds retry{100};

using SoundServer = TVAndSpeakersSound;

// The portal's fake on the bus, its shortcuts bound in the newer form unless told otherwise.
struct Portal {
    FakeGlobalShortcutsPortal fake;
    bool registered = false;

    explicit Portal(bool hasGlobalShortcuts = true) {
        fake.hasGlobalShortcuts = hasGlobalShortcuts;
        registered = fake.registerOnBus();
    }
};

// The tap installed with a callback that answers `takes`; waits until the desktop answered.
struct Tap {
    PortalVolumeKeyTapBackend backend{QDBusConnection::sessionBus(), appID, retry};
    bool takes = false;
    int presses = 0;

    bool install() {
        QSignalSpy taken(&backend, &PortalVolumeKeyTapBackend::keysTaken);
        backend.createTap(false, [this](quint32, const KeyTapEvent &event) {
            if (((event.data1 >> 8) & 0xFF) == KeyTapEvent::keyDownState)
                ++presses;
            return takes;
        });
        return taken.wait(5000);
    }
};

QStringList ids(const QList<PortalShortcut> &shortcuts) {
    QStringList list;
    for (const PortalShortcut &shortcut : shortcuts)
        list << shortcut.id + "=" + shortcut.properties.value("preferred_trigger").toString();
    return list;
}

} // namespace

class TestPortalVolumeKeys : public QObject {
    Q_OBJECT
    LogCapture m_log;

public:
    explicit TestPortalVolumeKeys(const WaylandCompositor &) {}

private slots:
    // The three keys are bound in a session of their own, by the keys' names; a key the desktop
    // binds to nothing is refused.
    void theKeysAreBoundInTheirOwnSession() {
        SoundServer sound;
        QVERIFY2(sound.problem.isEmpty(), qPrintable(sound.problem));
        Portal portal;
        QVERIFY(portal.registered);
        portal.fake.keyless = {"mute"};
        Tap tap;
        QVERIFY(tap.install());
        QCOMPARE(ids(portal.fake.offered), (QStringList{"volumeUp=XF86AudioRaiseVolume",
                                                        "volumeDown=XF86AudioLowerVolume", "mute=XF86AudioMute"}));
        QVERIFY2(portal.fake.session.endsWith("/halvoranevolumekeys"), qPrintable(portal.fake.session));
        QCOMPARE(tap.backend.refusedKeys(), QStringList{"XF86AudioMute"});
        tap.backend.removeTap();
        QTRY_VERIFY(portal.fake.session.isEmpty());
    }

    // A press not taken is the desktop's step on the default sink: 5 %, no further up than 100 %,
    // no further down than 0 %, or the mute toggled.
    void aPressNotTakenStepsTheDefaultSink_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("muted");
        QTest::newRow("up") << "volumeUp"
                            << "90%"
                            << "95%" << false;
        QTest::newRow("down") << "volumeDown"
                              << "90%"
                              << "85%" << false;
        QTest::newRow("up to 100 %") << "volumeUp"
                                     << "98%"
                                     << "100%" << false;
        QTest::newRow("down to 0 %") << "volumeDown"
                                     << "3%"
                                     << "0%" << false;
        QTest::newRow("mute") << "mute"
                              << "90%"
                              << "90%" << true;
    }
    void aPressNotTakenStepsTheDefaultSink() {
        QFETCH(QString, id);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, muted);
        SoundServer sound;
        QVERIFY2(sound.problem.isEmpty(), qPrintable(sound.problem));
        QVERIFY(sound.pactl({"set-sink-volume", "tv", before}));
        Portal portal;
        QVERIFY(portal.registered);
        Tap tap;
        QVERIFY(tap.install());
        portal.fake.activate(id);
        QTRY_COMPARE(sound.volume("tv"), after);
        QTRY_COMPARE(sound.muted("tv"), muted);
        QCOMPARE(tap.presses, 1);
        // Above 100 %, set elsewhere, a step up leaves it; presses in quick succession each make
        // their step, the next read after the last written.
        QVERIFY(sound.pactl({"set-sink-volume", "tv", "120%"}));
        portal.fake.activate("volumeUp");
        portal.fake.activate("volumeDown");
        portal.fake.activate("volumeDown");
        QTRY_COMPARE(tap.presses, 4);
        QTRY_COMPARE(sound.volume("tv"), "110%");
        QCOMPARE(sound.volume("speakers"), "100%");
    }

    // The whole way: a press taken reaches the TV once, through the router and the store, and
    // leaves the sink; once the sound output is not the TV, a press changes the computer's volume.
    void aPressTakenReachesTheTVAndLeavesTheSink_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("action");
        QTest::addColumn<qint64>("volume");
        QTest::addColumn<bool>("muted");
        QTest::newRow("up") << "volumeUp"
                            << "SetVolume" << qint64(21) << false;
        QTest::newRow("down") << "volumeDown"
                              << "SetVolume" << qint64(19) << false;
        QTest::newRow("mute") << "mute"
                              << "SetMute" << qint64(20) << true;
    }
    void aPressTakenReachesTheTVAndLeavesTheSink() {
        QFETCH(QString, id);
        QFETCH(QString, action);
        QFETCH(qint64, volume);
        QFETCH(bool, muted);
        SoundServer sound;
        QVERIFY2(sound.problem.isEmpty(), qPrintable(sound.problem));
        QVERIFY(sound.pactl({"set-sink-volume", "tv", "90%"}));
        Portal portal;
        QVERIFY(portal.registered);
        PortalVolumeKeyTapBackend backend(QDBusConnection::sessionBus(), appID, retry);
        QSignalSpy taken(&backend, &PortalVolumeKeyTapBackend::keysTaken);
        FakeUPnPRenderer renderer;
        renderer.setVolume(20);
        RouteToRenderer route(backend, renderer, retry);
        QTRY_COMPARE(route.router.route(), VolumeKeyRoute::toTV);
        QVERIFY(taken.count() || taken.wait(5000));

        portal.fake.activate(id);
        QTRY_COMPARE(renderer.count(action), 1);
        QTRY_VERIFY(!route.store.isWritingVolume());
        QCOMPARE(renderer.volume(), volume);
        QCOMPARE(renderer.muted(), muted);

        // Not for the TV now: the press changes the speakers. Its change is made after any the
        // press before would have made, which the TV's sink shows none of.
        QVERIFY(sound.pactl({"set-default-sink", "speakers"}));
        QTRY_COMPARE(route.router.route(), VolumeKeyRoute::soundOutputNotTV);
        portal.fake.activate("volumeDown");
        QTRY_COMPARE(sound.volume("speakers"), "95%");
        QCOMPARE(sound.volume("tv"), "90%");
        QVERIFY(!sound.muted("tv"));
        QCOMPARE(renderer.count("SetVolume") + renderer.count("SetMute"), 1);
    }

    // The portal's tap only when the setting is on and the portal has global shortcuts; else the
    // one of today (on sway: the sound-output follower). The choice waits for the portal, so the
    // portal is a process of its own.
    void theTapIsChosenByTheSettingAndThePortal_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<bool>("stalled");
        QTest::addColumn<bool>("portalTap");
        const QString shortcuts = GlobalShortcutsPortal::interface;
        const QString other = "org.freedesktop.portal.Settings";
        QTest::newRow("off") << false << shortcuts << false << false;
        QTest::newRow("on") << true << shortcuts << false << true;
        QTest::newRow("on, no global shortcuts") << true << other << false << false;
        QTest::newRow("on, the portal not answering") << true << shortcuts << true << false;
    }
    void theTapIsChosenByTheSettingAndThePortal() {
        QFETCH(bool, on);
        QFETCH(QString, interface);
        QFETCH(bool, stalled);
        QFETCH(bool, portalTap);
        DBusMock portal(GlobalShortcutsPortal::service, GlobalShortcutsPortal::objectPath, interface);
        const QString problem = portal.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(portal.addProperty("version", uint(1)));
        if (stalled)
            portal.stall();
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath("defaults.conf"));
        if (on)
            defaults.setBoolean(VolumeKeyRouter::takesVolumeKeysForGoodKey, true);
        KeyTapBackend &tap = KeyTapBackend::system(VolumeKeyRouter::takesVolumeKeysForGood(defaults));
        QCOMPARE(dynamic_cast<PortalVolumeKeyTapBackend *>(&tap) != nullptr, portalTap);
        QCOMPARE(tap.followsSoundOutput(), !portalTap);
    }
};

HALVORANE_TEST_MAIN_ON_WAYLAND(TestPortalVolumeKeys, WaylandCompositor::Kind::sway)
#include "tst_PortalVolumeKeys.moc"
