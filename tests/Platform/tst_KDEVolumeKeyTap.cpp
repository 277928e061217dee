/*
 * Checks that the tap takes the volume keys from plasma-pa's actions, asks a callback about the
 * presses and hands the keys back at the end. FakeKGlobalAccel plays the shortcut service on the
 * session bus, and KDEVolumeKeys joins it with the tap under test. A press on the fake reaches the
 * tap, the callback records it and answers, and the answer decides whether plasma-pa's action is
 * invoked after all. The fake must be registered on the bus before take is called. Calls and
 * signals cross the bus, so most results are waited for.
 */
#include "Platform/KDEVolumeKeyTap.h"
#include "support/FakeShortcutServices.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace halvorane;
using namespace halvorane::test;

namespace {

const QString component = QStringLiteral("app.halvorane.Halvorane.VolumeKeys");
const QString kmix = QStringLiteral("kmix");
// Key lists, not single keys, because the service keeps a list for each action and an action
// without a key has an empty one.
const QList<int> up{Qt::Key_VolumeUp};
const QList<int> down{Qt::Key_VolumeDown};
const QList<int> mute{Qt::Key_VolumeMute};

// plasma-pa's volume actions with their default keys, and the tap that takes them.
struct KDEVolumeKeys {
    // Declared before the tap, so it is destroyed after it: the service still exists while the tap
    // goes.
    FakeKGlobalAccel kglobalaccel;
    std::unique_ptr<KDEVolumeKeyTapBackend> backend =
        std::make_unique<KDEVolumeKeyTapBackend>(QDBusConnection::sessionBus(), component, QStringLiteral("Halvorane"));
    QList<qint64> events; // each event's data word
    // The key types the callback claims for the program. Left empty, it claims none and the
    // presses go on to plasma-pa.
    QList<int> takenTypes;

    // The microphone's action uses the mute key with Meta, which shows whether the tap leaves a
    // combination alone.
    KDEVolumeKeys() {
        kglobalaccel.add(kmix, "increase_volume", up);
        kglobalaccel.add(kmix, "decrease_volume", down);
        kglobalaccel.add(kmix, "mute", mute);
        kglobalaccel.add(kmix, "mic_mute", {(Qt::META | Qt::Key_VolumeMute).toCombined()});
    }
    // True only if the tap was created and its keys were reported taken within 5 seconds. The spy
    // exists before createTap, so an early signal is not lost; if createTap fails, nothing is
    // waited for.
    bool take(bool listensOnly = false) {
        QSignalSpy taken(backend.get(), &KDEVolumeKeyTapBackend::keysTaken);
        return backend->createTap(listensOnly, [this](quint32 type, const KeyTapEvent &event) {
            if (type != KeyTapEvent::systemDefined)
                return false;
            // Recorded before the answer is given, so events shows what the callback was asked,
            // not what it took.
            events.append(event.data1);
            // The key type sits in the data word from bit 16 up: a mute event shifts down to 7,
            // whether it is the press or the release.
            return takenTypes.contains(int(event.data1 >> 16));
        }) && taken.wait(5000);
    }
    bool plasmaHasItsKeys() const {
        return kglobalaccel.keys(kmix, "increase_volume") == up && kglobalaccel.keys(kmix, "decrease_volume") == down &&
               kglobalaccel.keys(kmix, "mute") == mute;
    }
};

// Builds the expected word with KeyTapEvent's own encoding, so the tests need not repeat its bit
// layout.
qint64 data(int keyType, bool down) { return KeyTapEvent::mediaKey(keyType, down, false).data1; }

} // namespace

