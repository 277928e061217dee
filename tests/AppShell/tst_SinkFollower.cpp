#include "Platform/SinkFollower.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/RouteToRenderer.h"
#include "support/TVAndSpeakersSound.h"

#include <QtTest>

using namespace halvorane;
using namespace halvorane::test;

namespace {

constexpr int soundUp = 0, soundDown = 1, mute = 7;
constexpr std::chrono::milliseconds retry{100};
using Press = std::pair<int, bool>; // key type, down

// The two sinks, the TV's parked at 90 % as the follower leaves it.
struct SoundServer : TVAndSpeakersSound {
    SoundServer() {
        if (problem.isEmpty() && !pactl({"set-sink-volume", "tv", "90%"}))
            problem = "the TV sink's volume could not be set";
    }
    // What the desktop does with its volume keys: a step or toggle of one sink.
    bool desktop(const QStringList &arguments) { return pactl(arguments); }
};

// A follower installed with a callback that records each press and answers `takes`.
struct Follower {
    SinkFollower backend{retry};
    QList<Press> presses;
    bool takes = true;

    explicit Follower(bool listensOnly = false) {
        backend.createTap(listensOnly, [this](quint32, const KeyTapEvent &event) {
            const int keyType = int((event.data1 >> 16) & 0xFFFF);
            const bool down = ((event.data1 >> 8) & 0xFF) == KeyTapEvent::keyDownState;
            presses.append({keyType, down});
            return takes;
        });
    }
    bool follows(const QString &sink) const {
        const auto followed = backend.followed();
        return followed && followed->name == sink;
    }
};

QList<Press> press(int keyType) { return {{keyType, true}, {keyType, false}}; }

} // namespace

class TestSinkFollower : public QObject {
    Q_OBJECT
    LogCapture log;

private slots:
    void aDesktopChangeIsOnePressAndThenUndone_data() {
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<int>("keyType");
        // A change of another kind, made after the follower's write: its press must come next.
        QTest::addColumn<QStringList>("next");
        QTest::addColumn<int>("nextKeyType");
        const QStringList toggle{"set-sink-mute", "tv", "toggle"};
        const QStringList lower{"set-sink-volume", "tv", "50%"};
        QTest::newRow("step up") << QStringList{"set-sink-volume", "tv", "+5%"} << soundUp << toggle << mute;
        QTest::newRow("step down") << QStringList{"set-sink-volume", "tv", "-5%"} << soundDown << toggle << mute;
        QTest::newRow("mute toggle") << toggle << mute << lower << soundDown;
    }
    void aDesktopChangeIsOnePressAndThenUndone() {
        QFETCH(QStringList, change);
        QFETCH(int, keyType);
        QFETCH(QStringList, next);
        QFETCH(int, nextKeyType);
        SoundServer sound;
        QVERIFY2(sound.problem.isEmpty(), qPrintable(sound.problem));
        Follower follower;
        QTRY_VERIFY(follower.follows("tv"));

        QVERIFY(sound.desktop(change));
        QTRY_COMPARE(follower.presses, press(keyType));
        QTRY_COMPARE(sound.volume("tv"), "90%");
        QTRY_VERIFY(!sound.muted("tv"));

        // The follower's own write comes back from the server as a change: it is no press. The
        // next change is read after that echo, so a phantom press would stand before its press.
        follower.takes = false;
        QVERIFY(sound.desktop(next));
        QTRY_VERIFY(follower.presses.size() >= 4);
        QCOMPARE(follower.presses, press(keyType) + press(nextKeyType));
        // Not taken: it stays.
        QCOMPARE(sound.volume("tv"), nextKeyType == mute ? "90%" : "50%");
        QCOMPARE(sound.muted("tv"), nextKeyType == mute);
    }

    void aListenOnlyTapOnlyReports() {
        SoundServer sound;
        QVERIFY2(sound.problem.isEmpty(), qPrintable(sound.problem));
        Follower follower(true);
        QTRY_VERIFY(follower.follows("tv"));
        QVERIFY(sound.desktop({"set-sink-volume", "tv", "+5%"}));
        QTRY_COMPARE(follower.presses, press(soundUp));
        QVERIFY(sound.desktop({"set-sink-mute", "tv", "toggle"}));
        QTRY_COMPARE(follower.presses, press(soundUp) + press(mute));
        QCOMPARE(sound.volume("tv"), "95%");
        QVERIFY(sound.muted("tv"));
    }

