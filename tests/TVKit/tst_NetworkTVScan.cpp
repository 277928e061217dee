/*
 * Checks the scan that turns SSDP answers into a list of hosts, and the text report made from each
 * host. The first tests need no network: they look at the port tables and build Host values by
 * hand to judge them and print them. The later ones await NetworkTVScan::scan() on a private
 * network, where a fake responder answers from several loopback addresses and fake renderers hold
 * ports open. FakeDriverProbes supplies the Sony results and records which probes were called.
 * These fakes have to be set up before the scan starts and live until it returns.
 */
#include "Platform/URLError.h"
#include "TVKit/NetworkTVScan.h"
#include "TVKit/SSDPSearch.h"
#include "support/Await.h"
#include "support/FakeDriverProbes.h"
#include "support/FakeSSDPResponder.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/PrivateNetwork.h"

#include <QtTest>

using namespace halvorane;
using NetworkTVScan::Host;
using test::FakeUPnPRenderer;

// tvLike_data() uses Host as a column type, which QTest looks up through the metatype system.
Q_DECLARE_METATYPE(Host)

namespace {
// Members are filled by position, so a change to their order in Host has to be followed here.
// Everything but the address starts out empty, and tests set just what they are about.
Host host(const QString &address) { return Host{address, {}, {}, {}, {}, false, {}, {}, {}, {}}; }
UPnPDeviceDescription description(const QString &name, const QString &maker, const QStringList &serviceTypes = {}) {
    // The model is always "M1", which is why the titles expected below read "Samsung M1".
    UPnPDeviceDescription d{name, maker, "M1", "uuid:x", {}};
    for (const QString &type : serviceTypes)
        d.services.append({type, "/c"});
    return d;
}
} // namespace

class TestNetworkTVScan : public QObject {
    Q_OBJECT
    test::LogCapture log;

private slots:
    void init() { log.clear(); }

    void portTables() {
        // The probed list has 19 ports, two more than the table of meanings: 80 and 8080 are tried
        // as well but are no sign of a TV. A port added to one of the two has to be considered for
        // the other.
        QCOMPARE(NetworkTVScan::knownTVPorts().size(), 17);
        QCOMPARE(NetworkTVScan::probedTVPorts(),
                 (QList<quint16>{80, 443, 1925, 1926, 3000, 3001, 5555, 6466, 6467, 7345, 8001, 8002, 8008, 8060, 8080,
                                 9000, 9197, 36669, 55000}));
    }

    // The rows cover all 17 entries, so together with the size check in portTables() an extra or
    // changed port cannot go unnoticed.
    void knownPortMeanings_data() {
        QTest::addColumn<quint16>("port");
        QTest::addColumn<QString>("meaning");
        QTest::newRow("443") << quint16(443) << "HTTPS (Sony IP control on newer models)";
        QTest::newRow("1925") << quint16(1925) << "Philips JointSPACE (older models, HTTP)";
        QTest::newRow("1926") << quint16(1926) << "Philips JointSPACE (Android models, HTTPS, needs pairing)";
        QTest::newRow("3000") << quint16(3000) << "LG webOS";
        QTest::newRow("3001") << quint16(3001) << "LG webOS (secure)";
        QTest::newRow("5555") << quint16(5555)
                              << "Android debugging over the network (ADB): keys, volume and inputs can be sent";
        QTest::newRow("6466") << quint16(6466) << "Android TV remote";
        QTest::newRow("6467") << quint16(6467) << "Android TV remote pairing";
        QTest::newRow("7345") << quint16(7345) << "Vizio SmartCast";
        QTest::newRow("8001") << quint16(8001) << "Samsung remote";
        QTest::newRow("8002") << quint16(8002) << "Samsung remote (secure)";
        QTest::newRow("8008") << quint16(8008) << "Google Cast";
        QTest::newRow("8060") << quint16(8060) << "Roku ECP";
        QTest::newRow("9000") << quint16(9000) << "Vizio SmartCast (older models) or another service";
        QTest::newRow("9197") << quint16(9197) << "Samsung DLNA";
        QTest::newRow("36669") << quint16(36669) << "Hisense VIDAA remote (MQTT)";
        QTest::newRow("55000") << quint16(55000) << "Panasonic Viera";
    }
    void knownPortMeanings() {
        QFETCH(quint16, port);
        QFETCH(QString, meaning);
        // A port that is not in the table gives an empty text, which fails the comparison.
        QCOMPARE(NetworkTVScan::knownTVPorts().value(port), meaning);
    }

