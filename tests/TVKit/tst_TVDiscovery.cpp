/*
 * Checks how TVDiscovery brings Bonjour browsing and SSDP searches together into its device lists,
 * status, problem text and log. The Bonjour and driver fakes are passed to the discovery, while
 * the SSDP responder isn't: it answers searches over the network. Tests set up their answers
 * before startDiscovery(). Bonjour results are then awaited with QTRY macros, and the end of an
 * SSDP pass with the ssdpPassFinished signal. An SSDP pass looks for media renderers first, then
 * Roku, then Sony, and a device already listed isn't asked again.
 */
#include "TVKit/SSDPSearch.h"
#include "TVKit/TVDiscovery.h"
#include "TVKit/TVError.h"
#include "support/FakeBonjour.h"
#include "support/FakeDriverProbes.h"
#include "support/FakeSSDPResponder.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/PrivateNetwork.h"

#include <QtTest>

using namespace halvorane;
using Device = TVDiscovery::Device;

namespace {
const QString airplay = TVDiscovery::airplayType;
const QString remote = TVDiscovery::androidTVRemoteType;

BonjourService service(const QString &name, const QString &type) { return {name, type, "local", 2}; }
BonjourResolved at(const QString &address) { return {QHostAddress(address), 7000, {}}; }
// The name is given twice, as the name shown and as the Bonjour service name that id() builds on.
// Without a host the device counts as not resolved yet.
Device bonjourDevice(const QString &name, const QString &type, std::optional<QString> host = std::nullopt) {
    return {name, std::move(host), name, type};
}
// Without a service name and type, a device is known by its address alone.
Device ssdpDevice(const QString &name, const QString &host) { return {name, host, std::nullopt, std::nullopt}; }
// An empty location stands for a reply without a description to fetch, as the Roku replies here
// are.
QByteArray advertisement(const QString &st, const QString &location = {}) {
    return test::FakeSSDPResponder::reply(st, "uuid:x::" + st, location);
}
const QString rokuTarget = "roku:ecp";
const QString sonyTarget = "urn:schemas-sony-com:service:ScalarWebAPI:1";
} // namespace

class TestTVDiscovery : public QObject {
    Q_OBJECT
    test::LogCapture log;
    std::unique_ptr<test::FakeBonjour> bonjour;
    std::unique_ptr<test::FakeDriverProbes> probes;
    std::unique_ptr<test::FakeSSDPResponder> responder;

    QStringList lines() const { return log.messages("network"); }
    // The discovery works with fakes owned by this class, which init() replaces before the next
    // test. Keep it in a local variable of the test, so that it is gone by then.
    std::unique_ptr<TVDiscovery> makeDiscovery() { return std::make_unique<TVDiscovery>(*bonjour, *probes); }

private slots:
    void init() {
        REQUIRE_PRIVATE_NETWORK();
        log.clear();
        bonjour = std::make_unique<test::FakeBonjour>();
        probes = std::make_unique<test::FakeDriverProbes>();
        responder = std::make_unique<test::FakeSSDPResponder>();
        QVERIFY(responder->isListening());
    }

    // A Bonjour device has the id type/name with or without a host, so it stays the same entry
    // once it is resolved. Otherwise the host is the id, and the name when there is no host
    // either.
    void identities() {
        QCOMPARE(bonjourDevice("Den", airplay).id(), "_airplay._tcp/Den");
        QCOMPARE(bonjourDevice("Den", airplay, "10.0.0.5").id(), "_airplay._tcp/Den");
        QCOMPARE(ssdpDevice("TV", "10.0.0.5").id(), "10.0.0.5");
        QCOMPARE((Device{"Nameless", std::nullopt, std::nullopt, std::nullopt}).id(), "Nameless");
    }

    void stopWithoutStartChangesNothing() {
        auto discovery = makeDiscovery();
        QSignalSpy status(discovery.get(), &TVDiscovery::statusChanged);
        QSignalSpy running(discovery.get(), &TVDiscovery::isRunningChanged);
        discovery->stopDiscovery();
        QCOMPARE(discovery->status(), "Stopped");
        QVERIFY(!discovery->isRunning());
        QCOMPARE(discovery->problem(), std::nullopt);
        // The status reads "Stopped" from the beginning, so a stop without a start has nothing to
        // report.
        QCOMPARE(status.size() + running.size(), 0);
    }

