/*
 * Holds the small vocabulary types to exact strings, numbers and orders, so that a renamed key, a
 * moved enumerator or a reworded message fails a comparison here. Tables of rows cover the
 * conversions with odd input, such as digits out of range, wrong capitals or a value of the wrong
 * JSON type. The driver registry is compared with the list of kinds, to show that each kind has
 * its own entry and is tried in identification. The application name is read back from a bundle
 * folder written for the row.
 */
#include "Platform/Bundle.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/TVDriverKind.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVError.h"
#include "TVKit/TVFeatures.h"
#include "TVKit/TVRemoteKey.h"
#include "TVKit/VolumeControl.h"
#include "support/Await.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace halvorane;
using Key = TVRemoteKey::Plain;

class TestTVVocabulary : public QObject {
    Q_OBJECT

private slots:
    void descriptions_data() {
        QTest::addColumn<TVRemoteKey>("key");
        QTest::addColumn<QString>("description");
        QTest::newRow("digit 5") << TVRemoteKey::digit(5) << "KEY_5";
        // Digits aren't limited to 0 to 9: the number is put after "KEY_" as it is, so 12 gives
        // "KEY_12" and -1 gives "KEY_-1".
        QTest::newRow("digit 12") << TVRemoteKey::digit(12) << "KEY_12";
        QTest::newRow("digit -1") << TVRemoteKey::digit(-1) << "KEY_-1";
        // The name can differ from the enumerator: nextInput becomes "KEY_HDMI", and ok in the
        // next row "KEY_ENTER".
        QTest::newRow("first plain key") << TVRemoteKey(Key::nextInput) << "KEY_HDMI";
        QTest::newRow("ok") << TVRemoteKey(Key::ok) << "KEY_ENTER";
        QTest::newRow("fast forward") << TVRemoteKey(Key::fastForward) << "KEY_FF";
        QTest::newRow("menu") << TVRemoteKey(Key::menu) << "KEY_MENU";
        QTest::newRow("text end") << TVRemoteKey(Key::textEnd) << "end of text";
        QTest::newRow("app") << TVRemoteKey::app(TVApp::primeVideo) << "app primeVideo";
        // A text key is described by its length, not by its content.
        QTest::newRow("empty text") << TVRemoteKey::text("") << "text (0 characters)";
        // Characters are counted as a reader sees them: "e" and the combining accent are two code
        // points but count as 1.
        QTest::newRow("combining accent") << TVRemoteKey::text(QString::fromUtf8("e\xcc\x81")) << "text (1 characters)";
        // The joined emoji takes eleven bytes and counts as one character; with the "!" that makes
        // 2.
        QTest::newRow("emoji sequence") << TVRemoteKey::text(
                                               QString::fromUtf8("\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb!"))
                                        << "text (2 characters)";
    }
    void descriptions() {
        QFETCH(TVRemoteKey, key);
        QFETCH(QString, description);
        QCOMPARE(key.description(), description);
    }

    void keyNamesStopAtTextKeys() {
        // textEnd is a plain key and still has no key name, so callers can't take a name for
        // granted just because a key is plain.
        QVERIFY(!TVRemoteKey(Key::textEnd).keyName());
        QVERIFY(!TVRemoteKey::text("a").keyName());
        QVERIFY(!TVRemoteKey::app(TVApp::netflix).keyName());
        QCOMPARE(TVRemoteKey(Key::channelDown).keyName(), "KEY_CHDOWN");
    }

    void equality() {
        QCOMPARE(TVRemoteKey::text("abc"), TVRemoteKey::text("abc"));
        QVERIFY(TVRemoteKey::text("abc") != TVRemoteKey::text("abd"));
        // Keys of different kinds are unequal; within one kind the text, digit or app decides.
        QVERIFY(TVRemoteKey::digit(1) != TVRemoteKey(Key::up));
        QCOMPARE(TVRemoteKey::app(TVApp::youTube), TVRemoteKey::app(TVApp::youTube));
        QVERIFY(TVRemoteKey::app(TVApp::youTube) != TVRemoteKey::app(TVApp::netflix));
    }

    // The numbers are fixed, so a key inserted before red would shift it from 10 and fail here.
    // textEnd has to stay last, since plainKeyCount is one more than its value: the plain keys run
    // from 0 to plainKeyCount - 1.
    void plainKeyOrderIsFixed() {
        QCOMPARE(static_cast<int>(Key::nextInput), 0);
        QCOMPARE(static_cast<int>(Key::red), 10);
        QCOMPARE(static_cast<int>(Key::textEnd), TVRemoteKey::plainKeyCount - 1);
    }

    void apps() {
        // The order counts as well as the members, because lists are compared element by element.
        QCOMPARE(TVAppInfo::allCases(), (QList<TVApp>{TVApp::netflix, TVApp::primeVideo, TVApp::youTube}));
        QCOMPARE(TVAppInfo::caseName(TVApp::youTube), "youTube");
    }

    void emptyFeaturesHoldNothing() {
        const TVFeatures none;
        for (const auto feature : {TVFeature::absoluteVolume, TVFeature::mute, TVFeature::volumeSteps,
                                   TVFeature::inputs, TVFeature::remoteKeys, TVFeature::apps, TVFeature::text})
            QVERIFY(!none.testFlag(feature));
        // The combined value is fixed as a number: 0x42 is 0x40 plus 0x02, so the bits can't be
        // moved unnoticed.
        QCOMPARE((TVFeatures(TVFeature::mute) | TVFeature::text).toInt(), 0x42);
    }