    // One sign is enough: Roku in the server text, a MediaRenderer target, "tv" in the friendly
    // name in any case, or an AVTransport service. "TV" in the server text alone does not count,
    // and neither does merely having a description with services, as the printer does.
    void tvLike_data() {
        QTest::addColumn<Host>("candidate");
        QTest::addColumn<bool>("expected");
        Host roku = host("10.0.0.2");
        roku.server = "Roku/9.4 UPnP/1.0";
        QTest::newRow("Roku server, no description") << roku << true;
        Host tvServer = host("10.0.0.3");
        tvServer.server = "Linux TV/1.0";
        QTest::newRow("TV in the server only") << tvServer << false;
        Host renderer = host("10.0.0.4");
        renderer.targets = {"urn:schemas-upnp-org:device:MediaRenderer:1"};
        QTest::newRow("MediaRenderer target") << renderer << true;
        Host den = host("10.0.0.5");
        den.description = description("Den Tv", "Acme");
        QTest::newRow("tv in the friendly name") << den << true;
        Host transport = host("10.0.0.6");
        transport.description = description("Box", "Acme", {"urn:schemas-upnp-org:service:AVTransport:1"});
        QTest::newRow("AVTransport service") << transport << true;
        Host printer = host("10.0.0.7");
        printer.description = description("Printer", "Acme", {"urn:schemas-upnp-org:service:Print:1"});
        QTest::newRow("printer") << printer << false;
    }
    void tvLike() {
        QFETCH(Host, candidate);
        QFETCH(bool, expected);
        QCOMPARE(candidate.isTVLikeAnswer(), expected);
    }

    void reportOfATVLikeHostWithoutOpenPorts() {
        Host tv = host("10.0.0.5");
        tv.server = "Linux UPnP/1.0 Sony-BRAVIA/1.0";
        // The report shortens a URN to its type name and leaves out upnp:rootdevice, so these
        // three become "MediaRenderer, roku:ecp".
        tv.targets = {"upnp:rootdevice", "urn:schemas-upnp-org:device:MediaRenderer:1", "roku:ecp"};
        // A location without a description stands for a document that could not be read, and the
        // report then prints its URL.
        tv.location = QUrl("http://10.0.0.5:52323/dmr.xml");
        // Set by hand because the report reads this field and does not judge the host again; in a
        // scan the scan fills it.
        tv.isTVLike = true;
        tv.sonyREST = "interface 5.0.1 over HTTP, model ?, volume without key: 12";
        QCOMPARE(
            tv.reportLines(),
            (QStringList{"10.0.0.5", "  Server: Linux UPnP/1.0 Sony-BRAVIA/1.0", "  Services: MediaRenderer, roku:ecp",
                         "  Description unreadable: http://10.0.0.5:52323/dmr.xml",
                         "  Sony REST: interface 5.0.1 over HTTP, model ?, volume without key: 12",
                         "  Open ports: none", "  Control:", "    Volume over DLNA: no volume control"}));
    }

    void reportWithPortsAndWebServers() {
        Host tv = host("10.0.0.5");
        tv.description = description("[TV] Den", "Samsung", {"urn:schemas-upnp-org:service:RenderingControl:1"});
        tv.isTVLike = true;
        // 8001 has a meaning in the port table and gets a line with it. 80 and 8080 have none and
        // are described by what their web servers answered.
        tv.openPorts = {80, 8001, 8080};
        tv.dlnaVolume = "reads 17";
        tv.webServers = {{80, "nginx"}, {8080, "no Server header"}};
        QCOMPARE(tv.reportLines(),
                 (QStringList{"10.0.0.5 \u2014 [TV] Den, Samsung M1", "  Services: RenderingControl",
                              "  Open ports: 80, 8001, 8080", "  Control:", "    Volume over DLNA: reads 17",
                              "    8001: Samsung remote", "    Web server on 80: nginx",
                              "    Web server on 8080: no Server header"}));
        tv.server = "x";
        // The title appends the server text in brackets, whereas in the report it has a line of
        // its own.
        QCOMPARE(tv.title(), "10.0.0.5 \u2014 [TV] Den, Samsung M1 (server: x)");
    }

