/*
 * Tests how the store chooses a TV and carries a pairing from start to success, refusal or
 * cancellation, with fakes in place of the drivers. A host gets its character in two ways: by
 * entries in the fake probes, as for Roku and Sony, or by plain TCP listeners on the ports the
 * store tries, as for LG and Android TV. The pairing sessions the store creates are also kept by
 * the test, which plays the TV's part on them. Outcomes are read from the store's state, its log
 * lines, the keychain and the saved defaults.
 */
#include "Platform/URLError.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/LGWebOS/LGWebOSError.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/TVError.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/TVStore.h"
#include "support/Await.h"
#include "support/FakeDriverProbes.h"
#include "support/FakePairingSessions.h"
#include "support/PrivateNetwork.h"
#include "support/StoreFixture.h"
#include "support/TVRecord.h"

#include <QCoroSignal>
#include <QTcpServer>
#include <QtTest>

using namespace halvorane;
using Method = TVStore::PendingPairing::Method;

namespace {

// One loopback address per kind of TV, so a port opened for one host never makes another host look
// like that kind.
const QString lgHost = "127.0.0.2";
const QString androidHost = "127.0.0.3";
const QString sonyHost = "127.0.0.4";
const QString rokuHost = "127.0.0.6";
const QString upnpHost = "127.0.0.7";

// A record whose udn, uuid:living-room, and name, Living Room, come from the builder's defaults;
// the keyboard remote tests rely on both.
TVIdentity upnpTV() { return test::TVRecord().maker("").model("").host(upnpHost).controlPath("/rc"); }

// An Android TV remote that answers at once and reports what the test set.
class FakeAndroidRemote : public AndroidTVRemote {
public:
    // The fixed fingerprint sha256:feed equals the one a successful fake pairing yields, so the
    // remote fits the record the store has just made.
    FakeAndroidRemote(QString host, QString model, QString vendor)
        : AndroidTVRemote(std::move(host), "sha256:feed", "Halvorane", false), m_model(model), m_vendor(vendor) {}
    QString model() const override { return m_model; }
    QString vendor() const override { return m_vendor; }
    // Finishes without suspending, so a status check on this remote never waits for a network.
    QCoro::Task<KeyVolumeState> keyVolumeState() override { co_return KeyVolumeState{5, false, true}; }
    QCoro::Task<> disconnect() override { co_return; }

private:
    QString m_model, m_vendor;
};

// An absolute-volume control that may be held back until the test releases it.
class HeldVolumeControl : public QObject, public VolumeControl {
    Q_OBJECT
public:
    // While true, reads that begin will wait. Reads already waiting are let go by the signal, not
    // by changing this flag.
    bool held = false;
    // Suspends on the released signal if held, then gives 10. The flag is looked at once, on
    // entry, so a read that has been woken does not wait again.
    QCoro::Task<qint64> readVolume() override {
        if (held)
            co_await qCoro(this, &HeldVolumeControl::released);
        co_return 10;
    }
    // Writes are discarded, so every status taken through this control reads level 10 and not
    // muted.
    QCoro::Task<> writeVolume(qint64) override { co_return; }
    QCoro::Task<bool> readMute() override { co_return false; }
    QCoro::Task<> writeMute(bool) override { co_return; }
    // The flag is cleared before the signal goes out, because a waiting read may resume inside the
    // emit and start another read, which would otherwise wait for a signal that has already
    // passed.
    void release() {
        held = false;
        emit released();
    }
signals:
    void released();
};

// Makes ports look open. The servers never handle a connection: listening is enough for a connect
// to succeed. The ports close when the object is destroyed.
struct Listeners {
    std::vector<std::unique_ptr<QTcpServer>> servers;
    void open(const QString &address, std::initializer_list<quint16> ports) {
        for (quint16 port : ports) {
            servers.push_back(std::make_unique<QTcpServer>());
            servers.back()->listen(QHostAddress(address), port);
        }
    }
};

} // namespace

