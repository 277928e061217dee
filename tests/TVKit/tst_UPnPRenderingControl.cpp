/*
 * These tests check UPnPRenderingControl against a FakeUPnPRenderer over real loopback HTTP: what
 * goes out as a SOAP request, and how the answer becomes a value or an error. A test scripts the
 * fake's reply for an action first, then awaits the call, then inspects the result and the
 * requests the fake recorded. Status decides before content: 200 leads to the body, 401, 403 and
 * 500 to TVRefused, and the other tested statuses to badServerResponse. Another group covers
 * addresses, from a control URL in a description to the request line that arrives at the TV.
 */
#include "Platform/URLError.h"
#include "TVKit/UPnP/UPnPRenderingControl.h"
#include "TVKit/UPnP/UPnPTV.h"
#include "support/Await.h"
#include "support/FakeUPnPRenderer.h"

#include <QTcpServer>
#include <QtTest>

using namespace halvorane;
using test::failureOf;
using test::FakeUPnPRenderer;

class TestUPnPRenderingControl : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeUPnPRenderer> tv;

    // Needs the fake from init(). Calls such as control().readVolume() use a temporary, which the
    // language keeps until the end of the full expression and so past the await around it; a task
    // stored for later would outlive it.
    UPnPRenderingControl control() const {
        return UPnPRenderingControl(tv->host(), tv->port(), FakeUPnPRenderer::controlPath);
    }

    // Must run before the call it answers. The text goes between the tags unescaped and untrimmed,
    // so a row can send blanks or signs exactly as a TV might.
    void answerNext(const QString &action, const QString &element, const QString &text) {
        tv->scriptReply(action, {200, FakeUPnPRenderer::soapResponse(action, u'<' + element + u'>' + text + "</" +
                                                                                 element + u'>')});
    }

