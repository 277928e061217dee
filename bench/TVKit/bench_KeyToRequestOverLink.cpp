// Key to request over a real link: a TV wired to the computer (the veth pair of
// tests/support/link-local-netns.sh; loopback would hide the per-request costs that only other
// addresses pay). For the UPnP, Sony and Roku drivers, the time from a volume step of the store
// to the TV's first request (the base read) and to the key's own request (the volume write, or the
// Roku key press), median and 99th percentile over 300 steps, beside a bare keep-alive request
// with Qt's HTTP classes to the same fake in the same run (the floor). The goal for the key's
// request is 1.5 times the floor's round trip plus 1 ms for each request of the step up to it.
// Run it as: tests/support/link-local-netns.sh build/bench/bench_KeyToRequestOverLink

#include "KeyTiming.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/TVStore.h"
#include "support/Await.h"
#include "support/FakeRokuTV.h"
#include "support/FakeSonyTV.h"
#include "support/FakeUPnPRenderer.h"
#include "support/PrivateNetwork.h"
#include "support/StoreFixture.h"
#include "support/TVRecord.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <cstdio>

using namespace halvorane;
using test::FakeHTTPServer;
using test::FakeRokuTV;
using test::FakeSonyTV;
using test::FakeUPnPRenderer;

namespace {

constexpr int rounds = 300;
const QString tvHost = QString::fromLatin1(test::tvLinkAddress);

// A fake TV made on the TV's side of the link, so it listens there.
template <typename Fake, typename... Arguments>
std::unique_ptr<Fake> onTV(Arguments... arguments) {
    std::unique_ptr<Fake> fake;
    test::onTVSide([&] { fake = std::make_unique<Fake>(arguments...); });
    return fake;
}

struct StepFigures {
    bench::Figures firstRequest;
    bench::Figures keyRequest;
};

struct FloorFigures {
    bench::Figures arrival;
    bench::Figures roundTrip;
};

// Steps the volume of the chosen TV, each step run to its end, and times the requests that
// `arrived` of `tv` reports: the first of a step and the one `isKey` picks. The first step opens the
// connection and is not counted.
template <typename Fake, typename Request, typename IsKey>
StepFigures measureSteps(TVStore &store, Fake &tv, void (Fake::*arrived)(const Request &), IsKey isKey) {
    QElapsedTimer clock;
    qint64 firstAt = 0;
    qint64 keyAt = 0;
    const auto seen = QObject::connect(&tv, arrived, [&](const Request &request) {
        if (!firstAt)
            firstAt = clock.nsecsElapsed();
        if (!keyAt && isKey(request))
            keyAt = clock.nsecsElapsed();
    });
    std::vector<qint64> first, key;
    for (int i = 0; i <= rounds; ++i) {
        firstAt = keyAt = 0;
        clock.start();
        test::await(store.stepTVVolume(i % 2 ? -1 : +1));
        if (i > 0) {
            first.push_back(firstAt);
            key.push_back(keyAt);
        }
    }
    QObject::disconnect(seen);
    return {bench::figures(first), bench::figures(key)};
}

// The floor: a bare GET of `url` on one kept-open connection, without any proxy, timed to its
// arrival and to its answer.
template <typename Fake, typename Request>
FloorFigures measureFloor(Fake &tv, void (Fake::*arrived)(const Request &), const QUrl &url) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QElapsedTimer clock;
    qint64 arrivedAt = 0;
    const auto seen = QObject::connect(&tv, arrived, [&] { arrivedAt = clock.nsecsElapsed(); });
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    std::vector<qint64> toArrival, roundTrip;
    for (int i = 0; i <= rounds; ++i) {
        arrivedAt = 0;
        clock.start();
        test::await([](QNetworkAccessManager *m, QNetworkRequest r) -> QCoro::Task<> {
            QNetworkReply *reply = m->get(r);
            co_await reply;
            reply->deleteLater();
        }(&manager, request));
        if (i > 0) {
            toArrival.push_back(arrivedAt);
            roundTrip.push_back(clock.nsecsElapsed());
        }
    }
    QObject::disconnect(seen);
    return {bench::figures(toArrival), bench::figures(roundTrip)};
}