// Holds the fakes the store is built on and drives them. The store gets references and shared
// pointers to these members, so the test can change an answer, or give one late, while an
// operation of the store is under way.
class TestTVStorePairing : public QObject, test::StoreFixture {
    Q_OBJECT
    std::unique_ptr<test::FakeDriverProbes> probes;
    std::unique_ptr<Listeners> listeners;
    // Every session the store asked for, in order of creation. The size tells how many pairings
    // were started, and an entry stays usable after the store has dropped its own pointer.
    std::vector<std::shared_ptr<test::FakeAndroidTVPairing>> androidSessions;
    std::vector<std::shared_ptr<test::FakeLGSession>> lgSessions;
    // One control for all TVs that use absolute volume: holding it holds the status check of
    // whichever TV is chosen.
    std::shared_ptr<HeldVolumeControl> volume;
    // Copied into a FakeAndroidRemote when the store creates one, so a test sets them before it
    // pairs.
    QString remoteModel, remoteVendor;

    // Brings the store to the point where it waits for the Sony key. The identification carries no
    // certificate fingerprint, which stands for a TV reached over plain HTTP.
    void startSonyPairing() {
        probes->sony[sonyHost] = SonyBravia::Identification{{sonyHost, std::nullopt}, "KD", "5"};
        test::await(store->chooseTV(sonyHost, QString("Den TV")));
        QCOMPARE(store->pendingPairing()->method, Method::key);
    }

private slots:
    void init() {
        REQUIRE_PRIVATE_NETWORK();
        renewSettings(Secrets::fresh);
        probes = std::make_unique<test::FakeDriverProbes>();
        // Replacing the object closes the ports the previous test function opened, so they cannot
        // influence how a host is identified in this one.
        listeners = std::make_unique<Listeners>();
        androidSessions.clear();
        lgSessions.clear();
        volume = std::make_shared<HeldVolumeControl>();
        remoteModel.clear();
        remoteVendor.clear();
        // The first factory serves absolute volume, the second volume keys. The second returns
        // null for every driver except Android TV.
        makeStore([this](const TVIdentity &) { return volume; },
                  [this](const TVIdentity &identity) -> std::shared_ptr<VolumeKeyControl> {
                      if (identity.driver == TVDriverKind::androidTV)
                          return std::make_shared<FakeAndroidRemote>(identity.host, remoteModel, remoteVendor);
                      return nullptr;
                  });
        relocateThrough(*probes, std::nullopt);
        // Each factory records the session and hands the same object to the store, which is how a
        // test can later allow, refuse or close the very session the store is using.
        store->setPairingFlows(test::pairingFlows(
            [this](const QString &host) {
                androidSessions.push_back(std::make_shared<test::FakeAndroidTVPairing>(host));
                return androidSessions.back();
            },
            [this](const QString &host) {
                lgSessions.push_back(std::make_shared<test::FakeLGSession>(host));
                return lgSessions.back();
            }));
    }
    // The store goes before the probes it was handed.
    void cleanup() { closeStore(); }

    void nothingAnswers() {
        // No probe entry and no listener exists for this address, so every attempt to identify it
        // fails and the choice ends with the general message.
        const auto text = test::await(store->chooseTV("127.0.0.9", std::nullopt));
        QCOMPARE(text, std::optional<QString>("This device has no volume control."));
        QCOMPARE(lines().last(), "TV choose failed: host=127.0.0.9: This device has no volume control.");
        QCOMPARE(store->pendingPairing(), std::nullopt);
    }