class TestKDEVolumeKeyTap : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("XDG_CURRENT_DESKTOP", "KDE"); }

    void takesPlasmasKeys() {
        KDEVolumeKeys keys;
        QVERIFY(keys.kglobalaccel.registerOnBus());
        QVERIFY(KDEVolumeKeyTapBackend::isAvailable(QDBusConnection::sessionBus()));
        QVERIFY(keys.take());
        QVERIFY(keys.backend->holdsKeys());
        // The key is moved, not shared: plasma-pa's action stays registered but has an empty list
        // while the tap holds the key.
        QCOMPARE(keys.kglobalaccel.keys(kmix, "increase_volume"), QList<int>());
        QCOMPARE(keys.kglobalaccel.keys(component, "increase_volume"), up);
        QCOMPARE(keys.kglobalaccel.keys(component, "decrease_volume"), down);
        QCOMPARE(keys.kglobalaccel.keys(component, "mute"), mute);
        QCOMPARE(keys.kglobalaccel.keys(kmix, "mic_mute"), QList<int>{(Qt::META | Qt::Key_VolumeMute).toCombined()});
        QVERIFY(keys.backend->refusedKeys().isEmpty());
    }

    // A press the callback takes stays with the program; one it does not take goes on to
    // plasma-pa's own action, which changes the volume and shows its indicator.
    void pressIsAskedAndPassedOn_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("keyType");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("invoked");
        QTest::newRow("volume up, for the TV") << int(Qt::Key_VolumeUp) << 0 << true << "";
        QTest::newRow("volume up, not for the TV") << int(Qt::Key_VolumeUp) << 0 << false << "kmix/increase_volume";
        QTest::newRow("volume down, not for the TV") << int(Qt::Key_VolumeDown) << 1 << false << "kmix/decrease_volume";
        QTest::newRow("mute, for the TV") << int(Qt::Key_VolumeMute) << 7 << true << "";
        QTest::newRow("mute, not for the TV") << int(Qt::Key_VolumeMute) << 7 << false << "kmix/mute";
    }
    void pressIsAskedAndPassedOn() {
        QFETCH(int, key);
        QFETCH(int, keyType);
        QFETCH(bool, taken);
        QFETCH(QString, invoked);
        KDEVolumeKeys keys;
        QVERIFY(keys.kglobalaccel.registerOnBus());
        if (taken)
            keys.takenTypes = {keyType};
        QVERIFY(keys.take());
        keys.kglobalaccel.press(key);
        // One press of the key asks the callback twice, first for down and then for up.
        QTRY_COMPARE(keys.events, (QList<qint64>{data(keyType, true), data(keyType, false)}));
        if (!invoked.isEmpty())
            QTRY_COMPARE(keys.kglobalaccel.invoked, QStringList{invoked});
        // Another press shows that nothing more was invoked for the first.
        keys.kglobalaccel.press(int(Qt::Key_VolumeUp));
        // Two events from the first press and two from this one.
        QTRY_COMPARE(keys.events.size(), 4);
        QCOMPARE(keys.kglobalaccel.invoked.contains(invoked), !invoked.isEmpty());
        // The second press is volume up, which goes on unless type 0 is claimed. Mute not for the
        // TV gives 1 + 1 = 2 invocations, mute for the TV 0 + 1 = 1, and volume up for the TV 0 +
        // 0 = 0.
        QCOMPARE(keys.kglobalaccel.invoked.size(), int(!invoked.isEmpty()) + int(!keys.takenTypes.contains(0)));
    }

    void listenOnlyPassesEveryPressOn() {
        KDEVolumeKeys keys;
        QVERIFY(keys.kglobalaccel.registerOnBus());
        // The callback claims volume up, but a tap that only listens must ignore that answer.
        keys.takenTypes = {0};
        QVERIFY(keys.take(true));
        keys.kglobalaccel.press(int(Qt::Key_VolumeUp));
        QTRY_COMPARE(keys.kglobalaccel.invoked, QStringList{"kmix/increase_volume"});
        QCOMPARE(keys.events.size(), 2);
    }

    // Removing the tap, or the tap going at quit, gives plasma-pa its keys back.
    void givesTheKeysBack_data() {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("tap removed") << false;
        QTest::newRow("tap destroyed") << true;
    }
    void givesTheKeysBack() {
        QFETCH(bool, destroyed);
        KDEVolumeKeys keys;
        QVERIFY(keys.kglobalaccel.registerOnBus());
        QVERIFY(keys.take());
        if (destroyed)
            keys.backend.reset();
        else
            keys.backend->removeTap();
        // Waited for, since the return of the keys travels over the bus.
        QTRY_VERIFY(keys.plasmaHasItsKeys());
        // The tap's own actions must be gone as well, not merely left without keys.
        QVERIFY(!keys.kglobalaccel.has(component, "increase_volume"));
        QVERIFY(!keys.kglobalaccel.has(component, "mute"));
        if (!destroyed) {
            QVERIFY(!keys.backend->holdsKeys());
            keys.kglobalaccel.press(int(Qt::Key_VolumeUp));
            QTRY_COMPARE(keys.kglobalaccel.invoked.size(), 0);
            QVERIFY(keys.events.isEmpty());
        }
    }

    // A key that another program took meanwhile stays with it and is named as refused; plasma-pa
    // gets it back.
    void refusedKeyGoesBack() {
        KDEVolumeKeys keys;
        // Two actions now name the mute key, plasma-pa's and this one, so freeing plasma-pa's does
        // not make the key available.
        keys.kglobalaccel.add("other", "mute everything", mute);
        QVERIFY(keys.kglobalaccel.registerOnBus());
        // Taking still succeeds with one key refused; the other keys are held as usual.
        QVERIFY(keys.take());
        QCOMPARE(keys.backend->refusedKeys(), QStringList{"Volume Mute"});
        QTRY_COMPARE(keys.kglobalaccel.keys(kmix, "mute"), mute);
        QVERIFY(!keys.kglobalaccel.has(component, "mute"));
        QCOMPARE(keys.kglobalaccel.keys(component, "increase_volume"), up);
    }

    // No fake is registered here, so the service's name has no owner: createTap reports failure at
    // once and the tap does not count as trusted.
    void withoutTheService() {
        KDEVolumeKeyTapBackend backend(QDBusConnection::sessionBus(), component, QStringLiteral("Halvorane"));
        QVERIFY(!KDEVolumeKeyTapBackend::isAvailable(QDBusConnection::sessionBus()));
        QVERIFY(!backend.createTap(false, [](quint32, const KeyTapEvent &) { return true; }));
        QVERIFY(!backend.isTrusted());
    }

    // The service alone is not enough: it is on the bus throughout, and only the desktop's name
    // changes the answer.
    void offKDE() {
        FakeKGlobalAccel kglobalaccel;
        QVERIFY(kglobalaccel.registerOnBus());
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        QVERIFY(!KDEVolumeKeyTapBackend::isAvailable(QDBusConnection::sessionBus()));
        // The variable belongs to the whole process, so it is set back to what initTestCase chose.
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        QVERIFY(KDEVolumeKeyTapBackend::isAvailable(QDBusConnection::sessionBus()));
    }
};

QTEST_GUILESS_MAIN(TestKDEVolumeKeyTap)
#include "tst_KDEVolumeKeyTap.moc"
