// A computer wired straight to a TV, with no default route (tests/support/link-local-netns.sh):
// TV requests go out at once and wait only for a route that is missing, and an SSDP search reaches
// the TV. The fake TVs open their sockets on the TV's side of the link.

#include "TVKit/SSDPSearch.h"
#include "TVKit/TVHTTPSession.h"
#include "support/Await.h"
#include "support/FakeSSDPResponder.h"
#include "support/FakeUPnPRenderer.h"
#include "support/LogCapture.h"
#include "support/PrivateNetwork.h"

#include <QtTest>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeSSDPResponder;
using test::FakeUPnPRenderer;

namespace {

// The search target and the udn appear both in the fake's replies and in the expected results, so
// they are defined once here.
const QString renderer = QString::fromLatin1(SSDPSearch::mediaRendererTarget);
const QString udn = "uuid:0f0e0d0c-0000-1000-8000-00000000cafe";

QUrl descriptionURL(const QString &host, quint16 port) {
    QUrl url;
    url.setScheme("http");
    url.setHost(host);
    url.setPort(port);
    url.setPath(FakeUPnPRenderer::descriptionPath);
    return url;
}

// A fake TV made on the TV's side of the link, so it listens there.
template <typename Fake, typename... Arguments>
std::unique_ptr<Fake> onTV(Arguments... arguments) {
    // A socket stays in the network namespace it was created in, so only the construction has to
    // happen on the TV's side; the test can use the object from its own side afterwards. The
    // result stays null if the function is not run there.
    std::unique_ptr<Fake> fake;
    test::onTVSide([&] { fake = std::make_unique<Fake>(arguments...); });
    return fake;
}

// An SSDP responder listening on the TV's end of the link and answering as a renderer there.
std::unique_ptr<FakeSSDPResponder> rendererOnTheLink() {
    std::unique_ptr<FakeSSDPResponder> responder;
    test::onTVSide([&] {
        // The interface is looked up inside the function because "veth-tv" is the TV's end of the
        // link and has to be found from that side.
        responder = std::make_unique<FakeSSDPResponder>(QNetworkInterface::interfaceFromName("veth-tv"));
        const QString tv = QString::fromLatin1(test::tvLinkAddress);
        // The reply names the udn and the target joined by "::"; the search has to cut this back
        // to the udn. Nothing needs to listen on port 9197, since a search reads only the replies.
        responder->answer(tv, FakeSSDPResponder::reply(renderer, udn + "::" + renderer, "http://" + tv + ":9197/dmr"));
    });
    return responder;
}

} // namespace

class TestLinkLocalNetwork : public QObject {
    Q_OBJECT
    test::LogCapture log;

    QStringList networkLines() const { return log.messages("network"); }

private slots:
    // main() has already skipped the run when the environment variable is unset, so a wrong
    // network at this point is a failure and not a skip.
    void initTestCase() { QVERIFY2(test::onLinkLocalNetwork(), "not on the network of link-local-netns.sh"); }
    void init() { log.clear(); }

    void aTVOnTheLinkIsAnsweredAtOnce() {
        // Port 0 lets the system choose a free port, which tv->port() reports for the URL.
        const auto tv = onTV<FakeUPnPRenderer>(QHostAddress(test::tvLinkAddress), quint16(0));
        QVERIFY(tv);
        QElapsedTimer timer;
        timer.start();
        const auto reply =
            test::resultOf(TVHTTPSession::shared().get(descriptionURL(test::tvLinkAddress, tv->port()), 2s));
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        QCOMPARE(tv->requests().size(), 1);
        // An empty log means the request never entered the wait for a route, which would have left
        // a line.
        QVERIFY(networkLines().isEmpty());
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }

    // The TV sits on a subnet this side has no route to until an address is added to the link.
    void aRequestWaitsForAMissingRoute() {
        bool added = false;
        // Two results are checked: that the function ran on the TV's side, and below that the ip
        // command in it succeeded.
        QVERIFY(test::onTVSide([&] { added = test::runIp({"addr", "add", "169.254.78.2/24", "dev", "veth-tv"}); }));
        QVERIFY(added);
        const auto tv = onTV<FakeUPnPRenderer>(QHostAddress(QHostAddress::AnyIPv4), quint16(0));
        auto request = TVHTTPSession::shared().get(descriptionURL("169.254.78.2", tv->port()), 2s);
        // The log line shows that the request is being held; the fake having seen nothing confirms
        // that it did not go out early.
        QTRY_COMPARE(networkLines(), QStringList{"TV request waiting for the network: 169.254.78.2"});
        QVERIFY(tv->requests().isEmpty());

        QVERIFY(test::runIp({"addr", "add", "169.254.78.1/24", "dev", "veth-app"}));
        const auto reply = test::resultOf(std::move(request));
        // Both addresses are removed before the reply is checked, because a failed QVERIFY leaves
        // the function at once and would leave the extra subnet to the tests after it.
        QVERIFY(test::runIp({"addr", "del", "169.254.78.1/24", "dev", "veth-app"}));
        test::onTVSide([] { test::runIp({"addr", "del", "169.254.78.2/24", "dev", "veth-tv"}); });
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        QCOMPARE(networkLines().size(), 1);
    }

    void theSearchGoesOutOnTheLink() {
        const SSDPSearch::MulticastInterface link{"veth-app", QNetworkInterface::interfaceIndexFromName("veth-app")};
        // The whole list is compared, so the loopback interface must not be in it.
        QCOMPARE(SSDPSearch::multicastInterfaces(), QList{link});
    }

    void aTVOnTheLinkAnswersTheSearch() {
        const auto responder = rendererOnTheLink();
        QVERIFY(responder && responder->isListening());
        const auto replies = test::await(SSDPSearch::searchMediaRenderers());
        // Address, description URL and udn: the last is the reply's "udn::target" without the part
        // from "::" on.
        QCOMPARE(replies, (QList<SSDPSearch::Reply>{
                              {test::tvLinkAddress, QUrl(QStringLiteral("http://169.254.77.2:9197/dmr")), udn}}));
        QCOMPARE(responder->searches(), QList<QByteArray>{SSDPSearch::searchRequest(renderer, 1)});
        QCOMPARE(networkLines(), QStringList{"SSDP search: 1 replies 169.254.77.2"});
    }

    void anInterfaceThatFailsIsSkipped() {
        const auto responder = rendererOnTheLink();
        QVERIFY(responder && responder->isListening());
        // sendSearch() works on a socket owned by its caller. It is closed before the first check
        // on the result, so a failing check does not leak it.
        const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        QVERIFY(fd >= 0);
        const SSDPSearch::MulticastInterface gone{"gone0", 99999};
        // The interface that does not exist comes first, so the search reaches the TV only if the
        // loop goes on after a failure. The result is still true, since one send succeeded.
        const bool sent = SSDPSearch::sendSearch(fd, SSDPSearch::searchRequest(renderer, 1),
                                                 QList{gone} + SSDPSearch::multicastInterfaces());
        close(fd);
        QVERIFY(sent);
        QTRY_COMPARE(responder->searchesSeen(), 1);
        QCOMPARE(networkLines(), QStringList{"SSDP send failed on gone0: errno=" + QString::number(EADDRNOTAVAIL)});
    }
};

int main(int argc, char **argv) {
    // Checked before the application is created; a variable that is set but empty counts as unset.
    // 77 is by convention the exit status of a skipped test, so a machine without this network
    // reports no failure.
    if (qEnvironmentVariableIsEmpty("HALVORANE_TV_NETNS")) {
        std::puts("SKIP: needs the wired network of tests/support/link-local-netns.sh");
        return 77;
    }
    QCoreApplication app(argc, argv);
    TestLinkLocalNetwork test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_LinkLocalNetwork.moc"