    void identifiedAtOnceIsChosenAndChecked() {
        probes->roku[rokuHost] = RokuECP::DeviceInfo{"[TV] Bedroom", "3930X", "Roku", "YJ001", true};
        // A secret left under the key samsung: plus the TV's udn. Choosing the same TV as a Roku
        // has to remove it, which is checked below.
        QVERIFY(saveTVSecret("old pairing", "samsung:roku:YJ001"));
        QCOMPARE(test::await(store->chooseTV(rokuHost, QString("Bedroom"))), std::nullopt);
        QCOMPARE(store->selected()->udn, "roku:YJ001");
        QCOMPARE(store->selected()->friendlyName, "[TV] Bedroom");
        QCOMPARE(loadTVSecret("samsung:roku:YJ001"), std::nullopt);
        QVERIFY(lines().contains("TV chosen: Bedroom host=127.0.0.6 driver=roku"));
        // Compared without retrying: the first status check is already over when chooseTV has
        // returned.
        QCOMPARE(store->status(), TVStore::Status::reachable(10, false));
    }

    void sonyKeyPairingOffersTheRemoteWhenBothPortsAnswer_data() {
        QTest::addColumn<bool>("bothPorts");
        QTest::newRow("both") << true;
        QTest::newRow("one") << false;
    }
    void sonyKeyPairingOffersTheRemoteWhenBothPortsAnswer() {
        QFETCH(bool, bothPorts);
        probes->sony[sonyHost] = SonyBravia::Identification{{sonyHost, std::nullopt}, "KD", "5"};
        // With 6466 alone the remote must not be offered; it takes 6467 as well.
        listeners->open(sonyHost, {6466});
        if (bothPorts)
            listeners->open(sonyHost, {6467});
        // With both ports open the host would identify as Android TV last; Sony is tried first.
        QCOMPARE(test::await(store->chooseTV(sonyHost, QString("Den TV"))), std::nullopt);
        // The fifth value is the offer of the Google TV remote, so it follows the number of open
        // ports; the last says that the pairing only adds a remote to a chosen TV.
        QCOMPARE(store->pendingPairing(), std::optional(TVStore::PendingPairing{"Den TV", sonyHost, QString("Den TV"),
                                                                                Method::key, bothPorts, false}));
        QCOMPARE(lines().last(), QString("TV pairing started (Sony key): 127.0.0.4, Google TV remote offered: ") +
                                     (bothPorts ? "true" : "false"));
    }

    void lgAllowedOverTheSecurePort_data() {
        QTest::addColumn<std::optional<QString>>("fingerprint");
        QTest::addColumn<QString>("udn");
        // With a fingerprint the TV is known by its certificate. Without one the udn is built from
        // the address, as lg:127.0.0.2.
        QTest::newRow("secure") << std::optional<QString>("sha256:cd") << "sha256:cd";
        QTest::newRow("plain") << std::optional<QString>() << "lg:127.0.0.2";
    }
    void lgAllowedOverTheSecurePort() {
        QFETCH(std::optional<QString>, fingerprint);
        QFETCH(QString, udn);
        // Only there to have the host taken for an LG TV. The port and fingerprint in the record
        // come from the answer the fake session gives below.
        listeners->open(lgHost, {3001});
        QCOMPARE(test::await(store->chooseTV(lgHost, std::nullopt)), std::nullopt);
        QCOMPARE(store->pendingPairing()->method, Method::acceptOnTV);
        QCOMPARE(lines().last(), "TV pairing started (LG): 127.0.0.2");
        bool selectedFirst = false;
        // Connected after the pairing has started, so it sees only the end. Whoever hears that the
        // pairing is over must already find the TV selected, otherwise there would be a moment
        // with neither.
        connect(store.get(), &TVStore::pendingPairingChanged, this,
                [&] { selectedFirst = !store->pendingPairing() && store->selected().has_value(); });
        lgSessions[0]->allow({"KEY1", fingerprint, fingerprint ? 3001 : 3000});
        QTRY_COMPARE(store->pendingPairing(), std::nullopt);
        QVERIFY(selectedFirst);
        QCOMPARE(store->selected()->udn, udn);
        QCOMPARE(store->selected()->pinnedCertificate, fingerprint);
        QCOMPARE(store->selected()->manufacturer, "LG Electronics");
        QCOMPARE(store->selected()->controlPort, fingerprint ? 3001 : 3000);
        QCOMPARE(loadTVSecret(udn), std::optional<QString>("KEY1"));
        // The pairing's own connection is closed exactly once after success.
        QCOMPARE(lgSessions[0]->closes, 1);
    }

