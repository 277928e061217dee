// A desktop proxy is set for the internet; a TV is on the local network. With a proxy configured
// that cannot carry anything (a closed port), every kind of TV connection still reaches its fake TV
// over the wired link of tests/support/link-local-netns.sh. Loopback would not show it: Qt never
// asks the proxy about loopback addresses.

#include "Platform/Keychain.h"
#include "TVKit/AndroidTV/ClientIdentity.h"
#include "TVKit/AndroidTV/TLSMessageConnection.h"
#include "TVKit/PinnedHTTPS.h"
#include "TVKit/PortProbe.h"
#include "TVKit/TVHTTPSession.h"
#include "TVKit/TVWebSocket.h"
#include "support/Await.h"
#include "support/FakeAndroidTV.h"
#include "support/FakeHTTPServer.h"
#include "support/FakeUPnPRenderer.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateNetwork.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QWebSocketServer>
#include <QtTest>
#include <cstdio>

using namespace halvorane;
using namespace std::chrono_literals;
using test::FakeHTTPServer;

namespace {

// Both the address a fake TV listens on and the host it is asked for come from this string, so the
// two can't drift apart.
const QString tvHost = QString::fromLatin1(test::tvLinkAddress);

// A TV object made on the TV's side of the link, so it listens there.
template <typename Made, typename Make>
std::unique_ptr<Made> onTV(Make make) {
    // The object leaves the callback through this variable. Whatever must happen on the TV's side,
    // such as listen(), has to be inside make, because the caller gets the object only after
    // onTVSide has returned.
    std::unique_ptr<Made> made;
    test::onTVSide([&] { made = make(); });
    return made;
}

// The two ways a proxy is given to Qt here: set directly in the program, or read from environment
// variables once the system configuration is switched on.
enum class Proxy { application, systemFromEnvironment };
enum class Channel { httpSession, pinnedHTTPS, webSocket, tlsMessages, portProbe };

// A port on this side where nothing listens.
quint16 closedPort() {
    // With no port given, listen() lets the system choose a free one. The number is read before
    // the server is destroyed at the end of the function, and that destruction is what closes the
    // port.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

Q_DECLARE_METATYPE(Proxy)
Q_DECLARE_METATYPE(Channel)

class TestTVTrafficProxy : public QObject {
    Q_OBJECT
    test::MemoryKeychain keychain;
    // Filled once in initTestCase. pinnedHTTPSPeer passes its address on, so it has to outlive the
    // peers; as a member of the test object it does.
    test::TestCertificate tvCertificate;

    // A fake TV listening on the link, and the one connection of the kind that must reach it.
    struct Peer {
        // Held as a QObject so that servers of unrelated types fit one struct. The shared pointer
        // still destroys the object as the type it was made with.
        std::shared_ptr<QObject> tv;
        // Makes the connection when called, not when the peer is made, so the proxy can be
        // configured in between. It holds its own reference to the TV, and true means that the TV
        // was reached.
        std::function<bool()> reach;
    };

    Peer peer(Channel channel) {
        switch (channel) {
        case Channel::httpSession: return httpSessionPeer();
        case Channel::pinnedHTTPS: return pinnedHTTPSPeer();
        case Channel::webSocket: return webSocketPeer();
        case Channel::tlsMessages: return tlsMessagesPeer();
        case Channel::portProbe: return portProbePeer();
        }
        // A value outside the enum gives a peer without a TV, which the test rejects before it
        // calls reach.
        return {};
    }

    // Port 0 lets the system choose, so the URL takes the port from the running fake.
    Peer httpSessionPeer() {
        std::shared_ptr<test::FakeUPnPRenderer> tv = onTV<test::FakeUPnPRenderer>(
            [] { return std::make_unique<test::FakeUPnPRenderer>(QHostAddress(tvHost), quint16(0)); });
        return {tv, [tv] {
                    QUrl url(QStringLiteral("http://") + tvHost +
                             QString::fromLatin1(test::FakeUPnPRenderer::descriptionPath));
                    url.setPort(tv->port());
                    const auto reply = test::resultOf(TVHTTPSession::shared().get(url, 2s));
                    // The status alone would only show that something answered. The fake's own
                    // count shows that the request arrived at this TV, and that it arrived exactly
                    // once.
                    return reply && reply->status == 200 && tv->requests().size() == 1;
                }};
    }

    Peer pinnedHTTPSPeer() {
        std::shared_ptr<FakeHTTPServer> tv = onTV<FakeHTTPServer>(
            [this] { return std::make_unique<FakeHTTPServer>(QHostAddress(tvHost), 0, &tvCertificate); });
        // The content of the reply doesn't matter here; the handler gives a plain 200, so that a
        // failure points to the connection.
        tv->setHandler([](const FakeHTTPServer::Request &) { return FakeHTTPServer::Reply{200, "{}"}; });
        return {tv, [tv] {
                    QUrl url(QStringLiteral("https://") + tvHost + QStringLiteral("/sony/system"));
                    url.setPort(tv->port());
                    const auto reply = test::resultOf(
                        PinnedHTTPS::request(QNetworkRequest(url), "GET", {}, std::nullopt, 2s, HTTPBodyLimit{}));
                    return reply && reply->status == 200 && tv->requests().size() == 1;
                }};
    }

    Peer webSocketPeer() {
        std::shared_ptr<QWebSocketServer> tv = onTV<QWebSocketServer>([] {
            // The URL below uses ws, so the server runs without TLS and needs no certificate.
            // QWebSocketServer answers the upgrade itself, which is why no handler is set.
            auto server = std::make_unique<QWebSocketServer>(QStringLiteral("TV"), QWebSocketServer::NonSecureMode);
            server->listen(QHostAddress(tvHost));
            return server;
        });
        return {tv, [tv] {
                    QObject scope;
                    const auto trust = std::make_shared<TVTrustDelegate>(std::nullopt);
                    QWebSocket *socket = makeTVWebSocket(*trust, &scope);
                    QUrl url(QStringLiteral("ws://") + tvHost + QStringLiteral("/"));
                    url.setPort(tv->serverPort());
                    return test::completes(openTVWebSocket(socket, url, 2s, trust));
                }};
    }

    Peer tlsMessagesPeer() {
        std::shared_ptr<test::FakeAndroidTV> tv = onTV<test::FakeAndroidTV>(
            [this] { return std::make_unique<test::FakeAndroidTV>(tvCertificate, QHostAddress(tvHost), 0, 0); });
        // No pairing takes place in this test, so the fake has to take a client it hasn't met;
        // otherwise a refusal could look like a connection lost to the proxy.
        tv->acceptsUnknownClients = true;
        return {tv, [tv] {
                    const auto link =
                        TLSMessageConnection::make(tvHost, tv->remotePort(), obtainClientIdentity(), std::nullopt);
                    return test::completes(link->open(2s));
                }};
    }

    Peer portProbePeer() {
        std::shared_ptr<QTcpServer> tv = onTV<QTcpServer>([] {
            auto server = std::make_unique<QTcpServer>();
            server->listen(QHostAddress(tvHost));
            return server;
        });
        // No code takes the connection from the server: a listening TCP socket is enough for a
        // connection to it to be established.
        return {tv, [tv] { return test::await(PortProbe::isOpen(tvHost, tv->serverPort(), 2s)); }};
    }

private slots:
    void initTestCase() {
        // main only looks at whether the variable is set; this checks the network itself. A
        // failure here keeps Qt Test from running the rows.
        QVERIFY2(test::onLinkLocalNetwork(), "not on the network of link-local-netns.sh");
        // From here on, code that asks for the shared keychain gets the one in memory. The pointer
        // is to a member, so cleanupTestCase takes it back before the test object goes away.
        Keychain::setShared(&keychain);
        tvCertificate = test::TestCertificate::make("tv");
        QVERIFY(!tvCertificate.certificate.isNull());
    }

    void cleanupTestCase() { Keychain::setShared(nullptr); }

    // Runs after each row, also after a failed one. Proxy settings and environment variables
    // belong to the whole process, so a leftover proxy would keep the next row's fake TV from
    // listening. no_proxy isn't set here, but it goes too, since it can exempt addresses from the
    // proxy.
    void cleanup() {
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
        for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy"})
            qunsetenv(name);
    }

    void aProxyNeverCarriesTVTraffic_data() {
        QTest::addColumn<Proxy>("proxy");
        QTest::addColumn<Channel>("channel");
        const QList<std::pair<const char *, Proxy>> proxies{{"application proxy", Proxy::application},
                                                            {"system proxy", Proxy::systemFromEnvironment}};
        const QList<std::pair<const char *, Channel>> channels{{"HTTP session", Channel::httpSession},
                                                               {"pinned HTTPS", Channel::pinnedHTTPS},
                                                               {"WebSocket", Channel::webSocket},
                                                               {"TLS messages", Channel::tlsMessages},
                                                               {"port probe", Channel::portProbe}};
        // Each proxy is combined with each channel, which gives 2 × 5 = 10 rows with names such as
        // "system proxy, port probe".
        for (const auto &[proxyName, proxy] : proxies)
            for (const auto &[channelName, channel] : channels)
                QTest::addRow("%s, %s", proxyName, channelName) << proxy << channel;
    }
    void aProxyNeverCarriesTVTraffic() {
        QFETCH(Proxy, proxy);
        QFETCH(Channel, channel);
        // The TV listens first: a Qt server does not listen through an HTTP proxy.
        const Peer tv = peer(channel);
        QVERIFY(tv.tv);
        const quint16 closed = closedPort();
        if (proxy == Proxy::application) {
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", closed));
        } else {
            for (const char *name : {"http_proxy", "https_proxy", "all_proxy"})
                qputenv(name, "http://127.0.0.1:" + QByteArray::number(closed));
            QNetworkProxyFactory::setUseSystemConfiguration(true);
            // The premise: the system's configuration hands TV addresses to the proxy.
            const QList<QNetworkProxy> asked =
                QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl("http://" + tvHost + "/")));
            // Without this premise a row could pass merely because Qt had no proxy to offer. The
            // list must also be known to hold something before first() is called.
            QVERIFY(!asked.isEmpty());
            QCOMPARE(asked.first().type(), QNetworkProxy::HttpProxy);
        }
        // A connection sent to the proxy would be refused at the closed port, so success means
        // that it went straight to the TV.
        QVERIFY(tv.reach());
    }
};

int main(int argc, char **argv) {
    // Also true when the variable is unset. Exit status 77 is the usual way to tell a test runner
    // "skipped", and having this choice is why the file has its own main instead of a Qt Test
    // macro.
    if (qEnvironmentVariableIsEmpty("HALVORANE_TV_NETNS")) {
        std::puts("SKIP: needs the wired network of tests/support/link-local-netns.sh");
        return 77;
    }
    QCoreApplication app(argc, argv);
    TestTVTrafficProxy test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_TVTrafficProxy.moc"
