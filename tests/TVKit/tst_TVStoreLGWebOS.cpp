// The TV store with an LG webOS TV over real sockets: choosing and approving it on the TV, the
// status check, volume and mute, remote keys, apps, the next input and typing, a TV that refuses,
// one that moved to another address and one whose certificate changed.

#include "Platform/URLError.h"
#include "TVKit/DriverProbes.h"
#include "TVKit/LGWebOS/LGWebOSError.h"
#include "TVKit/LGWebOS/LGWebOSRemote.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVError.h"
#include "TVKit/TVIdentifier.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/TVStore.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/Await.h"
#include "support/FakeBonjour.h"
#include "support/FakeLGTV.h"
#include "support/PrivateNetwork.h"
#include "support/StoreFixture.h"

#include <QJsonArray>
#include <QtTest>

using namespace halvorane;
using test::FakeLGTV;

namespace {

QJsonObject hdmi(int port, bool connected) {
    return QJsonObject{{"id", QString("HDMI_%1").arg(port)}, {"port", port}, {"connected", connected}};
}

} // namespace

class TestTVStoreLGWebOS : public QObject, test::StoreFixture {
    Q_OBJECT

    test::TestCertificate certificate;
    test::TestCertificate otherCertificate;
    std::unique_ptr<FakeLGTV> tv;
    // Each test function pairs at an address of its own, so the program-wide table of LG sessions
    // gives it a session of its own.
    int nextAddress = 10;

    // Chooses the TV and allows the Mac on it; the record chosen.
    std::optional<TVIdentity> chooseAndAllow() {
        QObject::connect(
            tv.get(), &FakeLGTV::registerReceived, tv.get(), [this] { tv->allow(); }, Qt::QueuedConnection);
        if (test::await(store->chooseTV(tv->host(), QString("Living room"))))
            return std::nullopt;
        if (!QTest::qWaitFor([&] { return !store->pendingPairing() && store->selected(); }, 10000))
            return std::nullopt;
        return store->selected();
    }

private slots:
    void initTestCase() {
        REQUIRE_PRIVATE_NETWORK();
        certificate = test::TestCertificate::make("fake LG");
        otherCertificate = test::TestCertificate::make("fake LG after a reset");
        QVERIFY(!certificate.certificate.isNull() && !otherCertificate.certificate.isNull());
    }
    void init() {
        renewSettings(Secrets::fresh);
        tv = std::make_unique<FakeLGTV>(certificate, QHostAddress(QString("127.0.0.%1").arg(nextAddress++)));
        makeStore();
    }
    void cleanup() {
        closeStore();
        tv.reset();
    }