    void anotherSinkAndASinkWithHardwareVolumeAreLeftAlone() {
        SoundServer sound;
        QVERIFY2(sound.problem.isEmpty(), qPrintable(sound.problem));
        // A sink whose volume is its own (the server hands it to the device): a filter sink that
        // keeps its volume, over the speakers.
        QVERIFY(sound.desktop(
            {"load-module", "module-virtual-sink", "sink_name=amplifier", "master=speakers", "use_volume_sharing=no"}));
        Follower follower;
        QTRY_VERIFY(follower.follows("tv"));
        QVERIFY(sound.desktop({"set-sink-volume", "speakers", "+5%"}));
        QVERIFY(sound.desktop({"set-default-sink", "amplifier"}));
        QTRY_VERIFY(follower.follows("amplifier"));
        QVERIFY(follower.backend.followed()->hardwareVolume);
        QVERIFY(sound.desktop({"set-sink-volume", "amplifier", "80%"}));
        QVERIFY(sound.desktop({"set-sink-mute", "amplifier", "toggle"}));
        // Both changes read before the default sink changes again.
        QTRY_VERIFY(follower.backend.followed()->muted);
        QCOMPARE(follower.backend.followed()->volume, 0x10000U * 8 / 10);
        QVERIFY(sound.desktop({"set-default-sink", "tv"}));
        QTRY_VERIFY(follower.follows("tv"));
        QVERIFY(sound.desktop({"set-sink-volume", "tv", "+5%"}));
        QTRY_COMPARE(follower.presses, press(soundUp)); // the TV sink's step alone
        QCOMPARE(sound.volume("amplifier"), "80%");
        QVERIFY(sound.muted("amplifier"));
    }

    void theSoundServerLostAndBack() {
        SoundServer sound;
        QVERIFY2(sound.problem.isEmpty(), qPrintable(sound.problem));
        Follower follower;
        QTRY_VERIFY(follower.follows("tv"));
        QVERIFY(follower.backend.isTrusted());

        sound.server.stop();
        QTRY_VERIFY(!follower.backend.followed());
        QVERIFY(!follower.backend.isTrusted());
        QVERIFY(!follower.backend.listenEventAccess());

        QVERIFY(sound.server.start("tv", "'device.description=TV device.form_factor=tv'").isEmpty());
        QVERIFY(sound.desktop({"set-sink-volume", "tv", "90%"}));
        QTRY_VERIFY_WITH_TIMEOUT(follower.follows("tv"), 10000);
        QVERIFY(follower.backend.isTrusted());
        QVERIFY(sound.desktop({"set-sink-volume", "tv", "-5%"}));
        QTRY_COMPARE(follower.presses, press(soundDown));
        QTRY_COMPARE(sound.volume("tv"), "90%");
    }

    void noSoundServerIsNoPermission() {
        qputenv("PULSE_SERVER", "unix:/nonexistent/native");
        SinkFollower follower(retry);
        QVERIFY(!follower.isTrusted());
        QVERIFY(!follower.listenEventAccess());
        QVERIFY(!follower.probeListenTap());
    }

    // The whole way: the desktop's step on the TV's sink reaches the fake renderer as the TV's
    // step or mute, once, through the router and the store.
    void aDesktopStepReachesTheTVOnce_data() {
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QString>("action");
        QTest::addColumn<qint64>("volume");
        QTest::addColumn<bool>("muted");
        QTest::newRow("step up") << QStringList{"set-sink-volume", "tv", "+5%"} << "SetVolume" << qint64(21) << false;
        QTest::newRow("step down") << QStringList{"set-sink-volume", "tv", "-5%"} << "SetVolume" << qint64(19) << false;
        QTest::newRow("mute") << QStringList{"set-sink-mute", "tv", "toggle"} << "SetMute" << qint64(20) << true;
    }
    void aDesktopStepReachesTheTVOnce() {
        QFETCH(QStringList, change);
        QFETCH(QString, action);
        QFETCH(qint64, volume);
        QFETCH(bool, muted);
        SoundServer sound;
        QVERIFY2(sound.problem.isEmpty(), qPrintable(sound.problem));
        SinkFollower follower(retry);
        FakeUPnPRenderer renderer;
        renderer.setVolume(20);
        RouteToRenderer route(follower, renderer, retry);
        QTRY_COMPARE(route.router.route(), VolumeKeyRoute::toTV);
        QTRY_VERIFY(follower.followed() && follower.followed()->name == "tv");

        QVERIFY(sound.desktop(change));
        QTRY_COMPARE(renderer.count(action), 1);
        QTRY_VERIFY(!route.store.isWritingVolume());
        QCOMPARE(renderer.volume(), volume);
        QCOMPARE(renderer.muted(), muted);
        QTRY_COMPARE(sound.volume("tv"), "90%");
        QTRY_VERIFY(!sound.muted("tv"));

        // Another sink reaches no TV; the TV sink's next toggle is read after it and after the echo
        // of the follower's own write, so neither made a step when it arrives.
        QVERIFY(sound.desktop({"set-sink-volume", "speakers", "+5%"}));
        const int mutes = renderer.count("SetMute");
        QVERIFY(sound.desktop({"set-sink-mute", "tv", "toggle"}));
        QTRY_COMPARE(renderer.count("SetMute"), mutes + 1);
        QTRY_VERIFY(!route.store.isWritingVolume());
        QCOMPARE(renderer.count("SetVolume"), action == "SetVolume" ? 1 : 0);
        QCOMPARE(sound.volume("speakers"), "105%");
    }
};

QTEST_MAIN(TestSinkFollower)
#include "tst_SinkFollower.moc"
