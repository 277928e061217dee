/*
 * Runs the store's Android TV paths end to end: the store and its real driver connect over TLS to
 * a fake TV in the same process, and the tests read both sides. Test functions begin with a fresh
 * fake TV and store, while the certificates and the client identity are made once and shared. Most
 * of them pair first through paired(), then act on the store and compare what the fake received
 * with the status the store shows. Work that goes on after an awaited call is checked with the
 * retrying QTRY macros.
 */
#include "Platform/Keychain.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/AndroidTV/ClientIdentity.h"
#include "TVKit/DriverProbes.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVStore.h"
#include "support/Await.h"
#include "support/FakeAndroidTV.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateNetwork.h"
#include "support/StoreFixture.h"

#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeAndroidTV;
using Status = TVStore::Status;

// The TV store's Android TV paths on the real driver, against the fake TV over TLS in a network
// namespace of the test's own: choosing and pairing with the code, the volume keys, remote keys,
// app links and typing, status checks and relocation through Bonjour.
class TestTVStoreAndroidTV : public QObject, test::StoreFixture {
    Q_OBJECT
    test::MemoryKeychain clientKeychain; // the program's client identity, made once for every test function
    // The identity of the TV under test. Its fingerprint becomes the chosen TV's udn, so two fakes
    // built with this certificate count as one TV, whatever their address.
    test::TestCertificate tvCertificate;
    test::TestCertificate otherCertificate;
    std::unique_ptr<FakeAndroidTV> tv;

    // The session the store keeps for the chosen TV's volume and keys.
    std::shared_ptr<AndroidTVRemote> storeSession() {
        // Null when the store has no key remote or when that remote belongs to another driver; the
        // tests that dereference it have paired first.
        return std::dynamic_pointer_cast<AndroidTVRemote>(store->keyRemote());
    }

    // Chooses the fake TV and pairs with the code it shows.
    bool paired() {
        // chooseTV and submitPairingCode give the text of a problem, or nullopt on success, so a
        // value here means failure.
        if (test::await(store->chooseTV("127.0.0.1", "Living Room")))
            return false;
        if (!store->pendingPairing() || store->pendingPairing()->method != TVStore::PendingPairing::Method::code)
            return false;
        return !test::await(store->submitPairingCode(tv->shownCode()));
    }

private slots:
    void initTestCase() {
        REQUIRE_PRIVATE_NETWORK();
        // The keychain has to be in place before the client identity is obtained, since that is
        // where the identity is kept.
        Keychain::setShared(&clientKeychain);
        obtainClientIdentity();
        tvCertificate = test::TestCertificate::make("android tv");
        otherCertificate = test::TestCertificate::make("another tv");
        QVERIFY(!tvCertificate.certificate.isNull() && !otherCertificate.certificate.isNull());
    }

    void init() {
        renewSettings();
        tv = std::make_unique<FakeAndroidTV>(tvCertificate);
        QVERIFY(tv->isListening());
        makeStore();
        relocateThrough(DriverProbes::shared(), 500ms);
        // Drops what the setup logged, so a test function starts with an empty log.
        log.clear();
    }

    void cleanup() {
        // The store is closed while its TV still exists, so the end of the fake is not seen by a
        // live store as a lost connection.
        closeStore();
        tv.reset();
    }

    void choosingAndPairing() {
        QCOMPARE(test::await(store->chooseTV("127.0.0.1", "Living Room")), std::nullopt);
        QVERIFY(store->pendingPairing());
        QCOMPARE(store->pendingPairing()->method, TVStore::PendingPairing::Method::code);
        QVERIFY(!tv->shownCode().isEmpty());
        const QString code = tv->shownCode();
        // Raises the first hex digit by one, wrapping at 16, so the code is wrong but well formed:
        // a leading 9 becomes a and a leading F becomes 0. The other digits stay as shown.
        const QString wrong = QString::number((QString(code[0]).toInt(nullptr, 16) + 1) % 16, 16) + code.mid(1);
        QCOMPARE(test::await(store->submitPairingCode(wrong)), std::optional(errorMessage(AndroidTVError::wrongCode)));
        QVERIFY(store->pendingPairing());
        // The same pairing still takes the right code after a wrong one, and lower-case hex digits
        // are accepted.
        QCOMPARE(test::await(store->submitPairingCode(code.toLower())), std::nullopt);

        const TVIdentity chosen = *store->selected();
        QCOMPARE(chosen.driver, TVDriverKind::androidTV);
        QCOMPARE(chosen.udn, tv->fingerprint());
        QCOMPARE(chosen.host, QString("127.0.0.1"));
        QCOMPARE(chosen.controlPort, 6466);
        QCOMPARE(chosen.manufacturer, QString("Fakes Inc."));
        QCOMPARE(chosen.modelName, QString("Fake TV"));
        QTRY_COMPARE(store->status().text(), Status::reachable(12, false).text());
        QCOMPARE(store->managesVolume(), true);
        QVERIFY(!store->pendingPairing());
    }

