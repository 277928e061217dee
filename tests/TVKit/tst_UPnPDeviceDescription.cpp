/*
 * These tests drive parseDeviceDescription, xmlElementValue and fetchDeviceDescription, going from
 * in-memory XML to a real HTTP exchange with a FakeUPnPRenderer on loopback. The parsing tests
 * feed byte arrays straight in and look at the fields, the services list and the prefix search
 * over it. The failure tests tell two errors apart: XML that is not well-formed gives a
 * DescriptionError, while well-formed XML without a usable device gives
 * URLError::cannotParseResponse. The fetching tests start their own renderer and wait for the
 * coroutine through the test:: helpers, so no state passes from one test to the next.
 */
#include "Platform/URLError.h"
#include "TVKit/UPnP/UPnPDeviceDescription.h"
#include "support/Await.h"
#include "support/FakeUPnPRenderer.h"

#include <QtTest>

using namespace halvorane;
using test::FakeUPnPRenderer;

namespace {

// Takes host and port from the running fake, whose port is known only once it listens, so build
// the URL after the fake.
QUrl descriptionURL(const FakeUPnPRenderer &tv) {
    QUrl url;
    url.setScheme("http");
    url.setHost(tv.host());
    url.setPort(tv.port());
    url.setPath(FakeUPnPRenderer::descriptionPath);
    return url;
}

// Shared input with several traps: blanks and an entity in the name, a service without a type, an
// embedded device with its own name and UDN, and a service without a control URL. Two tests read
// it, so a change here shifts the expectations of both.
const QByteArray nested = R"(<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
 <device>
  <friendlyName>
     [TV] Living &amp; Dining
  </friendlyName>
  <manufacturer>Samsung Electronics</manufacturer>
  <modelName>UE55</modelName>
  <UDN>uuid:top</UDN>
  <serviceList>
   <service><serviceId>urn:upnp-org:serviceId:NoType</serviceId><controlURL>/none</controlURL></service>
   <service><serviceType>urn:schemas-upnp-org:service:ConnectionManager:1</serviceType><controlURL>/cm</controlURL></service>
  </serviceList>
  <deviceList>
   <device>
    <friendlyName>Embedded</friendlyName>
    <UDN>uuid:embedded</UDN>
    <serviceList>
     <service><serviceType>urn:schemas-upnp-org:service:RenderingControl:2</serviceType><controlURL>/rc2</controlURL></service>
     <service><serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType></service>
    </serviceList>
   </device>
  </deviceList>
 </device>
</root>)";

} // namespace

class TestUPnPDeviceDescription : public QObject {
    Q_OBJECT

private slots:
    void readsTheTopDeviceAndEveryService() {
        const UPnPDeviceDescription description = parseDeviceDescription(nested);
        QCOMPARE(description.friendlyName, "[TV] Living & Dining");
        QCOMPARE(description.manufacturer, "Samsung Electronics");
        QCOMPARE(description.modelName, "UE55");
        QCOMPARE(description.udn, "uuid:top");
        const QList<UPnPDeviceDescription::Service> services{
            {"urn:schemas-upnp-org:service:ConnectionManager:1", "/cm"},
            {"urn:schemas-upnp-org:service:RenderingControl:2", "/rc2"},
            {"urn:schemas-upnp-org:service:RenderingControl:1", ""},
        };
        // The list runs in document order, the top device's services before the embedded one's.
        // The service with only a serviceId is dropped, since nothing could find it by type; the
        // one without a controlURL stays, with an empty text.
        QCOMPARE(description.services, services);
    }

    void controlURLByPrefix() {
        const UPnPDeviceDescription description = parseDeviceDescription(nested);
        // Both RenderingControl versions match this prefix, and the first in the list wins:
        // version 2 with /rc2, not version 1 with its empty URL.
        QCOMPARE(description.controlURLForService("urn:schemas-upnp-org:service:RenderingControl:"), "/rc2");
        // A service that is listed without a control URL gives an empty text, which differs from
        // the missing value that the two checks below expect.
        QCOMPARE(description.controlURLForService("urn:schemas-upnp-org:service:RenderingControl:1"), "");
        // The prefix is compared with case, so the lower-case spelling finds nothing.
        QVERIFY(!description.controlURLForService("urn:schemas-upnp-org:service:renderingcontrol:"));
        QVERIFY(!description.controlURLForService("urn:schemas-upnp-org:service:AVTransport:"));
    }