    void bonjourServicesAreListedAndResolved() {
        bonjour->publish(service("Den", airplay), at("10.0.0.5"));
        bonjour->publish(service("Box", remote), at("10.0.0.6"));
        auto discovery = makeDiscovery();
        discovery->startDiscovery();
        discovery->startDiscovery(); // a second start does nothing
        // Each type appears once although startDiscovery() was called twice.
        QCOMPARE(bonjour->browsedTypes(), (QStringList{airplay, remote}));
        QVERIFY(discovery->isRunning());
        QTRY_COMPARE(discovery->bonjourDevices(), (QList<Device>{bonjourDevice("Den", airplay, "10.0.0.5"),
                                                                 bonjourDevice("Box", remote, "10.0.0.6")}));
        // Boxes are the entries of the Android TV remote type; the AirPlay one stays out.
        QCOMPARE(discovery->discoveredBoxes(), QList<Device>{bonjourDevice("Box", remote, "10.0.0.6")});
        QCOMPARE(discovery->status(), "ready");
        const QStringList expected{"Bonjour browse started: _airplay._tcp, _androidtvremote2._tcp",
                                   "Bonjour browser state: _airplay._tcp ready",
                                   "Bonjour found: Den (_airplay._tcp)",
                                   "Bonjour browser state: _androidtvremote2._tcp ready",
                                   "Bonjour found: Box (_androidtvremote2._tcp)",
                                   "Bonjour resolved: Den (_airplay._tcp) → 10.0.0.5",
                                   "Bonjour resolved: Box (_androidtvremote2._tcp) → 10.0.0.6"};
        // Compares just the beginning, because the SSDP pass that runs alongside writes to the
        // same log category. The order is fixed: both browsers report before either service is
        // resolved.
        QCOMPARE(lines().mid(0, expected.size()), expected);
    }

    void failedResolutionKeepsTheDeviceWithoutHost() {
        bonjour->holdResolutions(true);
        bonjour->publish(service("Box", remote));
        auto discovery = makeDiscovery();
        discovery->startDiscovery();
        // Resolutions are held, so this one stays pending until the test fails it by its index.
        QTRY_COMPARE(bonjour->pending().size(), 1);
        bonjour->fail(0, "Timeout reached");
        QCOMPARE(lines().last(), "Bonjour resolve failed: Box (_androidtvremote2._tcp): Timeout reached");
        // A failed resolution doesn't remove the device: it stays in both lists, without a host.
        QCOMPARE(discovery->discoveredTVs(), QList<Device>{bonjourDevice("Box", remote)});
        QCOMPARE(discovery->discoveredBoxes(), QList<Device>{bonjourDevice("Box", remote)});
    }

    void aReplacedResolutionIsCancelledAndItsAnswerIgnored() {
        bonjour->holdResolutions(true);
        bonjour->publish(service("Den", airplay));
        auto discovery = makeDiscovery();
        discovery->startDiscovery();
        QTRY_COMPARE(bonjour->pending().size(), 1);
        bonjour->withdraw(service("Den", airplay));
        bonjour->publish(service("Den", airplay)); // seen anew while the first is pending
        // The replaced resolution keeps its place at index 0 and the new one gets index 1, so both
        // can still be answered below.
        QCOMPARE(bonjour->pending().size(), 2);
        // The late answer carries another address, 10.0.0.9. If it were taken, the new entry would
        // get the host of the old one.
        bonjour->answer(0, at("10.0.0.9"));
        QCOMPARE(discovery->bonjourDevices(), QList<Device>{bonjourDevice("Den", airplay)});
        bonjour->answer(1, at("10.0.0.5"));
        QCOMPARE(discovery->bonjourDevices(), QList<Device>{bonjourDevice("Den", airplay, "10.0.0.5")});
    }