    void volumeKeysRemoteKeysAndAppLinks() {
        QVERIFY(paired());
        // Taken after pairing, so the comparison at the end shows whether keys or volume opened a
        // further session.
        const int connections = tv->remoteConnections;
        test::await(store->stepTVVolume(1));
        test::await(store->stepTVVolume(-1));
        test::await(store->toggleTVMute());
        const std::shared_ptr<TVRemoteControl> remote = store->keyRemote();
        QVERIFY(remote);
        // The remote is passed as a parameter, which the coroutine frame keeps; a capture would
        // live only as long as the lambda object.
        QVERIFY(test::completes([](std::shared_ptr<TVRemoteControl> keys) -> QCoro::Task<> {
            co_await keys->sendRemoteKey(TVRemoteKey::Plain::ok);
            co_await keys->sendRemoteKey(TVRemoteKey::app(TVApp::netflix));
        }(remote)));
        // In the order sent: volume up, volume down, mute, ok. The Netflix key adds no code here
        // because it goes out as an app link.
        QTRY_COMPARE(tv->keys, (QList<int>{24, 25, 164, 23}));
        QCOMPARE(tv->appLinks, QStringList{appLink(TVApp::netflix)});
        // Volume reports reach the store's status.
        tv->sendVolume(30, 60, true);
        // The TV reports level 30 of a maximum of 60, which the store shows as 50 percent.
        QTRY_COMPARE(store->status().text(), Status::reachable(50, true).text());
        QCOMPARE(tv->remoteConnections, connections); // keys and volume share the one session
    }

    void typingIntoTheTV() {
        QVERIFY(paired());
        tv->textField = BoxField{"", 0, 0, 0};
        const std::shared_ptr<AndroidTVRemote> typing = store->selected()->makeTypingRemote();
        QCOMPARE(test::resultOf(typing->insertText("hi")), true);
        QCOMPARE(tv->textField->value, QString("hi"));
        QCOMPARE(tv->activeFeatures.last(), 615);
    }

    void anotherCertificateIsAnotherTV() {
        QVERIFY(paired());
        tv->setIdentity(otherCertificate);
        // Without this the refresh could use the session opened under the first certificate; a new
        // connection has to meet the other one.
        store->dropKeyControl();
        test::await(store->refreshStatus());
        QCOMPARE(store->status().text(), Status::unreachable(errorMessage(AndroidTVError::differentTV)).text());
    }

    void aTVThatForgotThePairing() {
        QVERIFY(paired());
        tv->pairedClients.clear();
        tv->closeRemoteLinks();
        // The refresh must not start until the session has noticed the closed link, or it could
        // still count on the old connection.
        QTRY_VERIFY(!storeSession()->isConnected());
        test::await(store->refreshStatus());
        QCOMPARE(store->status().text(), Status::unreachable(errorMessage(AndroidTVError::notPaired)).text());
    }

    void aMovedTVIsFoundByBonjourAndConfirmed() {
        QVERIFY(paired());
        FakeAndroidTV moved(tvCertificate, QHostAddress("127.0.0.2"));
        // The moved TV keeps its list of paired clients, so it accepts this client without a new
        // code.
        moved.pairedClients = tv->pairedClients;
        tv.reset();
        QTRY_VERIFY(!storeSession()->isConnected());
        bonjour->publish({"Living Room", "_androidtvremote2._tcp", "local", 1}, {QHostAddress("127.0.0.2"), 6466, {}});
        test::await(store->refreshStatus());
        QCOMPARE(store->selected()->host, QString("127.0.0.2"));
        QTRY_COMPARE(store->status().text(), Status::reachable(12, false).text());
        QCOMPARE(moved.remoteConnections, 2); // the confirmation's session, then the store's own
    }

    void aKeyboardRemoteForAnotherTV() {
        TVIdentity lg;
        lg.udn = "lg:127.0.0.1";
        lg.friendlyName = "LG";
        lg.host = "127.0.0.1";
        lg.driver = TVDriverKind::lgWebOS;
        // Selected directly, without an LG pairing: only the record matters here, and the fake
        // Android TV listens at the same address.
        store->selectTV(lg);
        QCOMPARE(test::await(store->addKeyboardRemote()), std::nullopt);
        QVERIFY(store->pendingPairing()->addsRemote);
        QCOMPARE(test::await(store->submitPairingCode(tv->shownCode())), std::nullopt);
        // The second pairing is noted inside the LG record, which is what lets makeRemote() send
        // keys to the Android TV.
        QCOMPARE(store->selected()->androidRemote, tv->fingerprint());
        const std::shared_ptr<TVRemoteControl> remote = store->selected()->makeRemote();
        QVERIFY(test::completes([](std::shared_ptr<TVRemoteControl> keys) -> QCoro::Task<> {
            co_await keys->sendRemoteKey(TVRemoteKey::Plain::home);
        }(remote)));
        QTRY_COMPARE(tv->keys, QList<int>{3});
    }
};

// Runs the test functions under a QCoreApplication, so no display is needed. The moc include below
// is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTVStoreAndroidTV)
#include "tst_TVStoreAndroidTV.moc"