// Prints one driver's figures and whether its key request met the goal.
void report(const char *name, StepFigures steps, FloorFigures floor, int requestsBefore) {
    const double goal = (requestsBefore + 1) * (1.5 * floor.roundTrip.median + 1000.0);
    std::printf("%s\n"
                "  step -> first request: median %8.1f us  p99 %8.1f us\n"
                "  step -> key request:   median %8.1f us  p99 %8.1f us\n"
                "  floor to arrival:      median %8.1f us  p99 %8.1f us\n"
                "  floor round trip:      median %8.1f us  p99 %8.1f us\n"
                "  goal for the key request: %.1f us (%s)\n",
                name, steps.firstRequest.median, steps.firstRequest.p99, steps.keyRequest.median, steps.keyRequest.p99,
                floor.arrival.median, floor.arrival.p99, floor.roundTrip.median, floor.roundTrip.p99, goal,
                steps.keyRequest.median <= goal ? "met" : "MISSED");
}

QUrl floorURL(quint16 port) {
    QUrl url(QStringLiteral("http://") + tvHost + QStringLiteral("/floor"));
    url.setPort(port);
    return url;
}

// Chooses the TV, steps its volume, then times the floor on the same fake, and prints both.
template <typename Fake, typename Request, typename IsKey>
void benchDriver(const char *name, TVStore &store, const TVIdentity &tv, Fake &fake,
                 void (Fake::*arrived)(const Request &), IsKey isKey, quint16 port, int requestsBefore) {
    store.selectTV(tv);
    const StepFigures steps = measureSteps(store, fake, arrived, isKey);
    const FloorFigures floor = measureFloor(fake, arrived, floorURL(port));
    report(name, steps, floor, requestsBefore);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (!test::onLinkLocalNetwork()) {
        std::printf("skipped: run through tests/support/link-local-netns.sh\n");
        return 0;
    }
    test::StoreFixture fixture(test::StoreFixture::Secrets::fresh);
    TVStore &store = *fixture.store;

    const auto renderer = onTV<FakeUPnPRenderer>(QHostAddress(tvHost), quint16(0));
    const auto sony = onTV<FakeSonyTV>(tvHost);
    const auto roku = onTV<FakeRokuTV>(tvHost);
    if (!renderer || !sony->isListening() || !roku->isListening()) {
        std::fprintf(stderr, "the fake TVs could not listen on the TV's side of the link\n");
        return 1;
    }
    std::printf("key to request over a veth link, %d steps each (fakes answer at once)\n", rounds);

    benchDriver(
        "UPnP (SOAP GetVolume, SetVolume)", store, test::TVRecord(*renderer), *renderer,
        &FakeUPnPRenderer::requestReceived,
        [](const FakeUPnPRenderer::Request &request) { return request.action() == u"SetVolume"; }, renderer->port(), 1);
    saveTVSecret(sony->psk, QStringLiteral("sony:bench"));
    benchDriver(
        "Sony (JSON-RPC getVolumeInformation, setAudioVolume)", store,
        test::TVRecord(TVDriverKind::sony).host(tvHost).port(80).udn(QStringLiteral("sony:bench")), *sony->http(),
        &FakeHTTPServer::requestReceived,
        [](const FakeHTTPServer::Request &request) { return request.body.contains("setAudioVolume"); }, 80, 1);
    benchDriver(
        "Roku (ECP keypress)", store, test::TVRecord(TVDriverKind::roku).host(tvHost).udn(QStringLiteral("roku:bench")),
        roku->server(), &FakeHTTPServer::requestReceived,
        [](const FakeHTTPServer::Request &request) { return request.path.startsWith("/keypress/"); }, 8060, 0);
    fixture.closeStore();
    return 0;
}
