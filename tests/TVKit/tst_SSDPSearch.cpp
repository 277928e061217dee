/*
 * Checks SSDP discovery in two layers. The request text, the reply parser and the location check
 * are tested as plain functions; whole searches then run against a responder that answers from
 * several 127.x addresses, so that the sender's address tells devices apart. A search passes
 * through advertisements(), which collects distinct replies for a set time, and
 * searchMediaRenderers() narrows these to usable devices and logs a summary. The last tests take
 * away routes or file descriptors and must put them back before checking results, because a failed
 * check leaves the function at once.
 */
#include "TVKit/SSDPSearch.h"
#include "support/Await.h"
#include "support/FakeSSDPResponder.h"
#include "support/LogCapture.h"
#include "support/PrivateNetwork.h"

#include <QElapsedTimer>
#include <QtTest>
#include <sys/resource.h>

using namespace halvorane;
using namespace std::chrono_literals;
using SSDPSearch::Advertisement;
using Headers = QMap<QString, QString>;

// Data columns travel as QVariant, which needs a metatype for the value. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(std::optional<Advertisement>)
Q_DECLARE_METATYPE(std::optional<QUrl>)

namespace {
const QString renderer = QString::fromLatin1(SSDPSearch::mediaRendererTarget);

QByteArray rendererReply(const QString &host,
                         const QString &usn = "uuid:tv-1::urn:schemas-upnp-org:device:MediaRenderer:1",
                         const QString &location = {}) {
    return test::FakeSSDPResponder::reply(renderer, usn,
                                          location.isEmpty() ? "http://" + host + ":49152/desc.xml" : location);
}
} // namespace

class TestSSDPSearch : public QObject {
    Q_OBJECT
    test::LogCapture log;

    QStringList networkLines() const { return log.messages("network"); }

private slots:
    void init() { log.clear(); }

    // The request is compared byte for byte, including the CRLF line ends and the empty line that
    // closes the headers. The second argument ends up in MX.
    void requestBytes() {
        QCOMPARE(SSDPSearch::searchRequest("roku:ecp", 1),
                 QByteArray("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
                            "MX: 1\r\nST: roku:ecp\r\n\r\n"));
    }

