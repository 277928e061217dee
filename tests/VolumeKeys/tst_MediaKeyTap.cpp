/*
 * Drives a MediaKeyTap through a recording backend, so key events and system notices are injected
 * as plain calls. A typical test makes a tap, hooks its `claim` and `onPress` callbacks, starts it
 * and sends events; what a send returns tells whether the tap swallowed the event. The other
 * evidence is the backend's list of calls, the tap's own event lines and the messages logged under
 * "keys". Claims are answered within the send, but presses and restarts come through the event
 * loop and have to be waited for. Log, backend, presses and claim count are shared members, reset
 * before each test.
 */
#include "VolumeKeys/MediaKeyTap.h"
#include "support/LogCapture.h"
#include "support/RecordingKeyTapBackend.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace halvorane;

namespace {

// Raw key types as sendKey takes them. The event lines show the mapping: 0 is reported as
// volumeUp, 1 as volumeDown, 2 as brightnessUp and 7 as mute.
constexpr int soundUp = 0;
constexpr int soundDown = 1;
constexpr int brightnessUp = 2;
constexpr int mute = 7;

// The lines without their time stamps; each must start with one.
QStringList withoutTimes(const QStringList &lines) {
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    QStringList result;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = stamp.match(line);
        // A line that lacks the stamp is marked instead of passed through, so "mute down" without
        // a time becomes "no time: mute down" and the comparison fails.
        result.append(match.hasMatch() ? line.mid(match.capturedLength()) : QStringLiteral("no time: ") + line);
    }
    return result;
}

// Equality is needed to compare whole lists of presses, order included.
struct Press {
    MediaKey key;
    bool isRepeat;
    bool operator==(const Press &other) const { return key == other.key && isRepeat == other.isRepeat; }
};

} // namespace

class TestMediaKeyTap : public QObject {
    Q_OBJECT
    test::LogCapture log;
    // Taps are locals that work on this member, so it outlives each of them, and a flag changed
    // here after a tap was made is still seen by that tap.
    test::RecordingKeyTapBackend backend;
    QList<Press> presses;
    int claims = 0;

    // A tap whose `claim` answers `takes` and counts the questions, and whose presses are recorded.
    void hook(MediaKeyTap &tap, bool takes) {
        // `takes` is captured by value because the lambda outlives this call; capturing `this` is
        // fine since the taps are locals of the test methods.
        tap.claim = [this, takes](MediaKey) {
            ++claims;
            return takes;
        };
        tap.onPress = [this](MediaKey key, bool isRepeat) { presses.append({key, isRepeat}); };
    }

    // One whole press with two auto-repeats; answers how many of its four events were swallowed.
    int pressWithRepeats(int keyType) {
        // Each send answers a bool that adds 0 or 1, so 4 means that the press, both repeats and
        // the release were swallowed, and 0 that all of them passed.
        int swallowed = backend.sendKey(keyType, true);
        swallowed += backend.sendKey(keyType, true, true);
        swallowed += backend.sendKey(keyType, true, true);
        swallowed += backend.sendKey(keyType, false);
        return swallowed;
    }

private slots:
    // Qt Test calls this before each test function and each data row. Assigning a fresh backend
    // also resets flags such as `trusted` or `refusesTap` that an earlier test changed.
    void init() {
        log.clear();
        backend = test::RecordingKeyTapBackend();
        presses.clear();
        claims = 0;
    }