    void unsavedKeyFailsThePairing_data() {
        QTest::addColumn<bool>("lg");
        QTest::newRow("LG") << true;
        QTest::newRow("Sony") << false;
    }
    void unsavedKeyFailsThePairing() {
        QFETCH(bool, lg);
        // Every keychain write fails from here on. The TV itself agrees in both rows, so the only
        // thing that can go wrong is storing the key.
        keychain->setFailure(-1);
        const QString problem = errorMessage(TVError::secretNotSaved);
        if (lg) {
            listeners->open(lgHost, {3001});
            QCOMPARE(test::await(store->chooseTV(lgHost, std::nullopt)), std::nullopt);
            lgSessions[0]->allow({"KEY1", std::optional<QString>("sha256:cd"), 3001});
            QTRY_COMPARE(store->pendingPairing(), std::nullopt);
            // The LG answer arrives after chooseTV has returned, so the problem is left in
            // pairingProblem(); the Sony branch gets it as the result of submitSonyKey.
            QCOMPARE(store->pairingProblem(), std::optional(problem));
            QCOMPARE(lines().last(), "TV pairing failed (LG): " + problem);
        } else {
            startSonyPairing();
            probes->sony[sonyHost] = SonyBravia::Identification{{sonyHost, std::nullopt}, "KD", "5"};
            // Lets the key check succeed, so the flow gets as far as saving the key.
            probes->sonySystem[sonyHost] = SonyBravia::SystemInformation{"abc", "KD-55X85J"};
            QCOMPARE(test::await(store->submitSonyKey("0000")), std::optional(problem));
            QCOMPARE(store->pendingPairing()->method, Method::key); // the user can try again
            QCOMPARE(lines().last(), "TV pairing failed (Sony): " + problem);
        }
        // A TV whose key could not be kept is not selected, whichever driver it has.
        QCOMPARE(store->selected(), std::nullopt);
    }

    void lgRefused() {
        listeners->open(lgHost, {3000});
        test::await(store->chooseTV(lgHost, std::nullopt));
        // Created after chooseTV, so that changes made while the pairing started are not counted.
        QSignalSpy problem(store.get(), &TVStore::pairingProblemChanged);
        // Whoever sees the pairing end sees its problem already.
        std::optional<QString> problemAtEnd;
        connect(store.get(), &TVStore::pendingPairingChanged, this, [&] { problemAtEnd = store->pairingProblem(); });
        lgSessions[0]->refuse(test::FakeDriverProbes::failure(LGWebOSError::notPaired));
        QTRY_COMPARE(problem.size(), 1);
        QCOMPARE(store->pendingPairing(), std::nullopt);
        QCOMPARE(problemAtEnd, std::optional(errorMessage(LGWebOSError::notPaired)));
        QCOMPARE(store->pairingProblem(), std::optional(errorMessage(LGWebOSError::notPaired)));
        QCOMPARE(lines().last(), "TV pairing failed (LG): " + errorMessage(LGWebOSError::notPaired));
        QCOMPARE(lgSessions[0]->closes, 1);
    }

    void lgAnswerAfterAnotherChoiceIsIgnored() {
        listeners->open(lgHost, {3000});
        probes->roku[rokuHost] = RokuECP::DeviceInfo{"Bedroom", "", "Roku", "1", true};
        test::await(store->chooseTV(lgHost, std::nullopt));
        test::await(store->chooseTV(rokuHost, std::nullopt));
        // Choosing another TV ends the LG pairing at once and closes its session, before any
        // answer has come.
        QCOMPARE(lgSessions[0]->closes, 1);
        lgSessions[0]->allow({"KEY1", std::nullopt, 3000});
        // Gives the late answer a chance to be handled; without this the checks below would pass
        // simply because nothing had run yet.
        QCoreApplication::processEvents();
        QCOMPARE(store->selected()->udn, "roku:1");
        // Neither the selection nor the keychain may show a trace of the abandoned pairing.
        QCOMPARE(loadTVSecret("lg:127.0.0.2"), std::nullopt);
    }