    void browserStatesSetStatusAndProblem() {
        auto discovery = makeDiscovery();
        discovery->startDiscovery();
        QTRY_COMPARE(discovery->status(), "ready");
        // The status shows the state with its reason in brackets, while the problem is a separate
        // text meant for display.
        bonjour->reportState(airplay, BonjourBrowserState::waiting, "avahi-daemon is not running");
        QCOMPARE(discovery->status(), "waiting(avahi-daemon is not running)");
        QCOMPARE(discovery->problem(), std::optional(TVDiscovery::noBonjourDaemonProblem));
        QCOMPARE(lines().last(), "Bonjour browser state: _airplay._tcp waiting(avahi-daemon is not running)");
        bonjour->reportState(remote, BonjourBrowserState::ready);
        // The status follows the latest report of either browser, here "setup". The problem is
        // gone although the AirPlay browser never left waiting: the ready report of the other one
        // is enough.
        bonjour->reportState(remote, BonjourBrowserState::setup);
        QCOMPARE(discovery->problem(), std::nullopt);
        QCOMPARE(discovery->status(), "setup");
    }

    void noDaemonIsAProblemShown() {
        // Set before the start, so the problem has to come from the daemon's state without any
        // report from the test.
        bonjour->setDaemonState(BonjourDaemonState::notRunning);
        auto discovery = makeDiscovery();
        discovery->startDiscovery();
        QTRY_COMPARE(discovery->problem(), std::optional(TVDiscovery::noBonjourDaemonProblem));
        QCOMPARE(discovery->problem(),
                 "Bonjour search is off: avahi-daemon isn't running. TVs that answer SSDP are still listed.");
    }

    // A browser that fails while the daemon runs is not blamed on the daemon.
    void aFailedBrowserBesideARunningDaemon() {
        auto discovery = makeDiscovery();
        discovery->startDiscovery();
        QTRY_COMPARE(discovery->status(), "ready");
        bonjour->reportState(airplay, BonjourBrowserState::failed, "Too many objects");
        QCOMPARE(discovery->problem(),
                 "Can't search the local network with Bonjour. TVs that answer SSDP are still listed.");
    }

    void stopLeavesStoppedEvenWhenBrowsersReportCancelled() {
        bonjour->publish(service("Den", airplay), at("10.0.0.5"));
        auto discovery = makeDiscovery();
        discovery->startDiscovery();
        // Raises a problem first, so that stopping has one to clear.
        bonjour->reportState(airplay, BonjourBrowserState::waiting, "x");
        QTRY_VERIFY(discovery->problem().has_value());
        discovery->stopDiscovery();
        // Lets reports still in the queue arrive. Browsers that end report cancelled, and this
        // must not replace "Stopped" or be logged last.
        QCoreApplication::processEvents();
        QCOMPARE(discovery->status(), "Stopped");
        QCOMPARE(discovery->problem(), std::nullopt);
        QVERIFY(!discovery->isRunning());
        QCOMPARE(bonjour->liveBrowsers(), 0);
        QVERIFY(!lines().last().contains("cancelled"));
    }

    void anEmptyResultSetRemovesOnlyItsType() {
        bonjour->publish(service("Den", airplay), at("10.0.0.5"));
        bonjour->publish(service("Box", remote), at("10.0.0.6"));
        auto discovery = makeDiscovery();
        discovery->startDiscovery();
        QTRY_COMPARE(discovery->bonjourDevices().size(), 2);
        // Den was the one AirPlay service, so that type's result set is now empty. Box belongs to
        // the other type and keeps its resolved host.
        bonjour->withdraw(service("Den", airplay));
        QCOMPARE(discovery->bonjourDevices(), QList<Device>{bonjourDevice("Box", remote, "10.0.0.6")});
    }

    void stopThenStartKeepsTheLists() {
        bonjour->publish(service("Den", airplay), at("10.0.0.5"));
        auto discovery = makeDiscovery();
        discovery->startDiscovery();
        QTRY_COMPARE(discovery->bonjourDevices().size(), 1);
        discovery->stopDiscovery();
        QCOMPARE(discovery->bonjourDevices().size(), 1);
        discovery->startDiscovery();
        // A stopped browser isn't used again; the restart brings up a new one for each of the two
        // types.
        QTRY_COMPARE(bonjour->liveBrowsers(), 2);
        QTRY_COMPARE(discovery->status(), "ready");
        QCOMPARE(discovery->bonjourDevices(), QList<Device>{bonjourDevice("Den", airplay, "10.0.0.5")});
        // Den kept its host through the stop, so finding it again doesn't resolve it a second
        // time.
        QCOMPARE(bonjour->resolveCount(), 1);
    }