    // The sender's address is handed to the parser and copied into the result; it is not read from
    // the text. An empty optional means the text is no successful search reply.
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Advertisement>>("expected");
        const QString sender = "10.0.0.5";
        QTest::newRow("ok") << "HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.5/d.xml\r\nST: roku:ecp\r\n\r\n"
                            << std::optional(
                                   Advertisement{sender, {{"LOCATION", "http://10.0.0.5/d.xml"}, {"ST", "roku:ecp"}}});
        QTest::newRow("names in any case, blanks trimmed")
            << "HTTP/1.1 200 OK\r\nlocation:\t http://x:80/a \t\r\nLocation2 : v\r\n"
            << std::optional(Advertisement{sender, {{"LOCATION", "http://x:80/a"}, {"LOCATION2", "v"}}});
        QTest::newRow("bare CR and LF, form feed and U+2028 break lines")
            << QString("HTTP/1.1 200 OK\rA: 1\nB: 2\fC: 3") + QChar(0x2028) + "D: 4"
            << std::optional(Advertisement{sender, {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}});
        QTest::newRow("later header replaces, lines without colon ignored")
            << "HTTP/1.1 200 OK\r\nX: first\r\njunk line\r\nX: second\r\n"
            << std::optional(Advertisement{sender, {{"X", "second"}}});
        // A header without a name is still a header, stored under the empty string. Only a line
        // with no colon is skipped.
        QTest::newRow("empty name and empty value kept")
            << "HTTP/1.1 200 OK\r\n: v\r\nEXT:\r\n"
            << std::optional(Advertisement{sender, {{"", "v"}, {"EXT", ""}}});
        // A status line alone is a valid reply with an empty header map, unlike text that has no
        // line at all.
        QTest::newRow("status only") << "HTTP/1.1 200 OK" << std::optional(Advertisement{sender, {}});
        QTest::newRow("404") << "HTTP/1.1 404 Not Found\r\nST: x\r\n" << std::optional<Advertisement>();
        QTest::newRow("notify") << "NOTIFY * HTTP/1.1\r\nNT: x\r\nLOCATION: http://10.0.0.5/\r\n"
                                << std::optional<Advertisement>();
        QTest::newRow("no lines") << "\r\n\r\n\n" << std::optional<Advertisement>();
        QTest::newRow("empty") << "" << std::optional<Advertisement>();
        // The length 12 is given because the bytes contain NULs, at which a plain C string would
        // end. The 200 is what makes the first line acceptable; its colon adds no header, since
        // headers start on the line after.
        QTest::newRow("binary") << QString::fromUtf8(QByteArray("\x00\xff\xfe\x80\x01 200\x00:\x00", 12))
                                << std::optional(Advertisement{sender, {}});
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(std::optional<Advertisement>, expected);
        QCOMPARE(SSDPSearch::parseAdvertisement(text, "10.0.0.5"), expected);
    }

    // A location counts if it is plain http and its host is the very address the reply came from.
    // The other rows break one of these conditions each, or have no usable URL.
    void location_data() {
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<std::optional<QUrl>>("expected");
        QTest::newRow("http on the sender") << Headers{{"LOCATION", "http://10.0.0.5:9197/dmr?x=1"}}
                                            << std::optional(QUrl("http://10.0.0.5:9197/dmr?x=1"));
        QTest::newRow("https") << Headers{{"LOCATION", "https://10.0.0.5/d.xml"}} << std::optional<QUrl>();
        // QUrl lower-cases the scheme when it parses, so this refusal depends on looking at the
        // text as it was sent.
        QTest::newRow("upper-case scheme") << Headers{{"LOCATION", "HTTP://10.0.0.5/d.xml"}} << std::optional<QUrl>();
        QTest::newRow("another host") << Headers{{"LOCATION", "http://10.0.0.6/d.xml"}} << std::optional<QUrl>();
        // A host name is refused without looking up whether it leads to the sender.
        QTest::newRow("a name") << Headers{{"LOCATION", "http://tv.local/d.xml"}} << std::optional<QUrl>();
        QTest::newRow("not a URL") << Headers{{"LOCATION", "http://10.0.0.5:99999999/"}} << std::optional<QUrl>();
        QTest::newRow("none") << Headers{{"ST", "x"}} << std::optional<QUrl>();
    }
    void location() {
        QFETCH(Headers, headers);
        QFETCH(std::optional<QUrl>, expected);
        QCOMPARE(SSDPSearch::httpLocation("10.0.0.5", headers), expected);
    }

    // Eight answers go in and two devices come out: three are the same TV, and four fail a
    // condition on their USN or location.
    void rendererRepliesOverMulticast() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeSSDPResponder responder;
        QVERIFY(responder.isListening());
        const QByteArray first = rendererReply("127.0.0.2");
        responder.answer("127.0.0.2", first);
        responder.answer("127.0.0.2", first); // the same answer twice
        QByteArray dated = first;
        // The last two bytes are the closing empty line, so inserting before them keeps DATE among
        // the headers.
        dated.insert(dated.size() - 2, "DATE: Fri, 25 Dec 2026 10:00:00 GMT\r\n");
        responder.answer("127.0.0.2", dated); // differs only in DATE
        // A USN without "::" is used whole as the device's id.
        responder.answer("127.0.0.3", rendererReply("127.0.0.3", "uuid:whole-usn"));
        // The part before "::" doesn't start with "uuid:", so this reply gives no device.
        responder.answer("127.0.0.4", rendererReply("127.0.0.4", "urn:not-a-uuid::x"));
        responder.answer("127.0.0.5", rendererReply("127.0.0.5", "uuid:s", "https://127.0.0.5/d.xml"));
        // The location points to another address than the sender's, which the location check turns
        // down.
        responder.answer("127.0.0.6", rendererReply("127.0.0.6", "uuid:o", "http://127.0.0.9/d.xml"));
        // No USN, hence nothing to identify the device by.
        responder.answer("127.0.0.7", test::FakeSSDPResponder::reply(renderer, {}, "http://127.0.0.7/d.xml"));

        QElapsedTimer timer;
        timer.start();
        const auto replies = test::await(SSDPSearch::searchMediaRenderers());
        // The search listens for its full two seconds or so even though the answers came early.
        // The lower bound leaves 100 ms for timer rounding.
        QVERIFY(timer.elapsed() >= 1900 && timer.elapsed() < 3000);
        // The id is the USN up to "::", so "uuid:tv-1::urn:..." is shortened to "uuid:tv-1".
        QCOMPARE(replies,
                 (QList<SSDPSearch::Reply>{{"127.0.0.2", QUrl("http://127.0.0.2:49152/desc.xml"), "uuid:tv-1"},
                                           {"127.0.0.3", QUrl("http://127.0.0.3:49152/desc.xml"), "uuid:whole-usn"}}));
        QCOMPARE(networkLines(), QStringList{"SSDP search: 2 replies 127.0.0.2, 127.0.0.3"});
        // One search request goes out, with an MX of 1.
        QCOMPARE(responder.searches(), QList<QByteArray>{SSDPSearch::searchRequest(renderer, 1)});
    }

    // At this layer replies merge when they are identical. The one that differs in DATE stays as a
    // second entry, and it is left to searchMediaRenderers() to see that both come from one TV.
    void duplicatesAreDroppedAndDatesKept() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeSSDPResponder responder;
        const QByteArray first = rendererReply("127.0.0.2");
        QByteArray dated = first;
        dated.insert(dated.size() - 2, "DATE: later\r\n");
        responder.answer("127.0.0.2", first);
        responder.answer("127.0.0.2", first);
        responder.answer("127.0.0.2", dated);
        const auto found = test::await(SSDPSearch::advertisements(renderer, 1, 500ms));
        // Also guards the index below: a shorter list ends the test here.
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[1].headers.value("DATE"), "later");
    }

    // A device that floods every search keeps its first 64 distinct replies; the TV that answers
    // after it is still heard, and so are the copies of the TV's answer it leaves out.
    void aFloodingDeviceLeavesRoomForTheTV() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeSSDPResponder responder;
        responder.flood("127.0.0.9", 3000);
        responder.answer("127.0.0.2", rendererReply("127.0.0.2"));
        responder.answer("127.0.0.2", rendererReply("127.0.0.2"));
        const auto found = test::await(SSDPSearch::advertisements(renderer, 1, 500ms));
        // 64 from the flooding device plus one from the TV. The TV's second answer is a copy and
        // adds nothing.
        QCOMPARE(found.size(), 65);
        QCOMPARE(
            std::count_if(found.cbegin(), found.cend(), [](const Advertisement &a) { return a.host == "127.0.0.9"; }),
            64);
        QCOMPARE(found.last().host, "127.0.0.2");
        // The replies kept are the first ones to arrive: number 0 is still at the front, not
        // pushed out by later ones.
        QCOMPARE(found.first().headers.value("USN"), "uuid:junk-0::" + renderer);
    }

    // Every device of a crowded network is heard, up to 1,024 replies a search.
    void everyReplyOfACrowdedNetworkIsKept() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeSSDPResponder responder;
        for (int i = 0; i < 1100; ++i) {
            const QString host = QString("127.0.%1.%2").arg(1 + i / 250).arg(1 + i % 250);
            responder.answer(host, rendererReply(host));
        }
        const auto found = test::await(SSDPSearch::advertisements(renderer, 1, 1s));
        QCOMPARE(found.size(), 1024);
        QCOMPARE(found.first().host, "127.0.1.1");
        QCOMPARE(found.last().host, "127.0.5.24");
    }

    void hostileDatagramsAreSurvived() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeSSDPResponder responder;
        // 34 bytes stand before the value of X, so of the 8,000 letters 4096 - 34 = 4062 remain
        // after the cut. The shortened reply is still accepted.
        QByteArray huge = "HTTP/1.1 200 OK\r\nST: roku:ecp\r\nX: " + QByteArray(8000, 'a');
        responder.answer("127.0.0.2", huge);
        // A full-size datagram of mixed byte values with no status line, which has to be dropped
        // without upsetting the replies that follow.
        QByteArray binary(1500, '\0');
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char(i * 37);
        responder.answer("127.0.0.3", binary);
        responder.answer("127.0.0.4", "NOTIFY * HTTP/1.1\r\nNT: roku:ecp\r\n\r\n");
        responder.answer("127.0.0.5", "HTTP/1.1 200 OK\nST: roku:ecp\n");
        const auto found = test::await(SSDPSearch::advertisements("roku:ecp", 1, 500ms));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].host, "127.0.0.2");
        // Cut to the 4096-byte buffer: the header value ends there.
        QCOMPARE(found[0].headers.value("X").size(), 4096 - int(strlen("HTTP/1.1 200 OK\r\nST: roku:ecp\r\nX: ")));
        QCOMPARE(found[1].host, "127.0.0.5");
        QCOMPARE(found[1].headers.value("ST"), "roku:ecp");
    }

    // With no responder, the search still waits its full time. The log line ends in a space
    // because the list of addresses after it is empty.
    void nothingOnTheNetwork() {
        REQUIRE_PRIVATE_NETWORK();
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(test::await(SSDPSearch::searchMediaRenderers()), QList<SSDPSearch::Reply>());
        QVERIFY(timer.elapsed() >= 1900 && timer.elapsed() < 3000);
        QCOMPARE(networkLines(), QStringList{"SSDP search: 0 replies "});
    }

    // An answer is ready, but a wait of zero leaves no time to hear it: the result is an empty
    // list and no log line. The time limit shows that MX, here 2, doesn't lengthen the wait.
    void zeroWaitReturnsAtOnce() {
        REQUIRE_PRIVATE_NETWORK();
        test::FakeSSDPResponder responder;
        responder.answer("127.0.0.2", rendererReply("127.0.0.2"));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(test::await(SSDPSearch::advertisements("ssdp:all", 2, 0ms)), QList<Advertisement>());
        QVERIFY(timer.elapsed() < 150);
        QVERIFY(networkLines().isEmpty());
    }

    void sendFailureIsLogged() {
        REQUIRE_PRIVATE_NETWORK();
        // Both routes must go: without the multicast route, the default one would still carry the
        // request and the send would succeed.
        QVERIFY(test::runIp({"route", "del", "239.0.0.0/8"}));
        QVERIFY(test::runIp({"route", "del", "default"}));
        const auto found = test::await(SSDPSearch::advertisements("ssdp:all", 2, 3s));
        // The routes are put back before the result is checked. A failing check returns from the
        // function, and later tests would otherwise have no way to send.
        QVERIFY(test::runIp({"route", "add", "default", "dev", "lo"}));
        QVERIFY(test::runIp({"route", "add", "239.0.0.0/8", "dev", "lo", "src", "127.0.0.1"}));
        QVERIFY(found.isEmpty());
        QCOMPARE(networkLines(), QStringList{"SSDP send failed: errno=" + QString::number(ENETUNREACH)});
    }

    void socketFailureIsLogged() {
        rlimit saved{};
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit none = saved;
        // A soft limit of zero leaves open descriptors usable but lets no new one be made, so
        // creating the socket fails with EMFILE.
        none.rlim_cur = 0;
        QVERIFY(setrlimit(RLIMIT_NOFILE, &none) == 0);
        // Called directly, without await, so that the lowered limit covers just this call.
        const auto found = SSDPSearch::ssdpAdvertisements("ssdp:all", 2, 3s);
        // Restored before the checks for the same reason as the routes above: the limit applies to
        // the whole process.
        setrlimit(RLIMIT_NOFILE, &saved);
        QVERIFY(found.isEmpty());
        QCOMPARE(networkLines(), QStringList{"SSDP socket failed: errno=" + QString::number(EMFILE)});
    }
};

QTEST_GUILESS_MAIN(TestSSDPSearch)
#include "tst_SSDPSearch.moc"