    void lgAllowDoesNotWipeAPairingStartedMeanwhile() {
        listeners->open(lgHost, {3000});
        probes->sony[sonyHost] = SonyBravia::Identification{{sonyHost, std::nullopt}, "KD", "5"};
        test::await(store->chooseTV(lgHost, std::nullopt));
        volume->held = true; // the first check of the LG TV waits
        lgSessions[0]->allow({"KEY1", std::nullopt, 3000});
        // The LG TV is selected before its first status check ends; that check is still waiting on
        // the held volume.
        QTRY_COMPARE(store->selected().has_value(), true);
        test::await(store->chooseTV(sonyHost, std::nullopt));
        QCOMPARE(store->pendingPairing()->method, Method::key);
        volume->release();
        // The waiting check belongs to the LG TV, which is still the selected one, so its result
        // is applied even though a Sony pairing has begun.
        QTRY_COMPARE(store->status(), TVStore::Status::reachable(10, false));
        // The end of the LG flow must clear only its own pairing; here the pending one is already
        // Sony's.
        QCOMPARE(store->pendingPairing()->method, Method::key);
    }

    void androidTVCodePairing() {
        listeners->open(androidHost, {6466, 6467});
        remoteModel = "BRAVIA 4K";
        remoteVendor = "Sony";
        // No pairing is pending yet, so the code has nowhere to go and the store answers with a
        // message instead of failing.
        QCOMPARE(test::await(store->submitPairingCode("0000")), std::optional<QString>("The TV didn't answer."));
        QCOMPARE(test::await(store->chooseTV(androidHost, QString("Living Room"))), std::nullopt);
        QCOMPARE(store->pendingPairing(),
                 std::optional(TVStore::PendingPairing{"Living Room", androidHost, QString("Living Room"), Method::code,
                                                       false, false}));
        // The fake session refuses this code and accepts 1A2B3C. A wrong code leaves the pairing
        // open for another try.
        QCOMPARE(test::await(store->submitPairingCode("999999")),
                 std::optional(errorMessage(AndroidTVError::wrongCode)));
        QVERIFY(store->pendingPairing().has_value());
        QCOMPARE(test::await(store->submitPairingCode("1A2B3C")), std::nullopt);
        // Both codes went to one session; a wrong code does not start the pairing anew.
        QCOMPARE(androidSessions.size(), size_t(1));
        QCOMPARE(androidSessions[0]->codes, (QStringList{"999999", "1A2B3C"}));
        QCOMPARE(store->pendingPairing(), std::nullopt);
        QCOMPARE(store->selected()->udn, "sha256:feed");
        QCOMPARE(store->selected()->controlPort, 6466);
        QCOMPARE(store->selected()->driver, TVDriverKind::androidTV);
        QCOMPARE(store->selected()->manufacturer, "Sony"); // adopted from the remote
        QCOMPARE(store->selected()->modelName, "BRAVIA 4K");
        QVERIFY(lines().contains("TV pairing: code doesn't match"));
    }

    void androidTVPairingClosedByTheTV() {
        listeners->open(androidHost, {6466, 6467});
        test::await(store->chooseTV(androidHost, std::nullopt));
        std::optional<QString> problemAtEnd;
        // Notes the problem at the moment the pairing ends, so the test can tell that it was set
        // before the change was announced and not after.
        connect(store.get(), &TVStore::pendingPairingChanged, this, [&] { problemAtEnd = store->pairingProblem(); });
        androidSessions[0]->closeByTV();
        QTRY_COMPARE(store->pendingPairing(), std::nullopt);
        QCOMPARE(store->pairingProblem(), std::optional(errorMessage(AndroidTVError::pairingClosed)));
        QCOMPARE(problemAtEnd, store->pairingProblem());
        QCOMPARE(lines().last(), "TV pairing closed by the TV");
    }

