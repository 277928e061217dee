// The TV store with a Samsung TV over real sockets: chosen as the UPnP renderer it is (volume and
// mute over UPnP), its remote paired on the first key (Allow on the TV), keys, apps, the next input
// and typing over the remote channel, a TV that refuses, one whose certificate changed, one that
// moved to another address, and forgetting the pairing when the TV is chosen again.

#include "TVKit/Samsung/SamsungMessages.h"
#include "TVKit/Samsung/SamsungRemoteError.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVError.h"
#include "TVKit/TVIdentifier.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/TVStore.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/Await.h"
#include "support/FakeSamsungTV.h"
#include "support/FakeUPnPRenderer.h"
#include "support/PrivateNetwork.h"
#include "support/StoreFixture.h"

#include <QUrlQuery>
#include <QtTest>

using namespace halvorane;
using test::FakeSamsungTV;
using test::FakeUPnPRenderer;

namespace {

using SamsungFailure = TypedError<SamsungRemoteError>;

QByteArray samsungDescription() {
    QByteArray xml = FakeUPnPRenderer::defaultDescription();
    xml.replace("Loopback Electronics", "Samsung Electronics");
    return xml;
}

} // namespace

class TestTVStoreSamsung : public QObject, test::StoreFixture {
    Q_OBJECT

    test::TestCertificate certificate;
    test::TestCertificate otherCertificate;
    std::unique_ptr<FakeUPnPRenderer> renderer;
    std::unique_ptr<FakeSamsungTV> tv;

    // A Samsung TV at the address: its UPnP renderer on the description port and its remote channel.
    void startTV(const QHostAddress &address, const test::TestCertificate &presented) {
        renderer = std::make_unique<FakeUPnPRenderer>(address, quint16(9197));
        renderer->setDescription(samsungDescription());
        renderer->setVolume(12);
        tv = std::make_unique<FakeSamsungTV>(presented, address);
        QVERIFY(tv->isListening());
    }
    std::optional<TVIdentity> choose() {
        if (test::await(store->chooseTV(tv->host(), std::nullopt)))
            return std::nullopt;
        return store->selected();
    }
    std::shared_ptr<TVRemoteControl> remoteOf(const TVIdentity &identity) {
        return TVDrivers::of(identity.driver).makeRemote(identity);
    }
    void allowOnTheTV() {
        QObject::connect(
            tv.get(), &FakeSamsungTV::connectionOpened, tv.get(), [this] { tv->allow(); }, Qt::QueuedConnection);
    }

private slots:
    void initTestCase() {
        REQUIRE_PRIVATE_NETWORK();
        certificate = test::TestCertificate::make("fake Samsung");
        otherCertificate = test::TestCertificate::make("fake Samsung after a reset");
        QVERIFY(!certificate.certificate.isNull() && !otherCertificate.certificate.isNull());
    }
    void init() {
        renewSettings(Secrets::fresh);
        startTV(QHostAddress::LocalHost, certificate);
        makeStore();
    }
    void cleanup() {
        closeStore();
        tv.reset();
        renderer.reset();
    }

