// Key to wire for the Roku and Sony drivers: the time from `sendRemoteKey` to its request arriving
// at the fake TV (which answers at once), median and 99th percentile over 500 keys on an open
// connection, beside a bare request of the same shape with the same Qt classes (the floor).
// Roku: ECP keypress over HTTP. Sony: IRCC over plain HTTP and over HTTPS pinned to the TV's
// certificate. The fakes listen on the TVs' fixed ports: run it through
// tests/support/private-netns.sh.

#include "KeyTiming.h"
#include "TVKit/Roku/RokuRemote.h"
#include "TVKit/Sony/SonyBravia.h"
#include "TVKit/Sony/SonyBraviaRemote.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/Await.h"
#include "support/FakeRokuTV.h"
#include "support/FakeSonyTV.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>

using namespace halvorane;
using test::FakeHTTPServer;

namespace {

constexpr int rounds = 500;

// Times `send` from its start to the next request at the server; the first round opens the
// connection and is not counted.
bench::Figures measure(FakeHTTPServer &server, const std::function<QCoro::Task<>()> &send) {
    QElapsedTimer clock;
    qint64 arrivedAt = 0;
    const auto seen = QObject::connect(&server, &FakeHTTPServer::requestReceived, [&] {
        if (!arrivedAt)
            arrivedAt = clock.nsecsElapsed();
    });
    std::vector<qint64> samples;
    for (int i = 0; i <= rounds; ++i) {
        arrivedAt = 0;
        clock.start();
        test::await(send());
        if (i > 0)
            samples.push_back(arrivedAt);
    }
    QObject::disconnect(seen);
    return bench::figures(samples);
}

QCoro::Task<> bare(QNetworkAccessManager *manager, QNetworkRequest request, QByteArray body) {
    QNetworkReply *reply = manager->post(request, body);
    co_await reply;
    reply->deleteLater();
}

void print(const char *name, bench::Figures driver, bench::Figures floor) {
    std::printf("%s\n", name);
    bench::printBesideFloor("driver", driver, "floor", floor);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const bench::FakeTVGround ground("BRAVIA");
    const test::TestCertificate &certificate = ground.certificate;
    const QString host = QStringLiteral("127.0.0.1");

    test::FakeRokuTV roku(host);
    test::FakeSonyTV sony(host, &certificate);
    if (!bench::listensOnItsPorts(roku.isListening() && sony.isListening(), "ports 8060, 80 and 443"))
        return 1;
    saveTVSecret(sony.psk, QStringLiteral("sony:bench"));
    std::printf("key to wire, %d keys each (fakes answer at once)\n", rounds);

    RokuRemote rokuRemote(host, QStringLiteral("roku:bench"));
    QNetworkAccessManager manager;
    QNetworkRequest keypress(QUrl(QStringLiteral("http://127.0.0.1:8060/keypress/Up")));
    keypress.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    print("Roku keypress (HTTP)",
          measure(roku.server(),
                  [&] {
                      return [](RokuRemote *r) -> QCoro::Task<> {
                          co_await r->sendRemoteKey(TVRemoteKey::Plain::up);
                      }(&rokuRemote);
                  }),
          measure(roku.server(), [&] { return bare(&manager, keypress, {}); }));

    for (const bool secure : {false, true}) {
        const SonyBravia::Link link{host, secure ? std::optional(certificateFingerprint(certificate.certificate))
                                                 : std::nullopt};
        SonyBraviaRemote remote(host, QStringLiteral("sony:bench"), link, std::nullopt);
        const SonyBravia::Request ircc =
            SonyBravia::irccRequest(QStringLiteral("AAAAAQAAAAEAAAB0Aw=="), QStringLiteral("ircc"), link, sony.psk);
        QNetworkRequest floorRequest = ircc.request;
        floorRequest.setSslConfiguration(TVTrustDelegate::sslConfiguration());
        floorRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        QNetworkAccessManager floorManager;
        QObject::connect(&floorManager, &QNetworkAccessManager::sslErrors,
                         [](QNetworkReply *reply, const QList<QSslError> &errors) { reply->ignoreSslErrors(errors); });
        FakeHTTPServer &server = secure ? *sony.https() : *sony.http();
        print(secure ? "Sony IRCC (HTTPS, pinned)" : "Sony IRCC (HTTP)",
              measure(server,
                      [&] {
                          return [](SonyBraviaRemote *r) -> QCoro::Task<> {
                              co_await r->sendRemoteKey(TVRemoteKey::Plain::up);
                          }(&remote);
                      }),
              measure(server, [&] { return bare(&floorManager, floorRequest, ircc.body); }));
    }
    return 0;
}