    void cancelledAndroidTVPairingIsSilent() {
        listeners->open(androidHost, {6466, 6467});
        test::await(store->chooseTV(androidHost, std::nullopt));
        test::await(store->cancelPairing());
        // Lets anything the cancelled session still reports be delivered. A closing caused by the
        // store itself must not be taken for one by the TV.
        QCoreApplication::processEvents();
        QCOMPARE(store->pairingProblem(), std::nullopt);
        QVERIFY(!lines().contains("TV pairing closed by the TV"));
        QCOMPARE(lines().last(), "TV pairing cancelled");
    }

    void androidTVStartFailureLeavesTheStoreIdle() {
        listeners->open(androidHost, {6466, 6467});
        // Replaces the flows from init() with one whose session fails to start. The LG factory is
        // left empty because this host has no LG port open and will not ask for it.
        store->setPairingFlows(test::pairingFlows(
            [](const QString &host) {
                auto session = std::make_shared<test::FakeAndroidTVPairing>(host);
                session->startFailure = test::FakeDriverProbes::failure(URLError::cannotConnectToHost);
                return session;
            },
            {}));
        QCOMPARE(test::await(store->chooseTV(androidHost, std::nullopt)),
                 std::optional(errorMessage(URLError::cannotConnectToHost)));
        QCOMPARE(store->pendingPairing(), std::nullopt);
        QVERIFY(lines().last().startsWith("TV choose failed: host=127.0.0.3: "));
    }

    // ---- Sony key pairing ----

    void sonyKeyWithoutPairingIsCancelled() {
        // With no key pairing pending the key is turned down as cancelled, before any TV is
        // chosen.
        QCOMPARE(test::await(store->submitSonyKey("0000")), std::optional(errorMessage(SonyError::cancelled)));
        QCOMPARE(store->selected(), std::nullopt);
    }

    void sonyKeyAccepted_data() {
        QTest::addColumn<std::optional<QString>>("fingerprint");
        QTest::addColumn<bool>("codesRead");
        QTest::newRow("HTTPS with codes") << std::optional<QString>("sha256:50") << true;
        QTest::newRow("HTTP without codes") << std::optional<QString>() << false;
    }
    void sonyKeyAccepted() {
        QFETCH(std::optional<QString>, fingerprint);
        QFETCH(bool, codesRead);
        startSonyPairing();
        // Replaces the identification used when the pairing started. The fingerprint still reaches
        // the record, because the store identifies the TV again when the key is submitted.
        probes->sony[sonyHost] = SonyBravia::Identification{{sonyHost, fingerprint}, "KD", "5"};
        probes->sonySystem[sonyHost] = SonyBravia::SystemInformation{"abc", "KD-55X85J"};
        const QMap<QString, QString> codes{{"Home", "AAAAAQAAAAEAAABgAw=="}, {"Up", "AAAAAQAAAAEAAAB0Aw=="}};
        if (codesRead)
            probes->sonyCodes[sonyHost] = codes;
        QCOMPARE(test::await(store->submitSonyKey("0000")), std::nullopt);
        QCOMPARE(store->pendingPairing(), std::nullopt);
        const TVIdentity chosen = *store->selected();
        QCOMPARE(chosen.udn, "sony:abc");
        QCOMPARE(chosen.friendlyName, "Den TV");
        QCOMPARE(chosen.manufacturer, "Sony");
        QCOMPARE(chosen.modelName, "KD-55X85J");
        // A fingerprint means HTTPS, so port 443 and a pinned certificate; without one the record
        // has port 80 and no pin.
        QCOMPARE(chosen.controlPort, fingerprint ? 443 : 80);
        QCOMPARE(chosen.pinnedCertificate, fingerprint);
        // A missing list is kept as nullopt and does not fail the pairing; the log line then
        // speaks of basic keys only.
        QCOMPARE(chosen.sonyCodes, codesRead ? std::optional(codes) : std::nullopt);
        QCOMPARE(loadTVSecret("sony:abc"), std::optional<QString>("0000"));
        QVERIFY(lines().contains(codesRead ? "Sony remote keys: 2 from the TV"
                                           : "Sony remote keys: no list, basic keys only"));
    }