    void keyRawValues_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<MediaKey>>("key");
        QTest::newRow("volumeUp") << "volumeUp" << std::optional(MediaKey::volumeUp);
        QTest::newRow("brightnessDown") << "brightnessDown" << std::optional(MediaKey::brightnessDown);
        QTest::newRow("mute") << "mute" << std::optional(MediaKey::mute);
        // The lookup is case-sensitive, and an unknown or empty name gives an empty optional
        // instead of some default key.
        QTest::newRow("wrong case") << "VolumeUp" << std::optional<MediaKey>();
        QTest::newRow("empty") << "" << std::optional<MediaKey>();
    }

    void keyRawValues() {
        QFETCH(QString, raw);
        QFETCH(std::optional<MediaKey>, key);
        QCOMPARE(MediaKeyInfo::fromRawValue(raw), key);
        if (key)
            QCOMPARE(MediaKeyInfo::rawValue(*key), raw);
    }

    void readsPermissionsWhenMade() {
        // Must be set before the tap is made, because the constructor is what reads the
        // permissions here.
        backend.trusted = false;
        const MediaKeyTap tap(backend);
        QCOMPARE(tap.inputMonitoringGranted(), true);
        QCOMPARE(tap.accessibilityGranted(), false);
        QCOMPARE(tap.status(), "Stopped");
        QCOMPARE(tap.canRestart(), true);
        // The constructor logs this one line, which is why other tests skip the first message with
        // mid(1).
        QCOMPARE(log.messages("keys"), QStringList{"Permissions: inputMonitoring=true accessibility=false"});
    }

    void takenPressIsConsumed() {
        MediaKeyTap tap(backend);
        hook(tap, true);
        tap.startTap();
        QCOMPARE(backend.calls, QStringList{"createTap(filter)"});
        QCOMPARE(tap.status(), "Running");
        QVERIFY(tap.isRunning());
        QCOMPARE(pressWithRepeats(soundUp), 4);
        // One question for four events: the answer to the first key-down is kept for the repeats
        // and the release.
        QCOMPARE(claims, 1);
        QVERIFY(presses.isEmpty()); // delivered from the event loop, once the tap has answered
        // Three presses from four events, since a release is swallowed but not reported to
        // `onPress`.
        QTRY_COMPARE(
            presses,
            (QList<Press>{{MediaKey::volumeUp, false}, {MediaKey::volumeUp, true}, {MediaKey::volumeUp, true}}));
        QCOMPARE(withoutTimes(tap.events()), (QStringList{"volumeUp down consumed", "volumeUp down repeat consumed",
                                                          "volumeUp down repeat consumed", "volumeUp up consumed"}));
        // Message 0 is the constructor's permissions line, so the start message is at index 1.
        QCOMPARE(log.messages("keys").mid(1, 1), QStringList{"Event tap started: listenOnly=false"});
        // Event lines go to the log exactly as they are kept in events(), time stamp included.
        QCOMPARE(log.messages("keys").last(), tap.events().last());
    }

    // A listening tap still asks `claim` and reports the presses, but swallows nothing; its lines
    // then say "forwarded" where a filtering tap says "consumed".
    void listenOnlyForwards() {
        MediaKeyTap tap(backend);
        hook(tap, true);
        // Set before the start, so that the tap is created as a listening one from the outset.
        tap.setListensOnly(true);
        tap.startTap();
        QCOMPARE(backend.calls, QStringList{"createTap(listen)"});
        QCOMPARE(pressWithRepeats(mute), 0);
        QTRY_COMPARE(presses, (QList<Press>{{MediaKey::mute, false}, {MediaKey::mute, true}, {MediaKey::mute, true}}));
        QCOMPARE(withoutTimes(tap.events()), (QStringList{"mute down forwarded", "mute down repeat forwarded",
                                                          "mute down repeat forwarded", "mute up forwarded"}));
    }

    void declinedPressPasses() {
        MediaKeyTap tap(backend);
        hook(tap, false);
        tap.startTap();
        QCOMPARE(pressWithRepeats(soundDown), 0);
        QCOMPARE(claims, 1);
        // Delivers whatever is queued, so the empty list below means that no press was reported
        // and not merely that none has arrived yet.
        QCoreApplication::sendPostedEvents();
        QVERIFY(presses.isEmpty());
        // Events that were not claimed are recorded too, with no word after the key and its state.
        QCOMPARE(withoutTimes(tap.events()),
                 (QStringList{"volumeDown down", "volumeDown down repeat", "volumeDown down repeat", "volumeDown up"}));
        backend.sendKey(soundDown, true);
        QCOMPARE(claims, 2); // asked again on the next press
    }

    // The hook changes its mind in mid-press. The repeat and the release still follow the first
    // answer, as otherwise other programs would get a release without its press; only the next
    // key-down asks the new hook.
    void thePressKeepsItsFirstAnswer() {
        MediaKeyTap tap(backend);
        hook(tap, true);
        tap.startTap();
        QVERIFY(backend.sendKey(soundUp, true));
        tap.claim = [](MediaKey) { return false; };
        QVERIFY(backend.sendKey(soundUp, true, true));
        QVERIFY(backend.sendKey(soundUp, false));
        QVERIFY(!backend.sendKey(soundUp, true));
    }

    // With `claim` unset the tap must not call it, and it treats each press as declined, so
    // `onPress` stays silent as well.
    void noClaimHookTakesNothing() {
        MediaKeyTap tap(backend);
        tap.onPress = [this](MediaKey key, bool isRepeat) { presses.append({key, isRepeat}); };
        tap.startTap();
        QCOMPARE(pressWithRepeats(soundUp), 0);
        QCoreApplication::sendPostedEvents();
        QVERIFY(presses.isEmpty());
    }

    // A repeat or release whose first key-down was not seen is recorded but passes through, and
    // `claim` is not asked, even though it would say yes.
    void tapStartedMidPress() {
        MediaKeyTap tap(backend);
        hook(tap, true);
        tap.startTap();
        QVERIFY(!backend.sendKey(soundUp, true, true));
        QVERIFY(!backend.sendKey(soundUp, false));
        QCOMPARE(claims, 0);
        QCOMPARE(withoutTimes(tap.events()), (QStringList{"volumeUp down repeat", "volumeUp up"}));
    }

    // Brightness events are recorded, yet `claim` is not consulted for them; key type 3 is
    // brightnessDown.
    void brightnessKeysAreNeverTaken() {
        MediaKeyTap tap(backend);
        hook(tap, true);
        tap.startTap();
        QCOMPARE(pressWithRepeats(brightnessUp), 0);
        QCOMPARE(backend.sendKey(3, true), false);
        QCOMPARE(claims, 0);
        QCOMPARE(withoutTimes(tap.events()).first(), "brightnessUp down");
        QCOMPARE(withoutTimes(tap.events()).last(), "brightnessDown down");
    }

    void otherEventsPassUnrecorded_data() {
        QTest::addColumn<quint32>("type");
        QTest::addColumn<int>("subtype");
        QTest::addColumn<int>("keyType");
        // The first three rows vary the key type. The last two keep the volume-up key type and
        // change the subtype from 8 to 7 or the event type to 10, so a matching key type alone is
        // not enough.
        QTest::newRow("key type 4") << KeyTapEvent::systemDefined << 8 << 4;
        QTest::newRow("key type 6") << KeyTapEvent::systemDefined << 8 << 6;
        QTest::newRow("play (16)") << KeyTapEvent::systemDefined << 8 << 16;
        QTest::newRow("another subtype") << KeyTapEvent::systemDefined << 7 << soundUp;
        QTest::newRow("an ordinary key-down") << 10u << 8 << soundUp;
    }

    void otherEventsPassUnrecorded() {
        QFETCH(quint32, type);
        QFETCH(int, subtype);
        QFETCH(int, keyType);
        MediaKeyTap tap(backend);
        hook(tap, true);
        tap.startTap();
        // Starts as a volume or other key press and then overwrites the two fields, so that
        // everything else in the event stays as in a real press.
        KeyTapEvent event = KeyTapEvent::mediaKey(keyType, true, false);
        event.type = type;
        event.subtype = subtype;
        QVERIFY(!backend.send(type, event));
        QVERIFY(tap.events().isEmpty());
        QCOMPARE(claims, 0);
    }

    void keepsTheLast20Lines() {
        MediaKeyTap tap(backend);
        tap.startTap();
        // 21 key-downs alternate from soundDown at i = 0. Only that oldest line is dropped, so the
        // first one left is i = 1, volumeUp.
        for (int i = 0; i < 21; ++i)
            backend.sendKey(i % 2 ? soundUp : soundDown, true);
        QCOMPARE(tap.events().size(), 20);
        QCOMPARE(withoutTimes(tap.events()).first(), "volumeUp down");
    }

    void disabledTwiceTurnsTheTapOff() {
        MediaKeyTap tap(backend);
        tap.startTap();
        // The first notice stops the tap at once and queues one restart; a second notice with no
        // event in between blocks it.
        QVERIFY(!backend.send(KeyTapEvent::disabledByTimeout, {}));
        QCOMPARE(tap.isRunning(), false);
        QCOMPARE(tap.status(), "Stopped");
        QTRY_VERIFY(tap.isRunning()); // restarted after the callback returned
        QCOMPARE(backend.calls, (QStringList{"createTap(filter)", "removeTap", "createTap(filter)"}));
        backend.send(KeyTapEvent::disabledByUserInput, {});
        QCOMPARE(tap.status(), "Turned off by macOS");
        QVERIFY(tap.isBlocked());
        // The types are printed as unsigned 32-bit numbers, 2^32 - 2 for the timeout and 2^32 - 1
        // for user input.
        QCOMPARE(log.messages("keys").filter("disabled"),
                 (QStringList{"Event tap disabled by system: type=4294967294 restart=true",
                              "Event tap disabled by system: type=4294967295 restart=false"}));
        // Starting a blocked tap does nothing: the count stays at the two creations from before.
        tap.startTap();
        QCOMPARE(backend.calls.count("createTap(filter)"), 2);

        // A reset lifts the block but gives no new automatic restart, so after the manual start a
        // single notice is enough to turn the tap off again.
        tap.reset();
        QCOMPARE(tap.status(), "Stopped");
        QVERIFY(!tap.isBlocked());
        QVERIFY(!tap.canRestart());
        tap.startTap();
        QVERIFY(tap.isRunning());
        backend.send(KeyTapEvent::disabledByTimeout, {}); // no event reached the tap since the reset
        QCOMPARE(tap.status(), "Turned off by macOS");
    }

    void anEventEarnsAnotherRestart() {
        MediaKeyTap tap(backend);
        tap.startTap();
        backend.send(KeyTapEvent::disabledByTimeout, {});
        QTRY_VERIFY(tap.isRunning());
        // Key type 16 is neither recorded nor claimed, but it still counts as a sign of life and
        // renews the restart.
        backend.sendKey(16, true); // any event shows that the tap works
        backend.send(KeyTapEvent::disabledByTimeout, {});
        QTRY_VERIFY(tap.isRunning());
        QVERIFY(!tap.isBlocked());
    }

    void refusedTap() {
        backend.refusesTap = true;
        MediaKeyTap tap(backend);
        QSignalSpy status(&tap, &MediaKeyTap::statusChanged);
        tap.startTap();
        QCOMPARE(tap.status(), "Tap creation failed (permission missing?)");
        QCOMPARE(tap.isRunning(), false);
        // A failed start reads the permissions again, so a fresh line follows the failure.
        QCOMPARE(log.messages("keys").mid(1),
                 (QStringList{"Event tap creation failed", "Permissions: inputMonitoring=true accessibility=true"}));
        tap.stopTap(); // nothing installed: nothing logged, the status stays
        QCOMPARE(tap.status(), "Tap creation failed (permission missing?)");
        QCOMPARE(log.messages("keys").size(), 3);
        // One change only, from "Stopped" to the failure; stopTap() added none.
        QCOMPARE(status.size(), 1);
    }

    void stopEmptiesTheLatch() {
        MediaKeyTap tap(backend);
        hook(tap, true);
        tap.startTap();
        // The claimed key is now in the latch, and without the stop below its release would be
        // swallowed too.
        QVERIFY(backend.sendKey(soundUp, true));
        tap.stopTap();
        QCOMPARE(tap.status(), "Stopped");
        QCOMPARE(log.messages("keys").last(), "Event tap stopped");
        QVERIFY(tap.latch().claimed.empty());
        tap.startTap();
        // The restarted tap knows of no press, so this release passes.
        QVERIFY(!backend.sendKey(soundUp, false));
    }

    void requestInputMonitoring_data() {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("granted") << true << QStringList{"requestListenEventAccess"}
                                 << QStringList{"Request Input Monitoring: true"};
        // Only a refusal leads to the two further calls; a granted request ends after the first.
        // The listen tap reads "created" because the probe succeeds on this backend even then.
        QTest::newRow("refused") << false
                                 << QStringList{"requestListenEventAccess", "requestHIDAccess", "probeListenTap"}
                                 << QStringList{
                                        "Request Input Monitoring: false",
                                        "Input Monitoring registration: IOHIDRequestAccess=false listenTap=created"};
    }

    void requestInputMonitoring() {
        QFETCH(bool, granted);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, lines);
        // `grantsRequests` decides the answer to the request, `listenAccess` what the tap reads
        // afterwards, so both have to agree.
        backend.grantsRequests = granted;
        backend.listenAccess = granted;
        MediaKeyTap tap(backend);
        tap.requestInputMonitoring();
        QCOMPARE(backend.calls, calls);
        QCOMPARE(log.messages("keys").mid(1),
                 lines + QStringList{QStringLiteral("Permissions: inputMonitoring=%1 accessibility=true")
                                         .arg(granted ? "true" : "false")});
    }

    void requestAccessibility() {
        backend.trusted = false;
        MediaKeyTap tap(backend);
        // Changed after the tap was made, so the tap still holds false until the request makes it
        // read the permissions again, which gives exactly one change signal.
        backend.trusted = true;
        backend.grantsRequests = true;
        QSignalSpy granted(&tap, &MediaKeyTap::accessibilityGrantedChanged);
        tap.requestAccessibility();
        QCOMPARE(backend.calls, QStringList{"requestTrust"});
        QCOMPARE(log.messages("keys").mid(1),
                 (QStringList{"Request Accessibility: true", "Permissions: inputMonitoring=true accessibility=true"}));
        QVERIFY(tap.accessibilityGranted());
        QCOMPARE(granted.size(), 1);
    }
};

// Runs on a QCoreApplication, which is enough for the queued presses and restarts and needs no
// display.
QTEST_GUILESS_MAIN(TestMediaKeyTap)
#include "tst_MediaKeyTap.moc"