private slots:
    // Runs before each test function and each data row, so request counts start at zero and no
    // scripted reply is left over from the row before.
    void init() { tv = std::make_unique<FakeUPnPRenderer>(); }

    void defaults() {
        // Only properties are read here, so nothing is sent to this address.
        const UPnPRenderingControl defaulted(QStringLiteral("192.168.1.20"));
        QCOMPARE(defaulted.port(), 9197);
        QCOMPARE(defaulted.controlPath(), "/upnp/control/RenderingControl1");
        QCOMPARE(defaulted.controlURL(), QUrl("http://192.168.1.20:9197/upnp/control/RenderingControl1"));
    }

    void requestGoesOutExactly() {
        QVERIFY(test::completes(control().writeVolume(7)));
        // One write makes one request: there is no probing beforehand and no second attempt.
        QCOMPARE(tv->requests().size(), 1);
        const auto request = tv->requests().first();
        QCOMPARE(request.method, "POST");
        QCOMPARE(request.path, "/upnp/control/RenderingControl1");
        // The double quotes are part of the header's value, and the action follows the service
        // type after a #.
        QCOMPARE(request.headers.value("soapaction"), "\"urn:schemas-upnp-org:service:RenderingControl:1#SetVolume\"");
        QCOMPARE(request.headers.value("content-type"), "text/xml; charset=\"utf-8\"");
        // The body is compared as one text, so the order of the arguments, the spacing and the
        // quoting are fixed as well, not merely the meaning of the XML.
        QCOMPARE(request.body,
                 "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                 "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:SetVolume "
                 "xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\"><InstanceID>0</InstanceID>"
                 "<Channel>Master</Channel><DesiredVolume>7</DesiredVolume></u:SetVolume></s:Body></s:Envelope>");
        QVERIFY(!request.body.contains('\n'));
    }

    // Writing limits the volume to 0 to 100 before it is sent: 150 goes out as 100, -3 as 0, and 7
    // unchanged.
    void writeVolumeClamps_data() {
        QTest::addColumn<qint64>("asked");
        QTest::addColumn<QString>("sent");
        QTest::newRow("above 100") << qint64(150) << "100";
        QTest::newRow("below 0") << qint64(-3) << "0";
        QTest::newRow("no leading zero") << qint64(7) << "7";
        QTest::newRow("64-bit extreme") << std::numeric_limits<qint64>::min() << "0";
    }
    void writeVolumeClamps() {
        QFETCH(qint64, asked);
        QFETCH(QString, sent);
        QVERIFY(test::completes(control().writeVolume(asked)));
        QCOMPARE(tv->requests().last().argument("DesiredVolume"), sent);
    }

    void writeMuteSendsOneOrZero() {
        QVERIFY(test::completes(control().writeMute(true)));
        // The fake took the command over into its own state, which shows that the request was
        // understood and not merely received.
        QVERIFY(tv->muted());
        QCOMPARE(tv->requests().last().argument("DesiredMute"), "1");
        QVERIFY(test::completes(control().writeMute(false)));
        QCOMPARE(tv->requests().last().argument("DesiredMute"), "0");
        QCOMPARE(tv->requests().last().action(), "SetMute");
    }

    void readVolume_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("plain") << "12" << qint64(12);
        QTest::newRow("plus sign") << "+7" << qint64(7);
        // Reading does not clamp, unlike writing: the 120 a TV reports reaches the caller as 120,
        // and -4 as -4. Callers have to cope with values outside 0 to 100.
        QTest::newRow("above 100 passes") << "120" << qint64(120);
        QTest::newRow("negative") << "-4" << qint64(-4);
        // The largest value that still reads; the "beyond 64 bits" row of unreadableVolume is one
        // higher and fails.
        QTest::newRow("largest 64-bit") << "9223372036854775807" << std::numeric_limits<qint64>::max();
    }
    void readVolume() {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        answerNext("GetVolume", "CurrentVolume", text);
        // The expected value is wrapped in an optional because resultOf yields one; a failed read
        // therefore shows up as a mismatch and not as volume 0.
        QCOMPARE(test::resultOf(control().readVolume()), std::optional(expected));
        QCOMPARE(tv->requests().last().argument("Channel"), "Master");
    }

    void unreadableVolume_data() {
        QTest::addColumn<QByteArray>("body");
        // Blanks and line breaks around the number are not stripped, so " 7" and "7 " fail where
        // "7" reads.
        QTest::newRow("leading space") << FakeUPnPRenderer::soapResponse("GetVolume",
                                                                         "<CurrentVolume> 7</CurrentVolume>");
        QTest::newRow("trailing line break")
            << FakeUPnPRenderer::soapResponse("GetVolume", "<CurrentVolume>7\n</CurrentVolume>");
        QTest::newRow("trailing space") << FakeUPnPRenderer::soapResponse("GetVolume",
                                                                          "<CurrentVolume>7 </CurrentVolume>");
        QTest::newRow("empty element") << FakeUPnPRenderer::soapResponse("GetVolume",
                                                                         "<CurrentVolume></CurrentVolume>");
        QTest::newRow("no element") << FakeUPnPRenderer::soapResponse("GetVolume");
        QTest::newRow("beyond 64 bits") << FakeUPnPRenderer::soapResponse(
            "GetVolume", "<CurrentVolume>9223372036854775808</CurrentVolume>");
        QTest::newRow("sign only") << FakeUPnPRenderer::soapResponse("GetVolume", "<CurrentVolume>+</CurrentVolume>");
        // The status is fine, but a fault envelope has no CurrentVolume element, and the reader
        // fails for want of it.
        QTest::newRow("fault with 200") << FakeUPnPRenderer::soapFault(501, "Action Failed");
        QTest::newRow("not XML") << QByteArray("\xff\xfe garbage");
        // The volume itself is readable and stands first. The 1,048,576 blanks after it, together
        // with the envelope, push the body past 1 MiB, and the whole answer is then treated as
        // unreadable.
        QTest::newRow("a volume padded past 1 MiB") << FakeUPnPRenderer::soapResponse(
            "GetVolume", "<CurrentVolume>7</CurrentVolume>" + QString(1024 * 1024, u' '));
    }
    void unreadableVolume() {
        QFETCH(QByteArray, body);
        tv->scriptReply("GetVolume", {200, body});
        const auto error = failureOf<URLFailure>(control().readVolume());
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::cannotParseResponse);
    }

    // Just the exact text "1" means muted. Other text reads as false and is no error, which is
    // looser than readVolume, where a leading blank fails.
    void readMute_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("true is not 1") << "true" << false;
        QTest::newRow("blank before 1") << " 1" << false;
    }
    void readMute() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        answerNext("GetMute", "CurrentMute", text);
        QCOMPARE(test::resultOf(control().readMute()), std::optional(expected));
    }

    // A missing element is an error, while an odd text inside it would read as false; without this
    // difference a fault would pass for "not muted".
    void readMuteWithoutElementFails() {
        tv->scriptReply("GetMute", {200, FakeUPnPRenderer::soapFault(501, "Action Failed")});
        const auto error = failureOf<URLFailure>(control().readMute());
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::cannotParseResponse);
    }

    // For writes the status 200 is enough. The same fault body that makes readVolume and readMute
    // fail is not looked at here.
    void writesIgnoreTheBodyOfA200() {
        tv->scriptReply("SetVolume", {200, FakeUPnPRenderer::soapFault(501, "Action Failed")});
        tv->scriptReply("SetMute", {200, FakeUPnPRenderer::soapFault(501, "Action Failed")});
        QVERIFY(test::completes(control().writeVolume(30)));
        QVERIFY(test::completes(control().writeMute(true)));
    }

    // 500, 401 and 403 mean that the TV answered and said no. The code comes from the body's
    // errorCode where there is one, and the message names it after the status.
    void refusals_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("500 with fault") << 500 << FakeUPnPRenderer::soapFault(501, "Action Failed")
                                        << std::optional<QString>("501")
                                        << "The TV refused the command (HTTP 500, error 501).";
        // Without an errorCode the code stays unset and the message leaves that part out, instead
        // of showing an empty or zero code.
        QTest::newRow("401 empty") << 401 << QByteArray() << std::optional<QString>()
                                   << "The TV refused the command (HTTP 401).";
        QTest::newRow("403 plain text") << 403 << QByteArray("Forbidden") << std::optional<QString>()
                                        << "The TV refused the command (HTTP 403).";
        // The code is kept whole; the message the user reads holds a sane part of it.
        const QString longCode(100'000, u'9');
        // The body is a bare errorCode element with no envelope around it, so the code is found by
        // its tag alone. code() returns all 100,000 digits; the message shows 255 of them and an
        // ellipsis.
        QTest::newRow("500 with a 100,000-digit code")
            << 500 << ("<errorCode>" + longCode + "</errorCode>").toUtf8() << std::optional(longCode)
            << "The TV refused the command (HTTP 500, error " + QString(255, u'9') + QChar(0x2026) + ").";
    }
    void refusals() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(std::optional<QString>, code);
        QFETCH(QString, message);
        tv->scriptReply("SetVolume", {status, body});
        const auto refused = failureOf<TVRefused>(control().writeVolume(10));
        QVERIFY(refused);
        QCOMPARE(refused->status(), status);
        QCOMPARE(refused->code(), code);
        QCOMPARE(refused->message(), message);
    }

    // 204 is a success in HTTP terms but carries no answer, so it counts as a bad response like
    // 404 and 503.
    void otherStatusesAreBadServerResponses_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("503") << 503;
        QTest::newRow("204") << 204;
    }
    void otherStatusesAreBadServerResponses() {
        QFETCH(int, status);
        // The fault body carries an error code on purpose: with these statuses it must not turn
        // the failure into a TVRefused.
        tv->scriptReply("GetMute", {status, FakeUPnPRenderer::soapFault(501, "x")});
        const auto error = failureOf<URLFailure>(control().readMute());
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::badServerResponse);
    }

    // Host, port and path from outside cannot change where the request goes.
    void urlsThatCannotBeFormed_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("path");
        // Pasted into a URL as text, the slash would end the host early and move the rest into the
        // path; in the next row the @ would turn "user" into a login name.
        QTest::newRow("host with a path") << "127.0.0.1/evil" << 9197 << "/upnp";
        QTest::newRow("host with user info") << "user@127.0.0.1" << 9197 << "/upnp";
        QTest::newRow("host with blank") << "my tv" << 9197 << "/upnp";
        QTest::newRow("empty host") << "" << 9197 << "/upnp";
        // Ports end at 65535. The port is an int, so 70000 arrives as it is and can be refused,
        // where a 16-bit type would wrap it to 4464.
        QTest::newRow("port out of range") << "127.0.0.1" << 70000 << "/upnp";
        QTest::newRow("negative port") << "127.0.0.1" << -1 << "/upnp";
        QTest::newRow("relative path") << "127.0.0.1" << 9197 << "upnp/control";
        // Two leading slashes start a new host in a relative reference, so resolving this path
        // would send the request to 127.0.0.2.
        QTest::newRow("path naming another host") << "127.0.0.1" << 9197 << "//127.0.0.2:9197/upnp";
    }
    void urlsThatCannotBeFormed() {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, path);
        // The object is built before failureOf is entered, so construction has to accept the bad
        // parts; the error comes out of the awaited read.
        const auto error = failureOf<URLFailure>(UPnPRenderingControl(host, port, path).readVolume());
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::badURL);
    }

    // The control URL of a description, through the identification's port and path, to the
    // request line the TV receives.
    void controlPathIsARelativeReference_data() {
        QTest::addColumn<QString>("controlURL");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("relative reference with a query")
            << "/upnp/control?svc=rc1" << QByteArray("/upnp/control?svc=rc1");
        QTest::newRow("relative without slash, with a query")
            << "upnp/control?svc=rc1" << QByteArray("/upnp/control?svc=rc1");
        QTest::newRow("escaped space") << "/upnp/a%20b" << QByteArray("/upnp/a%20b");
        QTest::newRow("absolute URL with %20") << "http://10.0.0.5/upnp/a%20b" << QByteArray("/upnp/a%20b");
        // Decoding %2F would add a path step and decoding %3F would change the query's text, so a
        // relative reference has to arrive with its escapes untouched.
        QTest::newRow("escaped slash and escapes in the query")
            << "/ctl%2Fone?name=a%20b&x=%3F" << QByteArray("/ctl%2Fone?name=a%20b&x=%3F");
        QTest::newRow("a fragment is not sent") << "/ctl?x=1#frag" << QByteArray("/ctl?x=1");
        // The question mark is kept even with nothing behind it, because "/ctl?" and "/ctl" are
        // different request targets.
        QTest::newRow("an empty query") << "/ctl?" << QByteArray("/ctl?");
    }
    void controlPathIsARelativeReference() {
        QFETCH(QString, controlURL);
        QFETCH(QByteArray, target);
        // The second argument is the port to use when the control URL names none.
        const auto control = controlPathFromURL(controlURL, tv->port());
        QVERIFY(control);
        // writeMute completes only on a 200, so the reply has to be in place before the write,
        // whatever path the row asks for.
        tv->setStandingReply("SetMute", FakeUPnPRenderer::Reply{200, FakeUPnPRenderer::soapResponse("SetMute")});
        QVERIFY(test::completes(UPnPRenderingControl(tv->host(), control->port, control->path).writeMute(true)));
        // The recorded path is the raw request target, query and escapes included.
        QCOMPARE(tv->requests().last().path, target);
    }

    // The control URL by the one rule of a TV's address: IPv6 in brackets, no scoped address, the
    // control path with its query; an empty text where none can be formed.
    void controlURLs_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("IPv4") << "192.168.1.20"
                              << "/c"
                              << "http://192.168.1.20:9197/c";
        QTest::newRow("IPv6 loopback") << "::1"
                                       << "/c"
                                       << "http://[::1]:9197/c";
        QTest::newRow("IPv6 link-local") << "fe80::1"
                                         << "/c?x=1"
                                         << "http://[fe80::1]:9197/c?x=1";
        // A scope such as %eth0 has meaning only on this machine. No URL is formed for it, escaped
        // or not, and the empty QUrl prints as an empty text.
        QTest::newRow("IPv6 with a scope") << "fe80::1%eth0"
                                           << "/c"
                                           << "";
        QTest::newRow("IPv6 with an escaped scope") << "fe80::1%25eth0"
                                                    << "/c"
                                                    << "";
        // The brackets are added when the URL is built; a host that already has them is refused,
        // not passed through.
        QTest::newRow("IPv6 in brackets") << "[::1]"
                                          << "/c"
                                          << "";
        QTest::newRow("a host name") << "living-room.local"
                                     << "/upnp/control?svc=rc1"
                                     << "http://living-room.local:9197/upnp/control?svc=rc1";
        // The host is lower-cased, but the final dot stays, as it marks a fully qualified name.
        QTest::newRow("a host name ending in a dot") << "TV.Local."
                                                     << "/c"
                                                     << "http://tv.local.:9197/c";
        // The step back is resolved before sending: /upnp/../c becomes /c.
        QTest::newRow("a path with a dot step") << "192.168.1.20"
                                                << "/upnp/../c"
                                                << "http://192.168.1.20:9197/c";
    }
    void controlURLs() {
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QString, url);
        // FullyEncoded compares the form that goes on the wire; the default format could show some
        // escapes decoded.
        QCOMPARE(UPnPRenderingControl(host, 9197, path).controlURL().toString(QUrl::FullyEncoded), url);
    }

    void ipv6LoopbackHost() {
        QCOMPARE(UPnPRenderingControl("::1", 9197, "/c").controlURL().toString(), "http://[::1]:9197/c");
    }

    void refusedConnectionPassesThrough() {
        // Borrows a free port from the system and gives it back, so that nothing listens there.
        // The number has to be read before close(), after which serverPort() returns 0.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        const auto error = failureOf<URLFailure>(UPnPRenderingControl("127.0.0.1", port, "/c").readVolume());
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::cannotConnectToHost);
    }

    void slowTVTimesOutAfterTwoSeconds() {
        // The answer would come after 3000 ms. Ending in under 2900 ms shows that the client's own
        // limit stopped the wait, with 900 ms of slack over two seconds for a slow machine.
        tv->setDelay(std::chrono::milliseconds(3000));
        QElapsedTimer timer;
        timer.start();
        const auto error = failureOf<URLFailure>(control().readVolume());
        QVERIFY(error);
        QCOMPARE(error->kind(), URLError::timedOut);
        QVERIFY2(timer.elapsed() < 2900, qPrintable(QString::number(timer.elapsed())));
    }
};

// No window is needed, but the sockets and timers of both sides run on this application's event
// loop.
QTEST_GUILESS_MAIN(TestUPnPRenderingControl)
#include "tst_UPnPRenderingControl.moc"