    void textInPiecesIsJoined() {
        // The XML comment splits the character data into "Bed" and "room"; keeping just the first
        // or the last piece would lose half of the name.
        const auto description = parseDeviceDescription(
            "<root><device><friendlyName>Bed<!-- a comment -->room</friendlyName><UDN>uuid:x</UDN></device></root>");
        QCOMPARE(description.friendlyName, "Bedroom");
    }

    // wellFormed says which of the two errors a row expects: true for XML that can be read but
    // holds no usable device, false for text an XML reader rejects.
    void failures_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("wellFormed");
        // Correct namespace use, yet the element names are matched as written, prefix included, so
        // u:root is not taken for root.
        QTest::newRow("prefixed root")
            << QByteArray("<u:root xmlns:u=\"urn:x\"><u:device><u:UDN>uuid:1</u:UDN></u:device></u:root>") << true;
        QTest::newRow("other root") << QByteArray("<top><device><UDN>uuid:1</UDN></device></top>") << true;
        // The two blanks are trimmed away, and what is left counts as no UDN.
        QTest::newRow("empty UDN") << QByteArray("<root><device><UDN>  </UDN></device></root>") << true;
        // The embedded device's UDN does not stand in for the missing one of the top device.
        QTest::newRow("UDN of an embedded device only")
            << QByteArray("<root><device><deviceList><device><UDN>uuid:e</UDN></device></deviceList></device></root>")
            << true;
        QTest::newRow("error page") << QByteArray("<html><body>404</body></html>") << true;
        // The UDN is complete before the text breaks off, so this row shows that the parser reads
        // on to the end before it accepts a document.
        QTest::newRow("truncated") << QByteArray("<root><device><UDN>uuid:1</UDN>") << false;
        // The length is given because the first byte is zero: without it the array would end there
        // and repeat the "empty" row.
        QTest::newRow("not XML") << QByteArray("\x00\x01garbage", 9) << false;
        QTest::newRow("mismatched tags") << QByteArray("<root><device></root></device>") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void failures() {
        QFETCH(QByteArray, xml);
        QFETCH(bool, wellFormed);
        try {
            parseDeviceDescription(xml);
            QFAIL("parsed");
        } catch (const URLFailure &error) {
            QVERIFY(wellFormed);
            QCOMPARE(error.kind(), URLError::cannotParseResponse);
        } catch (const TypedError<DescriptionError> &error) {
            QVERIFY(!wellFormed);
            QVERIFY(error.message().startsWith("The device description isn't valid XML ("));
        }
    }

    void entityExpansionIsBounded() {
        QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY a \"aaaaaaaaaa\">";
        // Builds the entities b to j, each made of ten references to the one before. With a at 10
        // characters, b expands to 100, c to 1,000 and j to 10,000,000,000, from an input of well
        // under a kilobyte.
        for (int level = 1; level < 10; ++level) {
            bomb += "<!ENTITY " + QByteArray(1, char('a' + level)) + " \"";
            for (int i = 0; i < 10; ++i)
                bomb += "&" + QByteArray(1, char('a' + level - 1)) + ";";
            bomb += "\">";
        }
        bomb += "]><root><device><friendlyName>&j;</friendlyName><UDN>uuid:1</UDN></device></root>";
        // Two outcomes pass: a parse whose name stays below ten million characters, or an Error.
        // An expansion in full would exhaust memory or time instead.
        try {
            const auto description = parseDeviceDescription(bomb);
            QVERIFY(description.friendlyName.size() < 10'000'000);
        } catch (const Error &) {
        }
    }

