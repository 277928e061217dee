/*
 * These tests follow identifyUPnPTV from a host text to a TVIdentity, and controlPathFromURL,
 * which turns a description's control URL into a port and path. Identification tries the
 * description on port 9197 first and turns to an SSDP search when that gives no usable TV; fakes
 * on several loopback addresses play both parts. Fakes and scripted answers have to exist before
 * the task is awaited. The tests that use fixed ports or the search ask for a private network
 * first.
 */
#include "Platform/URLError.h"
#include "TVKit/SSDPSearch.h"
#include "TVKit/TVError.h"
#include "TVKit/UPnP/UPnPTV.h"
#include "support/Await.h"
#include "support/FakeSSDPResponder.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/PrivateNetwork.h"

#include <QtTest>

using namespace halvorane;
using test::FakeUPnPRenderer;

// Lets the optional be a column of test data. The macro specialises a Qt template and therefore
// has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<ControlPath>)

namespace {
const QString renderer = SSDPSearch::mediaRendererTarget;
// The UDN in the fake's default description; announcement() repeats it, so that both sources name
// the same device.
const QString udn = "uuid:0f0e0d0c-0000-1000-8000-00000000cafe";

QString locationOf(const FakeUPnPRenderer &fake) {
    return "http://" + fake.host() + ":" + QString::number(fake.port()) + "/dmr";
}
// The unique name joins the UDN and the search target with "::", the form in which a device
// announces one of its types.
QByteArray announcement(const QString &location) {
    return test::FakeSSDPResponder::reply(renderer, udn + "::" + renderer, location);
}
// Swaps the control URL inside the default description and leaves the rest. An empty argument
// leaves the element there with no text.
QByteArray descriptionWithControl(const QString &controlURL) {
    return FakeUPnPRenderer::defaultDescription().replace("/upnp/control/RenderingControl1", controlURL.toUtf8());
}
// Returns nothing when the task succeeds. An error of another type is not caught and ends the
// test, so name the Kind you expect.
template <typename Kind>
std::optional<Kind> failureKind(QCoro::Task<TVIdentity> task) {
    try {
        test::await(std::move(task));
    } catch (const TypedError<Kind> &error) {
        return error.kind();
    }
    return std::nullopt;
}
} // namespace

class TestUPnPTV : public QObject {
    Q_OBJECT
    test::LogCapture log;

private slots:
    // The capture lives as long as the test object, across its functions, so earlier lines have to
    // be cleared for exact comparisons.
    void init() { log.clear(); }

    void controlPath_data() {
        QTest::addColumn<QString>("controlURL");
        QTest::addColumn<std::optional<ControlPath>>("expected");
        QTest::newRow("absolute path") << "/upnp/control/RC" << std::optional(ControlPath{9197, "/upnp/control/RC"});
        QTest::newRow("relative") << "upnp/control/RC" << std::optional(ControlPath{9197, "/upnp/control/RC"});
        // From an absolute URL the port and the path are taken, the host and the query dropped:
        // 52235 and /RC remain.
        QTest::newRow("URL with its own port and host")
            << "http://10.9.9.9:52235/RC?x=1" << std::optional(ControlPath{52235, "/RC"});
        // With no port given, the fallback 9197 is used even for https, and %20 is decoded to a
        // blank.
        QTest::newRow("URL without port") << "https://10.0.0.5/a%20b" << std::optional(ControlPath{9197, "/a b"});
        QTest::newRow("URL without path") << "http://10.0.0.5:80" << std::optional<ControlPath>();
        QTest::newRow("invalid URL") << "http://10.0.0.5:99999999/x" << std::optional<ControlPath>();
        // The scheme is compared with case, so this text counts as relative and gets a leading
        // slash like "upnp/control/RC" does.
        QTest::newRow("upper-case scheme is a relative path")
            << "HTTP://x/y" << std::optional(ControlPath{9197, "/HTTP://x/y"});
        QTest::newRow("empty") << "" << std::optional<ControlPath>();
    }
    void controlPath() {
        QFETCH(QString, controlURL);
        QFETCH(std::optional<ControlPath>, expected);
        QCOMPARE(controlPathFromURL(controlURL, 9197), expected);
    }

