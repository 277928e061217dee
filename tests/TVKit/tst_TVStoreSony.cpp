/*
 * Checks how a store pairs with a TV that wants a key, and which requests may carry that key
 * afterwards. Each test starts with renewed secrets, a new store and a fake TV at the first
 * loopback address; pair() takes the store to a chosen TV and then empties the recorded calls and
 * the log. The tests then change something the store cannot see coming, such as the TV's key,
 * certificate or address or the keychain's answer, and compare the store's status with what the
 * fake recorded. A fake has to be destroyed before another can listen at its address.
 */
#include "Platform/Keychain.h"
#include "Platform/URLError.h"
#include "TVKit/DriverProbes.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVError.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/TVStore.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/Await.h"
#include "support/FakeSSDPResponder.h"
#include "support/FakeSonyTV.h"
#include "support/PrivateNetwork.h"
#include "support/StoreFixture.h"

#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeSonyTV;
using test::TestCertificate;

namespace {

// Loopback addresses stand for places on the network: the TV starts at the first, turns up again
// at the second when it is the same one, and a different or silent TV answers at the third.
const QString host = "127.0.0.4";
const QString newHost = "127.0.0.5";
const QString otherHost = "127.0.0.6";
// The identity expected in the record is the prefix and the fake's cid. The relocation test shows
// the same form: cid 0123456789AB is reported as sony:0123456789AB.
const QString udn = "sony:E5E31A9F6C1C";
const QString scalarWebAPI = "urn:schemas-sony-com:service:ScalarWebAPI:1";

// The unique name and the description URL both follow the address, so the advertisement alone
// cannot tell whether the same TV moved there. The store has to ask the device itself.
QByteArray advertisement(const QString &at) {
    return test::FakeSSDPResponder::reply(scalarWebAPI, "uuid:" + at + "::" + scalarWebAPI,
                                          "http://" + at + ":52323/dmr.xml");
}

// Whether any request carried the key.
bool sawKey(const FakeSonyTV &tv, const QString &key) {
    // A call sent without a key holds an empty optional, which equals no byte array, so a keyless
    // request does not count as a match.
    return std::any_of(tv.calls().cbegin(), tv.calls().cend(),
                       [&](const FakeSonyTV::Call &call) { return call.psk == key.toUtf8(); });
}

} // namespace

// The store with the real Sony driver against a fake BRAVIA, over real sockets.
class TestTVStoreSony : public QObject, test::StoreFixture {
    Q_OBJECT
    TestCertificate certificate = TestCertificate::make("BRAVIA");
    // Presented by the second device in aChangedCertificate, so its fingerprint differs from the
    // one pinned while pairing.
    TestCertificate other = TestCertificate::make("Another BRAVIA");
    std::unique_ptr<FakeSonyTV> tv;

    // The state several tests start from. Choosing the TV succeeds but leaves a pairing open, and
    // the TV counts as selected once its key has been accepted.
    void pair() {
        QCOMPARE(test::await(store->chooseTV(host, std::nullopt)), std::nullopt);
        QVERIFY(store->pendingPairing());
        QCOMPARE(store->pendingPairing()->method, TVStore::PendingPairing::Method::key);
        QCOMPARE(test::await(store->submitSonyKey("0000")), std::nullopt);
        QVERIFY(store->selected());
        // Pairing sends the key itself, so its calls are dropped; otherwise a later check that the
        // key never went out would find this one.
        tv->clear();
        log.clear();
    }

private slots:
    // A failure here stops the whole run, instead of showing up as a puzzling handshake error in
    // each test.
    void initTestCase() { QVERIFY(!certificate.certificate.isNull() && !other.certificate.isNull()); }

    void init() {
        REQUIRE_PRIVATE_NETWORK();
        renewSettings(Secrets::fresh);
        makeStore();
        relocateThrough(DriverProbes::shared(), 300ms);
        tv = std::make_unique<FakeSonyTV>(host, &certificate);
        QVERIFY(tv->isListening());
    }
    // The store goes first, while the TV it may still be talking to is there.
    void cleanup() {
        closeStore();
        tv.reset();
    }

