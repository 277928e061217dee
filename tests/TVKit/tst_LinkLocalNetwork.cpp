// A computer wired straight to a TV, with no default route (tests/support/link-local-netns.sh):
// TV requests go out at once and wait only for a route that is missing. The fake TVs open their
// sockets on the TV's side of the link.

#include "TVKit/TVHTTPSession.h"
#include "support/FakeUPnPRenderer.h"
#include "support/PrivateNetwork.h"
#include "support/RecordingSystemLog.h"
#include "support/TaskResult.h"

#include <QtTest>
#include <cstdio>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeUPnPRenderer;

namespace {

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
    std::unique_ptr<Fake> fake;
    test::onTVSide([&] { fake = std::make_unique<Fake>(arguments...); });
    return fake;
}

} // namespace

class TestLinkLocalNetwork : public QObject {
    Q_OBJECT
    test::RecordingSystemLog log;

    QStringList networkLines() const { return log.messages("network"); }

private slots:
    void initTestCase() {
        SystemLog::setShared(&log);
        QVERIFY2(test::onLinkLocalNetwork(), "not on the network of link-local-netns.sh");
    }
    void init() { log.clear(); }

    void aTVOnTheLinkIsAnsweredAtOnce() {
        const auto tv = onTV<FakeUPnPRenderer>(QHostAddress(test::tvLinkAddress), quint16(0));
        QVERIFY(tv);
        QElapsedTimer timer;
        timer.start();
        const auto reply =
            test::resultOf(TVHTTPSession::shared().get(descriptionURL(test::tvLinkAddress, tv->port()), 2s));
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        QCOMPARE(tv->requests().size(), 1);
        QVERIFY(networkLines().isEmpty());
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }

    // The TV sits on a subnet this side has no route to until an address is added to the link.
    void aRequestWaitsForAMissingRoute() {
        bool added = false;
        QVERIFY(test::onTVSide([&] { added = test::runIp({"addr", "add", "169.254.78.2/24", "dev", "veth-tv"}); }));
        QVERIFY(added);
        const auto tv = onTV<FakeUPnPRenderer>(QHostAddress(QHostAddress::AnyIPv4), quint16(0));
        auto request = TVHTTPSession::shared().get(descriptionURL("169.254.78.2", tv->port()), 2s);
        QTRY_COMPARE(networkLines(), QStringList{"TV request waiting for the network: 169.254.78.2"});
        QVERIFY(tv->requests().isEmpty());

        QVERIFY(test::runIp({"addr", "add", "169.254.78.1/24", "dev", "veth-app"}));
        const auto reply = test::resultOf(std::move(request));
        QVERIFY(test::runIp({"addr", "del", "169.254.78.1/24", "dev", "veth-app"}));
        test::onTVSide([] { test::runIp({"addr", "del", "169.254.78.2/24", "dev", "veth-tv"}); });
        QVERIFY(reply);
        QCOMPARE(reply->status, 200);
        QCOMPARE(networkLines().size(), 1);
    }
};

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("HALVORANE_TV_NETNS")) {
        std::puts("SKIP: needs the wired network of tests/support/link-local-netns.sh");
        return 77;
    }
    QCoreApplication app(argc, argv);
    TestLinkLocalNetwork test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_LinkLocalNetwork.moc"