    // A host text that is no IP literal or DNS name forms no description address: nothing is probed
    // or searched, and no part of it can send the request elsewhere.
    void badHostFailsBeforeAnyTraffic_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("a blank") << "tv name";
        QTest::newRow("a path") << "127.0.0.1/x";
        QTest::newRow("user info") << "user@127.0.0.1";
        QTest::newRow("a fragment") << "127.0.0.1#x";
        QTest::newRow("a query") << "127.0.0.1?x";
        QTest::newRow("a port") << "127.0.0.1:80";
        QTest::newRow("an IPv6 address in brackets") << "[::1]";
    }
    void badHostFailsBeforeAnyTraffic() {
        QFETCH(QString, host);
        // Runs without a private network, since the refusal comes before a socket is used.
        QCOMPARE(failureKind<URLError>(identifyUPnPTV(host, std::nullopt)), std::optional(URLError::badURL));
    }

    void descriptionOnPort9197() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeSSDPResponder responder;
        FakeUPnPRenderer tv(QHostAddress::LocalHost, 9197);
        // The blank and the tab around the address are trimmed; identity.host below shows the
        // result.
        const TVIdentity identity = test::await(identifyUPnPTV(" 127.0.0.1\t", QString("Living Room")));
        QCOMPARE(identity.udn, udn);
        QCOMPARE(identity.friendlyName, "[TV] Living Room");
        QCOMPARE(identity.manufacturer, "Loopback Electronics");
        QCOMPARE(identity.modelName, "LR-1");
        QCOMPARE(identity.host, "127.0.0.1");
        QCOMPARE(identity.controlPort, 9197);
        QCOMPARE(identity.renderingControlPath, "/upnp/control/RenderingControl1");
        QCOMPARE(identity.bonjourName, std::optional<QString>("Living Room"));
        QCOMPARE(identity.driver, TVDriverKind::upnp);
        // The probe on 9197 succeeded, so no search was sent. The responder is there just to prove
        // it.
        QCOMPARE(responder.searchesSeen(), 0);
        // The log drops the "[TV] " prefix that friendlyName keeps, and writes the port and the
        // path as one text.
        QCOMPARE(log.messages("network"),
                 QStringList{"Identified TV: Living Room LR-1 (Loopback Electronics) host=127.0.0.1 udn=" + udn +
                             " driver=upnp control=9197/upnp/control/RenderingControl1"});
    }

    void descriptionFoundBySSDP() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeSSDPResponder responder;
        FakeUPnPRenderer other(QHostAddress("127.0.0.3"), 0);
        // Port 80 because the announced location names no port, and HTTP then means 80. Nothing
        // listens on 9197 here, so the search is needed.
        FakeUPnPRenderer tv(QHostAddress("127.0.0.2"), 80);
        tv.setDescription(descriptionWithControl("upnp/control/rc"));
        responder.answer("127.0.0.3", announcement(locationOf(other))); // answers first, another address
        responder.answer("127.0.0.2", announcement("http://127.0.0.2/dmr"));
        const TVIdentity identity = test::await(identifyUPnPTV("127.0.0.2", std::nullopt));
        QCOMPARE(identity.host, "127.0.0.2");
        QCOMPARE(identity.controlPort, 80);
        // The relative control URL gained its slash, and its port is that of the description's
        // location.
        QCOMPARE(identity.renderingControlPath, "/upnp/control/rc");
        QCOMPARE(other.requests().size(), 0);
    }

    // The description reads well but has an empty control URL, so a search follows. It announces
    // the same address again, which is not fetched twice: one request, one search, then
    // noVolumeControl.
    void faultyDescriptionOn9197AnnouncedAgainIsNotRetried() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeSSDPResponder responder;
        FakeUPnPRenderer tv(QHostAddress::LocalHost, 9197);
        tv.setDescription(descriptionWithControl(""));
        responder.answer("127.0.0.1", announcement("http://127.0.0.1:9197/dmr"));
        QCOMPARE(failureKind<TVError>(identifyUPnPTV("127.0.0.1", std::nullopt)),
                 std::optional(TVError::noVolumeControl));
        QCOMPARE(tv.requests().size(), 1);
        QCOMPARE(responder.searchesSeen(), 1);
    }

    void faultyDescriptionOn9197ThenAnotherAnnounced() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeSSDPResponder responder;
        FakeUPnPRenderer broken(QHostAddress::LocalHost, 9197);
        broken.setDescription("<root><device>not closed");
        FakeUPnPRenderer tv;
        // The control URL's own port, 5000, wins over the port the description came from.
        tv.setDescription(descriptionWithControl("http://127.0.0.1:5000/rc"));
        responder.answer("127.0.0.1", announcement(locationOf(tv)));
        const TVIdentity identity = test::await(identifyUPnPTV("127.0.0.1", std::nullopt));
        QCOMPARE(identity.controlPort, 5000);
        QCOMPARE(identity.renderingControlPath, "/rc");
    }

    void nothingAnswers() {
        REQUIRE_PRIVATE_NETWORK();
        QCOMPARE(failureKind<TVError>(identifyUPnPTV("127.0.0.1", std::nullopt)),
                 std::optional(TVError::noVolumeControl));
        // The "Identified" line is written for a success only.
        QVERIFY(log.messages("network").filter("Identified").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUPnPTV)
#include "tst_UPnPTV.moc"