    void chooseAndEnterTheKey() {
        QCOMPARE(test::await(store->chooseTV(host, std::nullopt)), std::nullopt);
        QCOMPARE(store->pendingPairing()->method, TVStore::PendingPairing::Method::key);
        // The fake takes 0000. A wrong key comes back as an error and leaves the pairing open, so
        // the right one can follow without choosing the TV again. Neither the secret nor the
        // selection exists until a key was accepted.
        QCOMPARE(test::await(store->submitSonyKey("1111")), std::optional(errorMessage(SonyError::keyRefused)));
        QVERIFY(store->pendingPairing());
        QVERIFY(!loadTVSecret(udn));
        QVERIFY(!store->selected());

        QCOMPARE(test::await(store->submitSonyKey("0000")), std::nullopt);
        const TVIdentity chosen = *store->selected();
        QCOMPARE(chosen.udn, udn);
        QCOMPARE(chosen.manufacturer, "Sony");
        QCOMPARE(chosen.modelName, "KD-55X85J");
        QCOMPARE(chosen.controlPort, 443);
        QCOMPARE(chosen.pinnedCertificate, std::optional(certificateFingerprint(certificate.certificate)));
        QCOMPARE(chosen.sonyCodes->value("Num5"), "AAAAAQAAAAEAAAAEAw==");
        QCOMPARE(loadTVSecret(udn), std::optional<QString>("0000"));
        QCOMPARE(store->status(), TVStore::Status::reachable(20, false));
        QVERIFY(lines().contains("Sony remote keys: 2 from the TV"));
        QCOMPARE(tv->http()->connectionsAccepted(), 0); // HTTPS answered: nothing went in the clear
    }

    void volumeAndMute() {
        pair();
        // The fake starts at 20. Writing 35 and stepping once must give 36, so the step counts
        // from the level just written.
        test::await(store->setTVVolume(35));
        QCOMPARE(tv->speakerVolume, 35);
        test::await(store->stepTVVolume(+1));
        QCOMPARE(tv->speakerVolume, 36);
        test::await(store->toggleTVMute());
        QVERIFY(tv->speakerMuted);
        QCOMPARE(store->status(), TVStore::Status::reachable(36, true));
        QCOMPARE(tv->http()->connectionsAccepted(), 0);
    }