    void chosenAsARendererAndPairedOnTheFirstKey() {
        const auto chosen = choose();
        QVERIFY(chosen);
        QVERIFY(chosen->isSamsung());
        QTRY_COMPARE(store->status(), TVStore::Status::reachable(12, false));
        test::await(store->setTVVolume(30));
        QCOMPARE(renderer->volume(), 30);
        test::await(store->toggleTVMute());
        QTRY_VERIFY(renderer->muted());
        QVERIFY(tv->connections().isEmpty()); // volume never touches the remote channel

        const auto remote = remoteOf(*chosen);
        allowOnTheTV();
        // The TV granted the Mac anew: the key sender drops what waited behind this key.
        QCOMPARE(test::resultOf(remote->sendRemoteKey(TVRemoteKey::Plain::ok)), std::optional<bool>(true));
        QVERIFY(
            log.messages("network").contains("Samsung remote: pairing with 127.0.0.1, waiting for Allow on the TV"));
        const auto pairing = loadSamsungPairing(chosen->udn);
        QVERIFY(pairing);
        QCOMPARE(pairing->token, QString("11223344"));
        QCOMPARE(pairing->certificate, certificateFingerprint(certificate.certificate));

        QCOMPARE(test::resultOf(remote->sendRemoteKey(TVRemoteKey::Plain::nextInput)), std::optional<bool>(false));
        QCOMPARE(test::resultOf(remote->sendRemoteKey(TVRemoteKey::text("ab"))), std::optional<bool>(false));
        QCOMPARE(test::resultOf(remote->sendRemoteKey(TVRemoteKey::Plain::textEnd)), std::optional<bool>(false));
        QCOMPARE(test::resultOf(remote->sendRemoteKey(TVRemoteKey::app(TVApp::youTube))), std::optional<bool>(false));
        QTRY_COMPARE(tv->commands().size(), 4);
        const QList<QJsonObject> commands = tv->commands();
        QCOMPARE(commands[0]["DataOfCmd"].toString(), "KEY_ENTER");
        QCOMPARE(commands[1]["DataOfCmd"].toString(), "KEY_HDMI");
        QCOMPARE(commands[2]["Cmd"].toString(), "YWI=");
        QCOMPARE(commands[3]["TypeOfRemote"].toString(), "SendInputEnd");
        QCOMPARE(tv->connections().size(), 1);
        QCOMPARE(tv->httpRequests().last().path, "/api/v2/applications/111299001912");
    }
    void typingGoesOnOverANewChannelAfterTheTVDroppedIt() {
        const auto chosen = choose();
        QVERIFY(chosen);
        saveSamsungPairing(chosen->udn, QString("11223344"), certificateFingerprint(certificate.certificate));
        tv->knownTokens = QStringList{"11223344"};
        const auto remote = remoteOf(*chosen);
        QCOMPARE(test::resultOf(remote->sendRemoteKey(TVRemoteKey::text("a"))), std::optional<bool>(false));
        // The TV drops the channel between two characters: each text key carries the whole text,
        // so the next one puts the field right over the new channel.
        tv.reset();
        tv = std::make_unique<FakeSamsungTV>(certificate);
        tv->knownTokens = QStringList{"11223344"};
        QTRY_VERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::text("ab"))) && !tv->commands().isEmpty());
        QCOMPARE(tv->commands().last()["Cmd"].toString(), "YWI=");
        QCOMPARE(tv->connections().size(), 1);
    }
    void aTVThatRefusesStoresNothing() {
        const auto chosen = choose();
        QVERIFY(chosen);
        tv->pairing = FakeSamsungTV::Pairing::refuse;
        const auto failure = test::failureOf<SamsungFailure>(remoteOf(*chosen)->sendRemoteKey(TVRemoteKey::Plain::up));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), SamsungRemoteError::notAllowed);
        QCOMPARE(loadSamsungPairing(chosen->udn), std::nullopt);
        QVERIFY(tv->commands().isEmpty());
    }
    // A pairing that cannot be read is not a missing one: the TV is not asked to pair again.
    void aKeyringThatFailsStartsNoPairing() {
        const auto chosen = choose();
        QVERIFY(chosen);
        saveSamsungPairing(chosen->udn, QString("11223344"), certificateFingerprint(certificate.certificate));
        keychain->setFailure(SecretServiceKeychain::timedOut);
        const auto failure = test::failureOf(remoteOf(*chosen)->sendRemoteKey(TVRemoteKey::Plain::up));
        QCOMPARE(failure ? failure->message() : QString(), errorMessage(TVError::secretNotRead));
        QVERIFY(tv->connections().isEmpty());
    }
    void aTVWhoseCertificateChangedGetsNoKey() {
        const auto chosen = choose();
        QVERIFY(chosen);
        const SamsungPairing paired{QString("11223344"), certificateFingerprint(certificate.certificate)};
        saveSamsungPairing(chosen->udn, paired.token, paired.certificate);
        tv->setCertificate(otherCertificate);
        tv->knownTokens = QStringList{"11223344"};
        const auto failure = test::failureOf<SamsungFailure>(remoteOf(*chosen)->sendRemoteKey(TVRemoteKey::Plain::up));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), SamsungRemoteError::certificateChanged);
        QCOMPARE(loadSamsungPairing(chosen->udn), std::optional<SamsungPairing>(paired));
        QVERIFY(tv->connections().isEmpty()); // the pin failed in the handshake: the token never went out
    }
    void aMovedTVKeepsItsPairing() {
        const auto chosen = choose();
        QVERIFY(chosen);
        allowOnTheTV();
        QVERIFY(test::resultOf(remoteOf(*chosen)->sendRemoteKey(TVRemoteKey::Plain::up)));
        // The TV comes back at another address; the record follows it, and its pairing with it.
        tv.reset();
        renderer.reset();
        startTV(QHostAddress("127.0.0.2"), certificate);
        tv->knownTokens = QStringList{"11223344"};
        const auto moved = test::resultOf(TVIdentifier::confirmTV(*chosen, "127.0.0.2"));
        QVERIFY(moved);
        QCOMPARE(moved->host, "127.0.0.2");
        QCOMPARE(test::resultOf(remoteOf(*moved)->sendRemoteKey(TVRemoteKey::Plain::down)), std::optional<bool>(false));
        QCOMPARE(tv->connections().size(), 1);
        QCOMPARE(QUrlQuery(tv->connections()[0].url).queryItemValue("token"), "11223344");
        QTRY_COMPARE(tv->commands().size(), 1);
        QCOMPARE(tv->commands()[0]["DataOfCmd"].toString(), "KEY_DOWN");
    }
    void choosingTheTVAgainForgetsItsPairing() {
        const auto chosen = choose();
        QVERIFY(chosen);
        saveSamsungPairing(chosen->udn, QString("11223344"), certificateFingerprint(certificate.certificate));
        QVERIFY(choose());
        QCOMPARE(loadSamsungPairing(chosen->udn), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestTVStoreSamsung)
#include "tst_TVStoreSamsung.moc"