    void rokuAndSonyFromSSDP() {
        probes->roku["127.0.0.2"] = RokuECP::DeviceInfo{"Bedroom Roku", "3930X", "Roku", "YJ001", false};
        probes->roku["127.0.0.3"] = test::FakeDriverProbes::failure(TVError::unsupported);
        probes->sony["127.0.0.4"] = SonyBravia::Identification{{"127.0.0.4", std::nullopt}, "", "5.0.1"};
        probes->sony["127.0.0.5"] = SonyBravia::Identification{{"127.0.0.5", std::nullopt}, "KD-55X85J", "5.0.1"};
        responder->answer("127.0.0.2", advertisement(rokuTarget), rokuTarget);
        responder->answer("127.0.0.3", advertisement(rokuTarget), rokuTarget);
        responder->answer("127.0.0.4", advertisement(sonyTarget), sonyTarget);
        // A LOCATION on another host: no description is fetched, the model name stays.
        responder->answer("127.0.0.5", advertisement(sonyTarget, "http://127.0.0.9:1/d.xml"), sonyTarget);
        responder->answer("127.0.0.2", advertisement(sonyTarget), sonyTarget); // already listed
        bonjour->publish(service("Bedroom", airplay), at("127.0.0.2"));
        // Holds the Bonjour answer back, so that the SSDP pass ends while "Bedroom" still has no
        // host to compare.
        bonjour->holdResolutions(true);

        auto discovery = makeDiscovery();
        // Made before the start, so the signal can't be missed. The long wait below leaves room
        // for the real search times of the three stages.
        QSignalSpy finished(discovery.get(), &TVDiscovery::ssdpPassFinished);
        discovery->startDiscovery();
        QVERIFY(finished.wait(10000));
        QCOMPARE(discovery->ssdpDevices(),
                 (QList<Device>{ssdpDevice("Bedroom Roku", "127.0.0.2"), ssdpDevice("Sony BRAVIA", "127.0.0.4"),
                                ssdpDevice("KD-55X85J", "127.0.0.5")}));
        QCOMPARE(probes->calls, (QStringList{"roku 127.0.0.2", "roku 127.0.0.3", "sony 127.0.0.4", "sony 127.0.0.5"}));
        QVERIFY(lines().contains("SSDP found Roku: Bedroom Roku (3930X, TV: false) → 127.0.0.2"));
        QVERIFY(lines().contains("SSDP found Sony: Sony BRAVIA () → 127.0.0.4"));
        QVERIFY(lines().contains("SSDP found Sony: KD-55X85J (KD-55X85J) → 127.0.0.5"));

        // Until the Bonjour entry is resolved both are listed; then only the Bonjour entry.
        QCOMPARE(discovery->discoveredTVs().size(), 4);
        // Gives "Bedroom" the address of "Bedroom Roku". Two entries with one host count as one TV
        // and the Bonjour entry wins, so the list goes from 4 to 3.
        bonjour->answer(0, at("127.0.0.2"));
        QCOMPARE(discovery->discoveredTVs(),
                 (QList<Device>{bonjourDevice("Bedroom", airplay, "127.0.0.2"), ssdpDevice("Sony BRAVIA", "127.0.0.4"),
                                ssdpDevice("KD-55X85J", "127.0.0.5")}));
    }

