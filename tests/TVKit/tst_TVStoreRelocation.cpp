/*
 * Checks what a TVStore does when its chosen TV stops answering at the stored host: it searches by
 * Bonjour or SSDP, confirms who answers at the address found, and moves the selection and the
 * saved record there. UPnP TVs are fake renderers on loopback addresses, while Android TVs and
 * Rokus get a FakeKeyControl from the factory that init hands to the store. A test usually sets up
 * the answers, selects a TV, awaits refreshStatus, and reads the result from the status, the
 * selection, the saved settings and the log.
 */
#include "Platform/URLError.h"
#include "Platform/UserDefaults.h"
#include "TVKit/SSDPSearch.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVRemoteControl.h"
#include "TVKit/TVStore.h"
#include "support/Await.h"
#include "support/FakeDriverProbes.h"
#include "support/FakeSSDPResponder.h"
#include "support/FakeUPnPRenderer.h"
#include "support/ManualPause.h"
#include "support/PrivateNetwork.h"
#include "support/StoreFixture.h"
#include "support/TVRecord.h"

#include <QtTest>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeUPnPRenderer;

namespace {

// Nothing in these tests answers at this address, so a TV stored here fails its first check and
// the search for it begins.
const QString oldHost = "127.0.0.5";
const QString newHost = "127.0.0.2";
// The fake renderer's default description has to contain this exact text:
// aDifferentDeviceAtTheNewAddressIsRejected swaps it for another UDN there, and without a match
// the replacement would change nothing.
const QString rendererUDN = "uuid:0f0e0d0c-0000-1000-8000-00000000cafe";
const QString renderer = SSDPSearch::mediaRendererTarget;

// A key-volume TV that answers only at the hosts the test lists, each answer held at the pause
// when one is given.
class FakeKeyControl : public VolumeKeyControl {
public:
    FakeKeyControl(QString host, QStringList answering, test::ManualPause *pause)
        : m_host(std::move(host)), m_answering(std::move(answering)), m_pause(pause) {}
    // Waits at the pause before looking at the host, so a held check has learned nothing yet, and
    // once released it still fails at an unlisted host. A listed host gives 12 and false, seen by
    // the tests as reachable(12, false).
    QCoro::Task<KeyVolumeState> keyVolumeState() override {
        if (m_pause)
            co_await m_pause->function()(std::chrono::nanoseconds(0));
        if (!m_answering.contains(m_host))
            raise(URLError::cannotConnectToHost);
        co_return KeyVolumeState{12, false, true};
    }
    QCoro::Task<> stepVolume(bool) override { co_return; }
    QCoro::Task<> toggleMute() override { co_return; }
    void observeVolumeReports(ReportHandler) override {}
    QCoro::Task<> disconnect() override { co_return; }

private:
    QString m_host;
    QStringList m_answering;
    test::ManualPause *m_pause;
};

// Without a bonjourName the tests find this TV by SSDP; with one, a matching Bonjour service is
// enough and no SSDP search goes out.
TVIdentity upnpTV(std::optional<QString> bonjourName = std::nullopt) {
    return test::TVRecord().udn(rendererUDN).host(oldHost).bonjourName(std::move(bonjourName));
}

TVIdentity keyTV(TVDriverKind driver, const QString &udn) {
    return test::TVRecord(driver).udn(udn).maker("").model("").host(oldHost).port(0).controlPath("").bonjourName(
        "Living Room");
}

} // namespace

class TestTVStoreRelocation : public QObject, test::StoreFixture {
    Q_OBJECT
    std::unique_ptr<test::FakeDriverProbes> probes;
    std::unique_ptr<test::FakeSSDPResponder> responder;
    // Copied into each FakeKeyControl as it is made, so a test sets it before selecting the TV; a
    // later change does not reach a control that already exists.
    QStringList answeringKeyHosts;
    // Not renewed by init, so a test that holds a check here has to release it before it ends.
    // Handed to a control only while holdsProbes is true.
    test::ManualPause probePause;
    bool holdsProbes = false;

    // Reads the settings file through a UserDefaults of its own, so it shows what was really
    // saved, not what the store remembers, and it still works after the store is destroyed. Gives
    // nullopt when nothing is saved.
    std::optional<TVIdentity> storedTV() const {
        const auto data = UserDefaults(defaults->filePath()).data("selectedTV");
        return data ? TVIdentity::decoded(*data) : std::nullopt;
    }

private slots:
    void init() {
        REQUIRE_PRIVATE_NETWORK();
        renewSettings();
        probes = std::make_unique<test::FakeDriverProbes>();
        responder = std::make_unique<test::FakeSSDPResponder>();
        answeringKeyHosts.clear();
        holdsProbes = false;
        // The factory reads the fields when the store asks for a control, not here, which is how a
        // test can still set them after init. For drivers other than Android TV and Roku it
        // returns an empty pointer.
        makeStore(makeVolumeControl, [this](const TVIdentity &identity) {
            const bool keyed = identity.driver == TVDriverKind::androidTV || identity.driver == TVDriverKind::roku;
            return keyed ? std::make_shared<FakeKeyControl>(identity.host, answeringKeyHosts,
                                                            holdsProbes ? &probePause : nullptr)
                         : std::shared_ptr<VolumeKeyControl>();
        });
        relocateThrough(*probes, 300ms);
    }
    // The store goes before the probes it was handed.
    void cleanup() { closeStore(); }