    void keysAppsInputsAndText() {
        pair();
        const std::shared_ptr<TVRemoteControl> remote = store->selected()->makeRemote();
        QVERIFY(remote);
        // resultOf gives an optional bool, so these checks ask that the key went out without an
        // error, not that the bool inside is true.
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::digit(5))));
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::Plain::back)));
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::app(TVApp::youTube))));
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::Plain::nextInput)));
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::text("hello"))));
        QCOMPARE(tv->irccCodes, (QStringList{"", "AAAAAQAAAAEAAAAEAw==", "AAAAAgAAAJcAAAAjAw=="}));
        QCOMPARE(tv->activeApp, "com.sony.dtv.youtube");
        QCOMPARE(tv->playing, std::optional<QString>("extInput:hdmi?port=1"));
        QCOMPARE(tv->typedTexts, QStringList{"hello"});
        QCOMPARE(tv->http()->connectionsAccepted(), 0);
    }

    void aTVThatRefusesTheKey() {
        pair();
        // The TV expects another key from here on while the store still holds 0000. The refusal
        // shows in the status check and again in the write, which leaves the speaker at its
        // starting level of 20.
        tv->psk = "9999";
        test::await(store->refreshStatus());
        QCOMPARE(store->status(), TVStore::Status::unreachable(errorMessage(SonyError::keyRefused)));
        test::await(store->setTVVolume(40));
        QCOMPARE(tv->speakerVolume, 20);
        QCOMPARE(store->status(), TVStore::Status::unreachable(errorMessage(SonyError::keyRefused)));
    }

    // A key that cannot be read is not a key the TV refused: nothing is sent, and the user is told to
    // look at the keyring rather than to choose the TV again.
    void aKeyringThatFails() {
        pair();
        keychain->setFailure(SecretServiceKeychain::timedOut);
        // A failed check returns from the function at once; the guard restores the keychain on
        // that path too, before cleanup() closes the store.
        const auto healed = qScopeGuard([this] { keychain->setFailure(Keychain::success); });
        const auto notRead = TVStore::Status::unreachable(errorMessage(TVError::secretNotRead));
        test::await(store->refreshStatus());
        QCOMPARE(store->status(), notRead);
        test::await(store->setTVVolume(40));
        QCOMPARE(store->status(), notRead);
        QVERIFY(!store->isRefused());
        // Remote keys do not go through the store's volume calls, so this path has to report the
        // unreadable key by itself.
        const std::optional<Error> key =
            test::failureOf(store->selected()->makeRemote()->sendRemoteKey(TVRemoteKey::Plain::back));
        QCOMPARE(key ? key->message() : QString(), errorMessage(TVError::secretNotRead));
        QCOMPARE(tv->speakerVolume, 20);
        QVERIFY(tv->irccCodes.isEmpty());
        QVERIFY(!sawKey(*tv, ""));
    }

    // Another device at the TV's address with another certificate gets nothing: no request, no key.
    void aChangedCertificate() {
        pair();
        // make_unique builds the new TV before the old one is released, so without this reset both
        // would want the same address.
        tv.reset();
        tv = std::make_unique<FakeSonyTV>(host, &other, true);
        test::await(store->refreshStatus());
        QCOMPARE(store->status(), TVStore::Status::unreachable(errorMessage(TVError::certificateChanged)));
        test::await(store->stepTVVolume(+1));
        QVERIFY(tv->calls().isEmpty());
        QVERIFY(!sawKey(*tv, "0000"));
    }

    void relocation_data() {
        QTest::addColumn<QString>("answering");
        QTest::newRow("the same TV") << "same";
        QTest::newRow("another Sony") << "other";
        QTest::newRow("a TV that tells nothing without the key") << "silent";
    }
    // A TV without a pinned certificate is confirmed without its key first; only the same TV gets it.
    void relocation() {
        QFETCH(QString, answering);
        // init() made a TV with a certificate; this one has none, so pairing pins nothing and a
        // later match rests on what the TV tells about itself.
        tv.reset();
        tv = std::make_unique<FakeSonyTV>(host);
        pair();
        QCOMPARE(store->selected()->pinnedCertificate, std::nullopt);
        test::FakeSSDPResponder responder;
        QVERIFY(responder.isListening());
        // With nobody left at the old address the status check fails and the store searches; the
        // responder leads it to the fake created below.
        tv.reset();
        const QString at = answering == "same" ? newHost : otherHost;
        tv = std::make_unique<FakeSonyTV>(at);
        if (answering == "other")
            tv->cid = "0123456789AB";
        tv->tellsWhoWithoutKey = answering != "silent";
        responder.answer(at, advertisement(at));
        test::await(store->refreshStatus());
        if (answering == "same") {
            QCOMPARE(store->selected()->host, newHost);
            QCOMPARE(store->status(), TVStore::Status::reachable(20, false));
            QVERIFY(lines().contains("TV relocated: 127.0.0.4 → 127.0.0.5"));
            QVERIFY(!tv->calls().at(1).psk); // the keyless question before the key
            QCOMPARE(tv->calls().at(1).method, "getSystemInformation");
            QCOMPARE(tv->calls().at(2).psk, std::optional<QByteArray>("0000"));
            return;
        }
        // A rejected candidate does not touch the record, which keeps the old host.
        QCOMPARE(store->selected()->host, host);
        QCOMPARE(store->status().kind(), TVStore::Status::Kind::unreachable);
        QVERIFY(!sawKey(*tv, "0000"));
        // The two rejections differ: another cid gives a mismatch that names the device, while a
        // TV that will not identify itself gives the refusal it answered with. Asking that one
        // again with the key would hand the key to a stranger.
        const QString rejection = answering == "other" ? "A different device answered (sony:0123456789AB)."
                                                       : errorMessage(SonyError::keyRefused);
        QVERIFY(lines().contains("TV relocate rejected: " + at + ": " + rejection));
    }
};

// Sockets and timers need an event loop but no window system, so the application object is created
// without a GUI.
QTEST_GUILESS_MAIN(TestTVStoreSony)
#include "tst_TVStoreSony.moc"