    void sonyKeyRefusedKeepsThePairing() {
        startSonyPairing();
        // The refusal comes from the system information request, the step at which the key is
        // tried on the TV.
        probes->sonySystem[sonyHost] = test::FakeDriverProbes::failure(SonyError::keyRefused);
        QCOMPARE(test::await(store->submitSonyKey("1111")), std::optional(errorMessage(SonyError::keyRefused)));
        QCOMPARE(store->pendingPairing()->method, Method::key);
        QCOMPARE(lines().last(), "TV pairing failed (Sony): " + errorMessage(SonyError::keyRefused));
        QCOMPARE(loadTVSecret("sony:abc"), std::nullopt);
    }

    void sonyPairingCancelledWhileTheKeyIsChecked() {
        startSonyPairing();
        probes->sonySystem[sonyHost] = SonyBravia::SystemInformation{"abc", "KD"};
        // Makes the probes wait, so that the cancellation falls between sending the key and
        // getting the answer.
        probes->hold(true);
        auto submitting = store->submitSonyKey("0000");
        // Waits until the check has really reached a probe; cancelling earlier would test a
        // different path.
        QTRY_COMPARE(probes->waiting(), 1);
        test::await(store->cancelPairing());
        probes->release();
        // The released probe reports success, yet the outcome is cancelled: the store looks again
        // whether its pairing still stands before it saves the key or selects the TV.
        QCOMPARE(test::await(std::move(submitting)), std::optional(errorMessage(SonyError::cancelled)));
        QCOMPARE(store->selected(), std::nullopt);
        QCOMPARE(loadTVSecret("sony:abc"), std::nullopt);
    }

    void sonyHostPairedAsAndroidTVInstead() {
        // Both Android TV ports are open, so the Sony pairing carries the offer that the switch
        // makes use of.
        listeners->open(sonyHost, {6466, 6467});
        startSonyPairing();
        QCOMPARE(test::await(store->pairWithAndroidTVRemoteInstead()), std::nullopt);
        QCOMPARE(store->pendingPairing()->method, Method::code);
        QCOMPARE(store->pendingPairing()->host, sonyHost);
        // Only a key pairing can switch.
        QCOMPARE(test::await(store->pairWithAndroidTVRemoteInstead()), std::nullopt);
        // The second call found a code pairing and did nothing, so only the first switch created a
        // session.
        QCOMPARE(androidSessions.size(), size_t(1));
    }

    // ---- Keyboard remote ----

    void canAddRemote_data() {
        QTest::addColumn<int>("driver");
        QTest::addColumn<QList<int>>("open");
        QTest::addColumn<bool>("expected");
        QTest::newRow("UPnP, both ports") << int(TVDriverKind::upnp) << QList<int>{6466, 6467} << true;
        QTest::newRow("UPnP, one port") << int(TVDriverKind::upnp) << QList<int>{6466} << false;
        QTest::newRow("Sony is probed") << int(TVDriverKind::sony) << QList<int>{6466, 6467} << true;
        QTest::newRow("Android TV never") << int(TVDriverKind::androidTV) << QList<int>{6466, 6467} << false;
        // Open ports alone are not enough: a TV whose driver sends keys itself gets no offer of a
        // second remote.
        QTest::newRow("Roku takes keys itself") << int(TVDriverKind::roku) << QList<int>{6466, 6467} << false;
    }
    void canAddRemote() {
        QFETCH(int, driver);
        QFETCH(QList<int>, open);
        QFETCH(bool, expected);
        for (int port : open)
            listeners->open(upnpHost, {quint16(port)});
        TVIdentity identity = upnpTV();
        // Host and ports stay the same kind across the rows; the driver alone decides whether open
        // ports count.
        identity.driver = TVDriverKind(driver);
        store->selectTV(identity);
        test::await(store->refreshCanAddRemote());
        QCOMPARE(store->canAddRemote(), expected);
    }