    void noTVChosen() {
        test::await(store->refreshStatus());
        QCOMPARE(store->status(), TVStore::Status::notConfigured());
        QCOMPARE(responder->searchesSeen(), 0);
    }

    void reachableTVStaysReachableWhileChecked() {
        FakeUPnPRenderer tv(QHostAddress(newHost), 9197);
        TVIdentity identity = upnpTV();
        identity.host = newHost;
        store->selectTV(identity);
        test::await(store->refreshStatus());
        QCOMPARE(store->status(), TVStore::Status::reachable(20, false));
        // Connected after the first check, so it counts only the signals of the second. Going from
        // 20 to 30 gives one; a checking status in between would make it two.
        QSignalSpy changes(store.get(), &TVStore::statusChanged);
        tv.setVolume(30);
        test::await(store->refreshStatus());
        QCOMPARE(changes.size(), 1); // straight to the new answer, never checking
        QCOMPARE(store->status(), TVStore::Status::reachable(30, false));
    }

    void upnpTVFoundAgainBySSDP() {
        FakeUPnPRenderer tv(QHostAddress(newHost), 9197);
        // The USN joins the stored UDN, a double colon and the search target, and the UDN part
        // ties the answer to this TV. The URL supplies the host that replaces 127.0.0.5.
        responder->answer(newHost, test::FakeSSDPResponder::reply(renderer, rendererUDN + "::" + renderer,
                                                                  "http://127.0.0.2:9197/dmr"));
        store->selectTV(upnpTV());
        test::await(store->refreshStatus());
        QCOMPARE(store->status(), TVStore::Status::reachable(20, false));
        QCOMPARE(store->selected()->host, newHost);
        QCOMPARE(storedTV()->host, newHost);
        QVERIFY(lines().contains("TV relocated: 127.0.0.5 → 127.0.0.2"));
        QVERIFY(lines().filter("TV not answering at 127.0.0.5: ").size() == 1);
    }

    void upnpTVFoundAgainBesideAFloodingDevice() {
        FakeUPnPRenderer tv(QHostAddress(newHost), 9197);
        responder->flood("127.0.0.9", 3000);
        responder->answer(newHost, test::FakeSSDPResponder::reply(renderer, rendererUDN + "::" + renderer,
                                                                  "http://127.0.0.2:9197/dmr"));
        store->selectTV(upnpTV());
        test::await(store->refreshStatus());
        QCOMPARE(store->selected()->host, newHost);
        QCOMPARE(store->status(), TVStore::Status::reachable(20, false));
    }

    void upnpTVFoundAgainByBonjour() {
        FakeUPnPRenderer tv(QHostAddress(newHost), 9197);
        // Port 7000 belongs to the AirPlay service, not to the renderer, which listens on 9197.
        // The status can only become reachable if the store takes the address from the resolution
        // and leaves the port.
        bonjour->publish({"Living Room", "_airplay._tcp", "local", 2}, {QHostAddress(newHost), 7000, {}});
        store->selectTV(upnpTV(QString("Living Room")));
        test::await(store->refreshStatus());
        QCOMPARE(store->status(), TVStore::Status::reachable(20, false));
        QCOMPARE(store->selected()->host, newHost);
        QCOMPARE(bonjour->browsedTypes(), QStringList{"_airplay._tcp"});
        QCOMPARE(responder->searchesSeen(), 0);
    }

    void aDifferentDeviceAtTheNewAddressIsRejected() {
        FakeUPnPRenderer other(QHostAddress(newHost), 9197);
        other.setDescription(FakeUPnPRenderer::defaultDescription().replace(rendererUDN.toUtf8(), "uuid:another-tv"));
        // The answer claims the stored UDN; the description at the address says otherwise.
        responder->answer(newHost, test::FakeSSDPResponder::reply(renderer, rendererUDN + "::" + renderer,
                                                                  "http://127.0.0.2:9197/dmr"));
        store->selectTV(upnpTV());
        test::await(store->refreshStatus());
        QVERIFY(lines().contains("TV relocate rejected: 127.0.0.2: A different device answered (uuid:another-tv)."));
        const QString firstFailure = lines().filter("TV not answering at ").first().section(": ", 1);
        QCOMPARE(store->status(), TVStore::Status::unreachable(firstFailure));
        QCOMPARE(store->selected()->host, oldHost);
        QCOMPARE(storedTV()->host, oldHost);
    }