    void scanOverTheNetwork() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeSSDPResponder responder;
        FakeUPnPRenderer tv(QHostAddress("127.0.0.2"), 9197);
        FakeUPnPRenderer web(QHostAddress("127.0.0.2"), 8080);
        const QString rendererST = SSDPSearch::mediaRendererTarget;
        // Three answers come from one address and must become one host. The root device is
        // answered first with a location on port 8080, yet the renderer's location on 9197 has to
        // win. The third answer, whose target is just the uuid, adds nothing to the targets.
        responder.answer("127.0.0.2", test::FakeSSDPResponder::reply("upnp:rootdevice", "uuid:tv::upnp:rootdevice",
                                                                     "http://127.0.0.2:8080/dmr"));
        responder.answer("127.0.0.2", test::FakeSSDPResponder::reply(rendererST, "uuid:tv::" + rendererST,
                                                                     "http://127.0.0.2:9197/dmr"));
        responder.answer("127.0.0.2",
                         test::FakeSSDPResponder::reply("uuid:tv", "uuid:tv", "http://127.0.0.2:8080/other"));
        responder.answer("127.0.0.3",
                         test::FakeSSDPResponder::reply("urn:schemas-upnp-org:device:Printer:1", "uuid:p", {}));
        test::FakeDriverProbes probes;
        const QList<Host> hosts = test::await(NetworkTVScan::scan(&probes));
        // A wrong count ends the test here, before the indexing below could go out of range.
        QCOMPARE(hosts.size(), 2);
        const Host &found = hosts[0];
        QCOMPARE(found.targets, (QStringList{"upnp:rootdevice", rendererST}));
        QCOMPARE(found.location, std::optional(QUrl("http://127.0.0.2:9197/dmr")));
        QVERIFY(found.isTVLike);
        QCOMPARE(found.openPorts, (QList<quint16>{8080, 9197}));
        QCOMPARE(found.dlnaVolume, std::optional<QString>("reads 20"));
        // Port 9197 is open too but has a meaning of its own, so only 8080 is asked what web
        // server it runs.
        QCOMPARE(found.webServers, (QMap<quint16, QString>{{8080, "no Server header"}}));
        QCOMPARE(found.sonyREST, std::nullopt);
        QVERIFY(probes.calls.isEmpty()); // nothing mentions Sony
        QVERIFY(!hosts[1].isTVLike);
        QCOMPARE(hosts[1].openPorts, QList<quint16>());
        QCOMPARE(hosts[1].title(), "127.0.0.3 (server: Linux/5.0 UPnP/1.0 FakeDevice/1.0)");
        QCOMPARE(log.messages("network").last(), "Network scan: 4 answers, 2 hosts, 1 TV-like 127.0.0.2");
    }

    void sonyHostIsAskedWithoutAKey() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeSSDPResponder responder;
        responder.answer("127.0.0.4",
                         test::FakeSSDPResponder::reply("urn:schemas-sony-com:service:ScalarWebAPI:1", "uuid:s", {}));
        test::FakeDriverProbes probes;
        // The fingerprint beside the address makes the report say HTTPS, and the empty model is
        // shown as a question mark.
        probes.sony["127.0.0.4"] = SonyBravia::Identification{{"127.0.0.4", QString("sha256:1")}, "", "5.0.1"};
        // A volume that cannot be read does not end the scan or hide the host; the error's message
        // takes the place of the number.
        probes.sonyVolume["127.0.0.4"] = test::FakeDriverProbes::failure(URLError::badServerResponse);
        const QList<Host> hosts = test::await(NetworkTVScan::scan(&probes));
        QCOMPARE(hosts.size(), 1);
        QCOMPARE(hosts[0].sonyREST, std::optional("interface 5.0.1 over HTTPS, model ?, volume without key: " +
                                                  errorMessage(URLError::badServerResponse)));
        // The Sony service in the target is what starts these probes. Identification comes first,
        // then the volume.
        QCOMPARE(probes.calls, (QStringList{"sony 127.0.0.4", "sonyVolume 127.0.0.4"}));
    }

    void everyHostOfALargeNetworkIsFound() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeSSDPResponder responder;
        QStringList addresses;
        for (int i = 0; i < 512; ++i) {
            addresses.append(QString("127.0.%1.%2").arg(1 + i / 250).arg(1 + i % 250));
            responder.answer(addresses.last(), test::FakeSSDPResponder::reply("urn:schemas-upnp-org:device:Printer:1",
                                                                              "uuid:p" + QString::number(i), {}));
        }
        test::FakeDriverProbes probes;
        const QList<Host> hosts = test::await(NetworkTVScan::scan(&probes));
        QStringList found;
        for (const Host &host : hosts)
            found.append(host.address);
        QCOMPARE(found, addresses);
    }

    void nothingAnswers() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeDriverProbes probes;
        // With no responder on the network, the scan has to end by itself with an empty list
        // instead of an error.
        QCOMPARE(test::await(NetworkTVScan::scan(&probes)), QList<Host>());
        // The line ends in a space because the list of TV-like addresses that follows the count is
        // empty.
        QCOMPARE(log.messages("network").last(), "Network scan: 0 answers, 0 hosts, 0 TV-like ");
    }
};

QTEST_GUILESS_MAIN(TestNetworkTVScan)
#include "tst_NetworkTVScan.moc"