    void renderersNeedAVolumeService() {
        test::FakeUPnPRenderer withoutVolume;
        QByteArray description = test::FakeUPnPRenderer::defaultDescription();
        // Turns the one service that controls volume into another kind, so the description is
        // valid but offers no volume.
        description.replace("RenderingControl", "AVTransport");
        withoutVolume.setDescription(description);
        test::FakeUPnPRenderer renderer;
        const QString renderer1 = SSDPSearch::mediaRendererTarget;
        const auto location = [](const test::FakeUPnPRenderer &fake) {
            return "http://127.0.0.1:" + QString::number(fake.port()) + "/dmr";
        };
        // Both renderers have the same address and differ in their port. The first is turned down,
        // and this must not keep the second from being read and listed.
        responder->answer("127.0.0.1", advertisement(renderer1, location(withoutVolume)), renderer1);
        responder->answer("127.0.0.1", advertisement(renderer1, location(renderer)), renderer1);
        responder->answer("127.0.0.1", advertisement(rokuTarget), rokuTarget); // same address as the renderer
        // A working probe answer is ready, so a Roku that was asked would show up in the calls and
        // perhaps in the list. The empty call list shows that the listed address was skipped
        // before any probe.
        probes->roku["127.0.0.1"] = RokuECP::DeviceInfo{"Roku", "", "Roku", "1", true};

        auto discovery = makeDiscovery();
        QSignalSpy finished(discovery.get(), &TVDiscovery::ssdpPassFinished);
        discovery->startDiscovery();
        QVERIFY(finished.wait(10000));
        QCOMPARE(discovery->ssdpDevices(), QList<Device>{ssdpDevice("[TV] Living Room", "127.0.0.1")});
        QVERIFY(probes->calls.isEmpty());
        QVERIFY(lines().contains("SSDP found: [TV] Living Room (Loopback Electronics) → " + location(renderer)));
    }

    void stopDuringTheRendererStage() {
        test::FakeUPnPRenderer renderer;
        const QString renderer1 = SSDPSearch::mediaRendererTarget;
        const QString location = "http://127.0.0.1:" + QString::number(renderer.port()) + "/dmr";
        responder->answer("127.0.0.1", advertisement(renderer1, location), renderer1);
        responder->answer("127.0.0.2", advertisement(rokuTarget), rokuTarget);
        // Would be listed if the pass went on to the Roku stage after the stop.
        probes->roku["127.0.0.2"] = RokuECP::DeviceInfo{"Roku", "", "Roku", "1", true};
        auto discovery = makeDiscovery();
        QSignalSpy finished(discovery.get(), &TVDiscovery::ssdpPassFinished);
        // Fires when the renderer is asked for its description, so the stop comes while the answer
        // is still awaited. The discovery is the context object, so the connection ends with it.
        connect(&renderer, &test::FakeUPnPRenderer::requestReceived, discovery.get(),
                [&] { discovery->stopDiscovery(); });
        discovery->startDiscovery();
        // The signal comes after a stop too, so whoever waits for the end of a pass isn't left
        // waiting.
        QVERIFY(finished.wait(10000));
        // The description read under way lists nothing, and no later search is made.
        QCOMPARE(discovery->ssdpDevices(), QList<Device>());
        QVERIFY(probes->calls.isEmpty());
        QVERIFY(!lines().join("\n").contains("SSDP found"));
    }

    void stopDuringTheRokuStage() {
        probes->roku["127.0.0.2"] = RokuECP::DeviceInfo{"First", "", "Roku", "1", true};
        probes->roku["127.0.0.3"] = RokuECP::DeviceInfo{"Second", "", "Roku", "2", true};
        responder->answer("127.0.0.2", advertisement(rokuTarget), rokuTarget);
        responder->answer("127.0.0.3", advertisement(rokuTarget), rokuTarget);
        // Keeps the first probe open until release(), so that the stop falls between its request
        // and its answer.
        probes->hold(true);
        auto discovery = makeDiscovery();
        QSignalSpy finished(discovery.get(), &TVDiscovery::ssdpPassFinished);
        discovery->startDiscovery();
        // The renderer search runs before the Roku stage, which is why this wait is longer than
        // the default of QTRY_COMPARE.
        QTRY_COMPARE_WITH_TIMEOUT(probes->waiting(), 1, 10000);
        discovery->stopDiscovery();
        probes->release();
        QVERIFY(finished.wait(5000));
        // The request under way still adds its device; the next advertisement ends the pass.
        QCOMPARE(discovery->ssdpDevices(), QList<Device>{ssdpDevice("First", "127.0.0.2")});
        QCOMPARE(probes->calls, QStringList{"roku 127.0.0.2"});
    }
};

QTEST_GUILESS_MAIN(TestTVDiscovery)
#include "tst_TVDiscovery.moc"
