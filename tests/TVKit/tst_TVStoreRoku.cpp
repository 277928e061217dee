/*
 * Follows a Roku through the store: choosing it by address, sending volume and remote keys,
 * meeting a refusal, and finding it again after it moves. init makes the store and then the fake
 * TV, and each test calls choose first because the later calls act on the selected TV. What the
 * fake recorded is compared with what was asked for, next to the store's status, its volume record
 * and its log.
 */
#include "Platform/URLError.h"
#include "TVKit/DriverProbes.h"
#include "TVKit/Roku/RokuError.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVStore.h"
#include "support/Await.h"
#include "support/FakeRokuTV.h"
#include "support/FakeSSDPResponder.h"
#include "support/PrivateNetwork.h"
#include "support/StoreFixture.h"

#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeRokuTV;

namespace {

const QString host = "127.0.0.4";
const QString newHost = "127.0.0.5";

} // namespace

// The store with the real Roku driver against a fake Roku, over real sockets.
class TestTVStoreRoku : public QObject, test::StoreFixture {
    Q_OBJECT
    std::unique_ptr<FakeRokuTV> tv;

    // Chooses the TV by address, where nullopt means no error, then clears what the fake recorded,
    // so that later comparisons see only the keys a test sends itself.
    void choose() {
        QCOMPARE(test::await(store->chooseTV(host, std::nullopt)), std::nullopt);
        QVERIFY(store->selected());
        tv->clear();
    }

private slots:
    void init() {
        REQUIRE_PRIVATE_NETWORK();
        renewSettings();
        makeStore();
        relocateThrough(DriverProbes::shared(), 300ms);
        tv = std::make_unique<FakeRokuTV>(host);
        QVERIFY(tv->isListening());
    }
    void cleanup() {
        closeStore();
        tv.reset();
    }

    void chooseARoku() {
        choose();
        const TVIdentity chosen = *store->selected();
        // The udn is made from the serial: YJ0012345678 becomes roku:YJ0012345678. The relocation
        // test depends on this, since the SSDP answer carries the same serial.
        QCOMPARE(chosen.udn, "roku:YJ0012345678");
        QCOMPARE(chosen.friendlyName, "Bedroom Roku TV");
        QCOMPARE(chosen.manufacturer, "TCL");
        QCOMPARE(chosen.modelName, "55S425");
        QCOMPARE(chosen.controlPort, 8060);
        QCOMPARE(chosen.driver, TVDriverKind::roku);
        // Reachable without numbers: the volume is driven by keys, and no level or mute state is
        // known.
        QCOMPARE(store->status(), TVStore::Status::reachable(std::nullopt, std::nullopt));
        QCOMPARE(store->managesVolume(), std::optional(true));
        QVERIFY(lines().contains("TV chosen: Bedroom Roku TV host=127.0.0.4 driver=roku"));
        QVERIFY(store->keyRemote());
    }

    void volumeAndMuteAreKeys() {
        choose();
        test::await(store->stepTVVolume(+1));
        test::await(store->stepTVVolume(-1));
        test::await(store->toggleTVMute());
        QCOMPARE(tv->keys(), (QStringList{"VolumeUp", "VolumeDown", "VolumeMute"}));
        QCOMPARE(store->volumeRecord(), std::optional(TVStore::VolumeRecord::works));
    }

    void keysAppsInputsAndTyping() {
        choose();
        const std::shared_ptr<TVRemoteControl> remote = store->keyRemote();
        QVERIFY(remote);
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::Plain::ok)));
        // An app is started by a launch, not a key, so it appears in launches() as 12 and is not
        // counted by failingKey.
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::app(TVApp::netflix))));
        // nextInput goes on from the active input: with tvinput.hdmi2 showing, InputHDMI3 is sent.
        tv->activeApp = "tvinput.hdmi2";
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::Plain::nextInput)));
        // Text is the whole content of the field, and only what is new gets typed. After ab, abcd
        // sends c and then d, which fails; the next abcd sends d alone, since c had already got
        // through.
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::text("ab"))));
        tv->failingKey = 6; // after "Select", "InputHDMI3", "Lit_a", "Lit_b" and "Lit_c": "Lit_d" fails
        QVERIFY(!test::resultOf(remote->sendRemoteKey(TVRemoteKey::text("abcd"))));
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::text("abcd"))));
        QCOMPARE(tv->keys(), (QStringList{"Select", "InputHDMI3", "Lit_a", "Lit_b", "Lit_c", "Lit_d"}));
        QCOMPARE(tv->launches(), QStringList{"12"});
        // The store keeps one driver, so what it typed survives between uses.
        QCOMPARE(store->keyRemote(), remote);
        QVERIFY(lines().filter("Lit_a").isEmpty());
    }

    void aRokuThatRefusesControl() {
        choose();
        tv->refusesControl = true;
        test::await(store->stepTVVolume(+1));
        QCOMPARE(store->status(), TVStore::Status::unreachable(errorMessage(RokuError::controlDisabled)));
        QCOMPARE(store->volumeRecord(), std::optional(TVStore::VolumeRecord::failed));
        const auto failure = test::failureOf(store->keyRemote()->sendRemoteKey(TVRemoteKey::Plain::home));
        QVERIFY(failure);
        QCOMPARE(failure->message(), errorMessage(RokuError::controlDisabled));
    }

    // The Roku came back at another address: its SSDP answer carries its serial, its device
    // information confirms it, and it is chosen there.
    void relocation() {
        choose();
        test::FakeSSDPResponder responder;
        QVERIFY(responder.isListening());
        // The old address has to go silent first, or the check would still reach the TV there and
        // have no reason to search.
        tv.reset();
        tv = std::make_unique<FakeRokuTV>(newHost);
        FakeRokuTV other("127.0.0.6");
        other.serial = "OTHER";
        responder.answer("127.0.0.6", test::FakeSSDPResponder::reply("roku:ecp", "uuid:roku:ecp:OTHER", {}));
        responder.answer(newHost, test::FakeSSDPResponder::reply("roku:ecp", "uuid:roku:ecp:YJ0012345678", {}));
        test::await(store->refreshStatus());
        QCOMPARE(store->selected()->host, newHost);
        QCOMPARE(store->status(), TVStore::Status::reachable(std::nullopt, std::nullopt));
        QVERIFY(lines().contains("TV relocated: 127.0.0.4 → 127.0.0.5"));
        // The serial in its SSDP answer rules the other Roku out before any request is sent to it.
        QVERIFY(other.server().requests().isEmpty());
        test::await(store->stepTVVolume(+1));
        QCOMPARE(tv->keys(), QStringList{"VolumeUp"});
    }
};

QTEST_GUILESS_MAIN(TestTVStoreRoku)
#include "tst_TVStoreRoku.moc"