    void sameAddressFoundAgainIsNothing() {
        responder->answer("127.0.0.1", test::FakeSSDPResponder::reply(renderer, rendererUDN + "::" + renderer,
                                                                      "http://127.0.0.1:9197/dmr"));
        TVIdentity identity = upnpTV();
        identity.host = "127.0.0.1";
        store->selectTV(identity);
        test::await(store->refreshStatus());
        QCOMPARE(store->status().kind(), TVStore::Status::Kind::unreachable);
        QVERIFY(lines().contains("TV relocate: no new address for Living Room"));
    }

    void androidTVFoundByBonjourAtTheStoredAddressIsNothing() {
        bonjour->publish({"Living Room", "_androidtvremote2._tcp", "local", 2}, {QHostAddress(oldHost), 6466, {}});
        store->selectTV(keyTV(TVDriverKind::androidTV, "sha256:ab"));
        test::await(store->refreshStatus());
        QCOMPARE(store->status(), TVStore::Status::unreachable(errorMessage(URLError::cannotConnectToHost)));
        QVERIFY(lines().contains("TV relocate: no new address for Living Room"));
        QCOMPARE(responder->searchesSeen(), 0);
        // An unchanged address needs no confirmation, so no driver probe is made.
        QVERIFY(probes->calls.isEmpty());
    }

    void androidTVMoved() {
        bonjour->publish({"Living Room", "_androidtvremote2._tcp", "local", 2}, {QHostAddress(newHost), 6466, {}});
        answeringKeyHosts = {newHost};
        store->selectTV(keyTV(TVDriverKind::androidTV, "sha256:ab"));
        test::await(store->refreshStatus());
        QCOMPARE(probes->calls, QStringList{"androidTV 127.0.0.2 sha256:ab"});
        QCOMPARE(store->status(), TVStore::Status::reachable(12, false));
        QCOMPARE(storedTV()->host, newHost);
        QVERIFY(lines().contains("TV relocated: 127.0.0.5 → 127.0.0.2"));
    }

    void rokuFoundByTheSerialInItsUSN() {
        TVIdentity roku = keyTV(TVDriverKind::roku, "roku:YJ001");
        roku.bonjourName.reset();
        responder->answer("127.0.0.3", test::FakeSSDPResponder::reply("roku:ecp", "uuid:roku:ecp:OTHER", {}));
        responder->answer("127.0.0.4", test::FakeSSDPResponder::reply("roku:ecp", "uuid:roku:ecp:YJ001", {}));
        probes->roku["127.0.0.4"] = RokuECP::DeviceInfo{"Bedroom", "3930X", "Roku", "YJ001", true};
        answeringKeyHosts = {"127.0.0.4"};
        store->selectTV(roku);
        test::await(store->refreshStatus());
        QCOMPARE(probes->calls, QStringList{"roku 127.0.0.4"});
        QCOMPARE(store->selected()->host, "127.0.0.4");
        QCOMPARE(store->status(), TVStore::Status::reachable(12, false));
    }

    // The store goes while the moved TV's confirmation waits; the check resumes, finds it gone and
    // ends there: nothing is chosen or stored (the sanitizer run fails on any touch).
    void aStoreDestroyedDuringTheConfirmationIsLeftAlone() {
        TVIdentity roku = keyTV(TVDriverKind::roku, "roku:YJ001");
        roku.bonjourName.reset();
        responder->answer("127.0.0.4", test::FakeSSDPResponder::reply("roku:ecp", "uuid:roku:ecp:YJ001", {}));
        probes->roku["127.0.0.4"] = RokuECP::DeviceInfo{"Bedroom", "3930X", "Roku", "YJ001", true};
        store->selectTV(roku);
        probes->hold(true);
        // QCoro tasks start at once, so the check is already running; the test holds the task
        // itself because it has to outlive the store.
        QCoro::Task<> running = store->refreshStatus();
        QTRY_COMPARE(probes->waiting(), 1);
        store.reset();
        probes->release();
        test::await(std::move(running));
        QCOMPARE(probes->calls, QStringList{"roku 127.0.0.4"});
        QCOMPARE(storedTV()->host, oldHost);
        QVERIFY(lines().filter("TV relocated").isEmpty());
    }