    void choosingAnLGTVPairsItOverTheSecurePort() {
        const auto chosen = chooseAndAllow();
        QVERIFY(chosen);
        const QString fingerprint = certificateFingerprint(certificate.certificate);
        QCOMPARE(chosen->udn, fingerprint);
        QCOMPARE(chosen->pinnedCertificate, fingerprint);
        QCOMPARE(chosen->controlPort, 3001);
        QCOMPARE(chosen->driver, TVDriverKind::lgWebOS);
        QCOMPARE(chosen->manufacturer, "LG Electronics");
        QCOMPARE(loadTVSecret(fingerprint), QString("fake-client-key"));
        // The first check went through the shared session with the stored key.
        QTRY_COMPARE(store->status(), TVStore::Status::reachable(12, false));
        QVERIFY(log.messages("network").contains("TV pairing started (LG): " + tv->host()));
        QVERIFY(log.messages("network").contains("LG: paired with " + tv->host() + " port=3001"));
    }
    void anOlderTVPairsOverThePlainPort() {
        tv->closePort(FakeLGTV::securePort);
        const auto chosen = chooseAndAllow();
        QVERIFY(chosen);
        QCOMPARE(chosen->udn, "lg:" + tv->host());
        QCOMPARE(chosen->pinnedCertificate, std::nullopt);
        QCOMPARE(chosen->controlPort, 3000);
        QTRY_COMPARE(store->status(), TVStore::Status::reachable(12, false));
    }
    void aRefusalOnTheTVIsThePairingProblem() {
        tv->setRegistration(FakeLGTV::Registration::refuse);
        QCOMPARE(test::await(store->chooseTV(tv->host(), std::nullopt)),
                 QString("The TV didn't accept the request (403 User denied access). Choose the TV again to retry."));
        QCOMPARE(store->pendingPairing(), std::nullopt);
        QCOMPARE(store->selected(), std::nullopt);
        QCOMPARE(keychain->itemCount(), 0);
    }
    // The key goes into the keychain and into every later register message: one the program
    // could not keep or send back is an answer it cannot use, and nothing is stored.
    void aKeyUnfitToKeepIsRefused_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("kept");
        QTest::newRow("512 characters") << QString(512, 'k') << true;
        QTest::newRow("513 characters") << QString(513, 'k') << false;
        QTest::newRow("900 KiB") << QString(900 * 1024, 'k') << false;
        QTest::newRow("a control character") << "fake\x01key" << false;
        QTest::newRow("a line feed") << "fake\nkey" << false;
        QTest::newRow("not ASCII") << QString::fromUtf8("fake-schl\xc3\xbcssel") << false;
    }
    void aKeyUnfitToKeepIsRefused() {
        QFETCH(QString, key);
        QFETCH(bool, kept);
        tv->issuedKey = key;
        tv->setRegistration(FakeLGTV::Registration::atOnce);
        const std::optional<QString> problem = test::await(store->chooseTV(tv->host(), std::nullopt));
        QTRY_VERIFY(!store->pendingPairing());
        if (kept) {
            QCOMPARE(problem, std::nullopt);
            QVERIFY(store->selected());
            QCOMPARE(loadTVSecret(store->selected()->udn), key);
            return;
        }
        const QString cannotUse = errorMessage(URLError::cannotParseResponse);
        QCOMPARE(problem.value_or(store->pairingProblem().value_or(QString())), cannotUse);
        QCOMPARE(store->selected(), std::nullopt);
        QCOMPARE(keychain->itemCount(), 0);
    }
    void volumeMuteAndTheRemote() {
        QVERIFY(chooseAndAllow());
        QTRY_COMPARE(store->status().kind(), TVStore::Status::Kind::reachable);
        test::await(store->setTVVolume(30));
        QCOMPARE(tv->volume, 30);
        test::await(store->stepTVVolume(+1));
        QTRY_COMPARE(tv->volume, 31);
        test::await(store->toggleTVMute());
        QTRY_VERIFY(tv->muted);

        const auto remote = TVDrivers::of(TVDriverKind::lgWebOS).makeRemote(*store->selected());
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::Plain::ok)));
        QTRY_COMPARE(tv->pointerFrames(), QStringList{"type:button\nname:ENTER\n\n"});
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::app(TVApp::netflix))));
        tv->inputs = QJsonArray{hdmi(1, true), hdmi(2, false), hdmi(3, true)};
        tv->foregroundApp = "com.webos.app.hdmi1";
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::Plain::nextInput)));
        QCOMPARE(tv->requests().last()["payload"].toObject(), QJsonObject({{"inputId", "HDMI_3"}}));
        // Typing, with a failure in the middle: the next difference is against what the TV has.
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::text("ab"))));
        FakeLGTV::Answer closed;
        closed.payload = QJsonObject{{"returnValue", false}, {"errorText", "keyboard not visible"}};
        tv->script("ssap://com.webos.service.ime/insertText", closed);
        QVERIFY(!test::resultOf(remote->sendRemoteKey(TVRemoteKey::text("abc"))));
        QVERIFY(test::resultOf(remote->sendRemoteKey(TVRemoteKey::text(""))));
        QCOMPARE(tv->requests().last()["payload"].toObject(), QJsonObject({{"count", 2}}));
        // Every request went over the one shared session.
        QCOMPARE(tv->registerMessages(), 2); // the pairing's own connection, then the shared session's
    }
    void aMovedTVIsConfirmedWithItsStoredKey() {
        QVERIFY(chooseAndAllow());
        const TVIdentity chosen = *store->selected();
        // The same TV (its certificate and the key it gave out) answers at another address.
        FakeLGTV moved(certificate, QHostAddress(QString("127.0.0.%1").arg(nextAddress++)));
        moved.knownKeys = QStringList{"fake-client-key"};
        const auto confirmed = test::resultOf(TVIdentifier::confirmTV(chosen, moved.host()));
        QVERIFY(confirmed);
        QCOMPARE(confirmed->host, moved.host());
        QCOMPARE(confirmed->udn, chosen.udn);
        QCOMPARE(moved.registerMessages(), 1);
        QCOMPARE(moved.requests().last()["uri"].toString(), "ssap://audio/getVolume");
        // The check's own session is closed once it has its answer.
        QTRY_VERIFY(moved.connections().last().closeCode);
    }
    // A TV that stopped answering, and a namesake that answers Bonjour at another address.
    void relocation_data() {
        QTest::addColumn<bool>("pinned");
        QTest::newRow("paired on the secure port: its certificate proves it") << true;
        QTest::newRow("paired on the plain port: nothing proves it") << false;
    }
    void relocation() {
        QFETCH(bool, pinned);
        test::FakeBonjour bonjour;
        store->setRelocationServices(bonjour, DriverProbes::shared());
        store->setRelocationSearchTimeout(std::chrono::milliseconds(300));
        if (!pinned)
            tv->closePort(FakeLGTV::securePort);
        QVERIFY(chooseAndAllow());
        QTRY_COMPARE(store->status().kind(), TVStore::Status::Kind::reachable);
        const TVIdentity chosen = *store->selected();
        QCOMPARE(chosen.bonjourName, QString("Living room"));
        QCOMPARE(chosen.pinnedCertificate.has_value(), pinned);

        tv.reset();
        QTRY_VERIFY(log.messages("network").contains("LG: disconnected from " + chosen.host +
                                                     " (The network connection was lost.)"));
        FakeLGTV namesake(certificate, QHostAddress(QString("127.0.0.%1").arg(nextAddress++)));
        namesake.knownKeys = QStringList{"fake-client-key"};
        if (!pinned)
            namesake.closePort(FakeLGTV::securePort);
        bonjour.publish({"Living room", "_airplay._tcp", "local", 1}, {QHostAddress(namesake.host()), 7000, {}});
        test::await(store->refreshStatus());

        if (pinned) {
            QCOMPARE(store->selected()->host, namesake.host());
            QCOMPARE(store->status(), TVStore::Status::reachable(12, false));
            QVERIFY(log.messages("network").contains("TV relocated: " + chosen.host + " → " + namesake.host()));
            return;
        }
        QCOMPARE(namesake.registerMessages(), 0); // the key never went out
        QCOMPARE(store->selected()->host, chosen.host);
        QCOMPARE(store->status().kind(), TVStore::Status::Kind::unreachable);
        QVERIFY(log.messages("network").contains("TV relocate: no new address for Living room"));
    }
    // A key that cannot be read is not a missing key: the TV is not asked to register without one.
    void aKeyringThatFailsSendsNoRegistration() {
        QVERIFY(chooseAndAllow());
        const TVIdentity chosen = *store->selected();
        FakeLGTV moved(certificate, QHostAddress(QString("127.0.0.%1").arg(nextAddress++)));
        moved.knownKeys = QStringList{"fake-client-key"};
        keychain->setFailure(SecretServiceKeychain::timedOut);
        const auto failure = test::failureOf(TVIdentifier::confirmTV(chosen, moved.host()));
        QCOMPARE(failure ? failure->message() : QString(), errorMessage(TVError::secretNotRead));
        QCOMPARE(moved.registerMessages(), 0);
    }
    void aTVWhoseCertificateChangedIsNotAnswering() {
        QVERIFY(chooseAndAllow());
        QTRY_COMPARE(store->status().kind(), TVStore::Status::Kind::reachable);
        const TVIdentity chosen = *store->selected();
        // The TV is reset: another certificate, and it no longer knows the key.
        const QHostAddress address(tv->host());
        tv.reset();
        QTRY_VERIFY(log.messages("network").contains("LG: disconnected from " + chosen.host +
                                                     " (The network connection was lost.)"));
        tv = std::make_unique<FakeLGTV>(otherCertificate, address);
        const auto failure = test::failureOf<TVFailure>(store->checkTV(chosen));
        QVERIFY(failure);
        QCOMPARE(failure->message(), "The TV's certificate changed. Choose the TV again.");
        QCOMPARE(tv->registerMessages(), 0); // the key never went out
        for (const auto &connection : tv->connections())
            QCOMPARE(connection.port, FakeLGTV::securePort);
    }
};

QTEST_GUILESS_MAIN(TestTVStoreLGWebOS)
#include "tst_TVStoreLGWebOS.moc"