    void driverKinds_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<TVDriverKind>>("kind");
        QTest::newRow("upnp") << "upnp" << std::optional(TVDriverKind::upnp);
        QTest::newRow("sony") << "sony" << std::optional(TVDriverKind::sony);
        QTest::newRow("androidTV") << "androidTV" << std::optional(TVDriverKind::androidTV);
        // Raw values are matched exactly. Capitals, a trailing blank and an empty string give no
        // kind, and nothing is trimmed or guessed.
        QTest::newRow("capitals") << "UPNP" << std::optional<TVDriverKind>();
        QTest::newRow("trailing blank") << "upnp " << std::optional<TVDriverKind>();
        QTest::newRow("empty") << "" << std::optional<TVDriverKind>();
    }
    void driverKinds() {
        QFETCH(QString, raw);
        QFETCH(std::optional<TVDriverKind>, kind);
        QCOMPARE(TVDriverKindInfo::fromRawValue(raw), kind);
        // Only a recognised kind can be turned back, and it has to give the same text it was read
        // from.
        if (kind)
            QCOMPARE(TVDriverKindInfo::rawValue(*kind), raw);
    }

    void driverDisplayNames() {
        QCOMPARE(TVDriverKindInfo::allCases().size(), 5);
        QCOMPARE(TVDriverKindInfo::driverDisplayName(TVDriverKind::upnp), "UPnP (DLNA)");
        QCOMPARE(TVDriverKindInfo::driverDisplayName(TVDriverKind::sony), "Sony BRAVIA (IP control)");
    }

    void everyKindHasItsOwnRegistryEntry() {
        QSet<QString> rawValues;
        for (const TVDriverKind kind : TVDrivers::allKinds()) {
            // Catches an entry filed under the wrong kind.
            QCOMPARE(TVDrivers::of(kind).kind, kind);
            rawValues.insert(TVDriverKindInfo::rawValue(kind));
        }
        // A set drops duplicates, so equal sizes mean that no two kinds share a raw value.
        QCOMPARE(rawValues.size(), TVDrivers::allKinds().size());
        QList<TVDriverKind> tried = TVDrivers::identificationOrder();
        QList<TVDriverKind> all = TVDrivers::allKinds();
        // The two lists may differ in order but not in content, so copies are sorted before the
        // comparison. A kind left out of identification, or listed twice, would fail.
        std::sort(tried.begin(), tried.end());
        std::sort(all.begin(), all.end());
        QCOMPARE(tried, all);
    }

    void registryOrders() {
        QCOMPARE(TVDrivers::identificationOrder(),
                 (QList<TVDriverKind>{TVDriverKind::lgWebOS, TVDriverKind::roku, TVDriverKind::upnp, TVDriverKind::sony,
                                      TVDriverKind::androidTV}));
        // Discovery's SSDP searches, in the order its pass makes them.
        QStringList targets;
        // The targets follow allKinds(), not identificationOrder(). A kind without an examine
        // function makes no search and is passed over, so three targets come from five kinds.
        for (const TVDriverKind kind : TVDrivers::allKinds())
            if (TVDrivers::of(kind).ssdp.examine)
                targets.append(QString(TVDrivers::of(kind).ssdp.target));
        QCOMPARE(targets, (QStringList{"urn:schemas-upnp-org:device:MediaRenderer:1", "roku:ecp",
                                       "urn:schemas-sony-com:service:ScalarWebAPI:1"}));
    }

    void tvErrors() {
        // The detail is part of the failure: it appears in brackets in the message, and two
        // failures with the same error but different details are unequal.
        const TVFailure different(TVError::differentDevice, "roku:X1");
        QCOMPARE(different.message(), "A different device answered (roku:X1).");
        QCOMPARE(different, TVFailure(TVError::differentDevice, "roku:X1"));
        QVERIFY(!(different == TVFailure(TVError::differentDevice, "roku:X2")));
        QCOMPARE(TVFailure(TVError::noVolumeControl).message(), "This device has no volume control.");
        QCOMPARE(TVFailure(TVError::certificateChanged).message(),
                 "The TV's certificate changed. Choose the TV again.");
    }

    void unsupportedVolumeControlFailsEverything() {
        UnsupportedVolumeControl control;
        // All four operations are run while the list is built, before the first check.
        for (auto message :
             {test::failureOf<TVFailure>(control.readVolume()), test::failureOf<TVFailure>(control.writeVolume(3)),
              test::failureOf<TVFailure>(control.readMute()), test::failureOf<TVFailure>(control.writeMute(true))}) {
            // An empty result would mean that the call didn't fail with a TVFailure, so it is
            // checked before the message is read.
            QVERIFY(message);
            QCOMPARE(message->message(), "This TV doesn't support this.");
        }
    }

    void clientAppName_data() {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("name");
        QTest::newRow("string") << QByteArray(R"({"CFBundleName": "TV Remote"})") << "TV Remote";
        // A number isn't turned into text: 7 gives the default name, just as a missing key does.
        QTest::newRow("not a string") << QByteArray(R"({"CFBundleName": 7})") << "Halvorane";
        QTest::newRow("absent") << QByteArray(R"({})") << "Halvorane";
    }
    void clientAppName() {
        QFETCH(QByteArray, info);
        QFETCH(QString, name);
        QTemporaryDir folder;
        QFile file(folder.filePath("Info.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(info);
        // Closing writes out what is buffered, so the bundle finds the whole content.
        file.close();
        // The namespace is needed, because inside this class the bare name would mean the test
        // method itself.
        QCOMPARE(halvorane::clientAppName(Bundle(folder.path())), name);
    }
};

QTEST_GUILESS_MAIN(TestTVVocabulary)
#include "tst_TVVocabulary.moc"