    void probeForAnotherTVIsNotApplied() {
        listeners->open(upnpHost, {6466, 6467});
        store->selectTV(upnpTV());
        // Started but not awaited, so the selection can change while the ports are being tried.
        auto refreshing = store->refreshCanAddRemote();
        TVIdentity other = upnpTV();
        // Same address, different udn. The ports are open for this TV too, so only a comparison of
        // the TVs, not of the hosts, keeps the old result out.
        other.udn = "uuid:other";
        store->selectTV(other);
        test::await(std::move(refreshing));
        QVERIFY(!store->canAddRemote());
    }

    void keyboardRemoteAddedAndRemoved() {
        listeners->open(upnpHost, {6466, 6467});
        // Without a chosen TV the call does nothing and reports no problem.
        QCOMPARE(test::await(store->addKeyboardRemote()), std::nullopt); // no TV chosen
        QVERIFY(androidSessions.empty());
        store->selectTV(upnpTV());
        test::await(store->refreshCanAddRemote());
        QVERIFY(store->canAddRemote());
        int selectionChanges = 0;
        // Counts from here, after the TV was selected, so the later comparison covers only the
        // added remote.
        store->onSelectionChange = [&] { ++selectionChanges; };

        QCOMPARE(test::await(store->addKeyboardRemote()), std::nullopt);
        QCOMPARE(store->pendingPairing(), std::optional(TVStore::PendingPairing{"Living Room", upnpHost, std::nullopt,
                                                                                Method::code, false, true}));
        QVERIFY(lines().contains("TV pairing started: 127.0.0.7 (keyboard remote only)"));
        QCOMPARE(test::await(store->submitPairingCode("1A2B3C")), std::nullopt);
        // The fingerprint is saved twice: under androidRemote. plus the udn, and inside the saved
        // record of the selected TV. Both have to agree with the record in memory.
        QCOMPARE(defaults->string("androidRemote.uuid:living-room"), std::optional<QString>("sha256:feed"));
        QCOMPARE(store->selected()->androidRemote, std::optional<QString>("sha256:feed"));
        QCOMPARE(TVIdentity::decoded(*defaults->data("selectedTV"))->androidRemote,
                 std::optional<QString>("sha256:feed"));
        QVERIFY(!store->canAddRemote());
        // Adding the remote changes the selected record and announces it once.
        QCOMPARE(selectionChanges, 1);
        QCOMPARE(lines().last(), "Keyboard remote added: Living Room");
        // The TV keeps its own driver; the Android TV is only an addition for keys.
        QCOMPARE(store->selected()->driver, TVDriverKind::upnp);

        test::await(store->removeKeyboardRemote());
        QVERIFY(!defaults->contains("androidRemote.uuid:living-room"));
        QCOMPARE(store->selected()->androidRemote, std::nullopt);
        QVERIFY(lines().contains("Keyboard remote removed: Living Room"));
        // The ports are still open, so the offer returns as soon as the remote is gone.
        QVERIFY(store->canAddRemote());
    }

    void keyboardRemoteForAnotherHostIsDropped() {
        store->selectTV(upnpTV());
        store->keyboardRemoteAdded("sha256:feed", "127.0.0.99");
        QVERIFY(!defaults->contains("androidRemote.uuid:living-room"));
        QCOMPARE(store->selected()->androidRemote, std::nullopt);
    }
};

// Needs only a QCoreApplication. The moc include that follows covers the Q_OBJECT classes defined
// in this source file, among them HeldVolumeControl with its signal.
QTEST_GUILESS_MAIN(TestTVStorePairing)
#include "tst_TVStorePairing.moc"