    void elementValues_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("value");
        QTest::newRow("plain") << "<a><CurrentVolume>12</CurrentVolume></a>" << std::optional<QString>("12");
        QTest::newRow("empty") << "<CurrentVolume></CurrentVolume>" << std::optional<QString>("");
        // xmlElementValue returns the raw text between the tags: blanks stay and &amp; is not
        // decoded, unlike the names that parseDeviceDescription returns.
        QTest::newRow("kept as written") << "<CurrentVolume> 1&amp;2 </CurrentVolume>"
                                         << std::optional<QString>(" 1&amp;2 ");
        // This row and the two after it have no literal <CurrentVolume> tag, so there is no value
        // at all, as opposed to the empty text of the "empty" row.
        QTest::newRow("self-closing") << "<CurrentVolume/>" << std::optional<QString>();
        QTest::newRow("with attribute") << "<CurrentVolume dt=\"ui2\">12</CurrentVolume>" << std::optional<QString>();
        QTest::newRow("prefixed") << "<u:CurrentVolume>12</u:CurrentVolume>" << std::optional<QString>();
        QTest::newRow("no closing tag") << "<CurrentVolume>12" << std::optional<QString>();
        QTest::newRow("first wins") << "<CurrentVolume>1</CurrentVolume><CurrentVolume>2</CurrentVolume>"
                                    << std::optional<QString>("1");
        // The closing tag is looked for after the opening one; a search from the start of the text
        // would hit the stray tag first.
        QTest::newRow("closing before opening")
            << "</CurrentVolume><CurrentVolume>3</CurrentVolume>" << std::optional<QString>("3");
    }
    void elementValues() {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, value);
        QCOMPARE(xmlElementValue("CurrentVolume", text), value);
    }

    // Names go on screen and into the log: a hostile device's are cut; its UDN is kept whole.
    void longNamesAreCut() {
        const QString name(400'000, u'n');
        const QString udn = "uuid:" + QString(10'000, u'u');
        const auto description = parseDeviceDescription(
            ("<root><device><friendlyName>" + name + "</friendlyName><manufacturer>" + name +
             "</manufacturer><modelName>" + name + "</modelName><UDN>" + udn + "</UDN></device></root>")
                .toUtf8());
        // 255 characters are kept and an ellipsis is added, so a cut name is 256 characters long.
        const QString cut = QString(255, u'n') + QChar(0x2026);
        QCOMPARE(description.friendlyName, cut);
        QCOMPARE(description.manufacturer, cut);
        QCOMPARE(description.modelName, cut);
        QCOMPARE(description.udn, udn);
    }

    // A device answering with an endless body: the fetch ends as unreadable, well before its time-out.
    void anEndlessDescriptionIsUnreadable() {
        FakeUPnPRenderer tv;
        tv.setStreamedDescription(FakeUPnPRenderer::StreamedBody{});
        const auto error = test::failureOf<URLFailure>(fetchDeviceDescription(descriptionURL(tv)));
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::cannotParseResponse);
    }

    void fetchesOverTheSharedSession() {
        FakeUPnPRenderer tv;
        QUrl url = descriptionURL(tv);
        const auto description = test::resultOf(fetchDeviceDescription(url));
        QVERIFY(description);
        QCOMPARE(description->udn, "uuid:0f0e0d0c-0000-1000-8000-00000000cafe");
        QCOMPARE(tv.requests().first().method, "GET");

        // The status is not looked at: an error page with a UDN still reads.
        tv.scriptReply("", {404, FakeUPnPRenderer::defaultDescription()});
        QVERIFY(test::resultOf(fetchDeviceDescription(url)));
        // A plain-text error page is a parse failure, not a transport one.
        url.setPath("/missing");
        QVERIFY(test::failureOf<TypedError<DescriptionError>>(fetchDeviceDescription(url)));
    }
};

// The guiless main creates a QCoreApplication, which gives the fetching tests the event loop their
// network traffic needs.
QTEST_GUILESS_MAIN(TestUPnPDeviceDescription)
#include "tst_UPnPDeviceDescription.moc"