    // The user chooses another TV while the check of the one chosen before waits: whatever that
    // check learns afterwards is not the new TV's, so it changes nothing and says it was dropped.
    void aCheckWhoseTVIsNoLongerChosenIsDropped_data() {
        QTest::addColumn<QString>("heldAt");
        QTest::newRow("the probe") << "probe";
        QTest::newRow("the Bonjour search") << "Bonjour";
        QTest::newRow("SSDP") << "SSDP";
        QTest::newRow("the confirmation") << "confirmation";
        QTest::newRow("a failing confirmation") << "failing confirmation";
    }
    void aCheckWhoseTVIsNoLongerChosenIsDropped() {
        QFETCH(QString, heldAt);
        // The chosen TV answers, if at all, at its new address.
        FakeUPnPRenderer moved(QHostAddress(newHost), 9197);
        TVIdentity chosen = upnpTV();
        // These three rows use a Roku without a Bonjour name. The probe row stops its check in
        // FakeKeyControl; the two confirmation rows let that fail and stop at the driver probe.
        if (heldAt == "probe" || heldAt.endsWith("confirmation")) {
            chosen = keyTV(TVDriverKind::roku, "roku:YJ001");
            chosen.bonjourName.reset();
            responder->answer(newHost, test::FakeSSDPResponder::reply("roku:ecp", "uuid:roku:ecp:YJ001", {}));
            if (heldAt == "failing confirmation")
                probes->roku[newHost] = test::FakeDriverProbes::failure(URLError::timedOut);
            else
                probes->roku[newHost] = RokuECP::DeviceInfo{"Bedroom", "3930X", "Roku", "YJ001", true};
            holdsProbes = heldAt == "probe";
            probes->hold(heldAt != "probe");
        } else if (heldAt == "Bonjour") {
            chosen.bonjourName = "Living Room";
            bonjour->holdResolutions(true);
            bonjour->publish({"Living Room", "_airplay._tcp", "local", 2}, {QHostAddress(newHost), 7000, {}});
        } else {
            responder->answer(newHost, test::FakeSSDPResponder::reply(renderer, rendererUDN + "::" + renderer,
                                                                      "http://127.0.0.2:9197/dmr"));
        }
        store->selectTV(chosen);
        QCoro::Task<> check = store->refreshStatus();
        // Choosing the other TV before the check has reached its wait would test the wrong moment,
        // so each row looks for its own sign that the check is there.
        if (heldAt == "probe")
            QTRY_COMPARE(probePause.waiting, 1);
        else if (heldAt == "Bonjour")
            QTRY_COMPARE(bonjour->pending().size(), 1);
        else if (heldAt == "SSDP")
            QTRY_VERIFY(responder->searchesSeen() > 0);
        else
            QTRY_COMPARE(probes->waiting(), 1);

        FakeUPnPRenderer other(QHostAddress("127.0.0.3"), 9197);
        // A volume unlike the 20 and 12 the other fakes report, so a late result from the old
        // check would show in the status.
        other.setVolume(33);
        const TVIdentity bedroom = test::TVRecord(other).udn("uuid:bedroom").name("Bedroom");
        store->selectTV(bedroom);
        test::await(store->refreshStatus());
        QCOMPARE(store->status(), TVStore::Status::reachable(33, false));
        log.clear();

        // The SSDP row has nothing to release: its search was never held, and the check goes on by
        // itself when that is over.
        if (heldAt == "probe")
            probePause.release();
        else if (heldAt == "Bonjour")
            bonjour->answer(0, {QHostAddress(newHost), 7000, {}});
        else if (heldAt != "SSDP")
            probes->release();
        test::await(std::move(check));

        QCOMPARE(store->selected(), std::optional(bedroom));
        QCOMPARE(storedTV(), std::optional(bedroom));
        QCOMPARE(store->status(), TVStore::Status::reachable(33, false));
        // The whole list is compared, so a relocation, rejection or failure logged by the dropped
        // check would fail the test as well.
        QCOMPARE(lines().filter(QRegularExpression("^TV ")),
                 QStringList{"TV check dropped: Living Room at " + chosen.host + " is no longer the chosen TV"});
        QVERIFY(moved.requests().isEmpty());
        if (heldAt == "Bonjour")
            QCOMPARE(responder->searchesSeen(), 0);
    }

    void movedButSecondProbeFails() {
        bonjour->publish({"Living Room", "_androidtvremote2._tcp", "local", 2}, {QHostAddress(newHost), 6466, {}});
        store->selectTV(keyTV(TVDriverKind::androidTV, "sha256:ab"));
        test::await(store->refreshStatus());
        QCOMPARE(store->selected()->host, newHost);
        QCOMPARE(store->status(), TVStore::Status::unreachable(errorMessage(URLError::cannotConnectToHost)));
    }
};

QTEST_GUILESS_MAIN(TestTVStoreRelocation)
#include "tst_TVStoreRelocation.moc"
