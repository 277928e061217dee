// The time from `stepTVVolume` to its SOAP write arriving at the fake renderer (which answers at
// once), median over 1,000 steps, beside a bare HTTP POST over an open loopback connection with the
// same Qt classes: the floor.

#include "CoreKit/DetachedTask.h"
#include "Platform/UserDefaults.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVStore.h"
#include "support/FakeUPnPRenderer.h"
#include "support/TVRecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace halvorane;
using test::FakeUPnPRenderer;

namespace {

constexpr int rounds = 1000;

double median(std::vector<qint64> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2] / 1e3; // microseconds
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("settings.conf"));
    FakeUPnPRenderer tv;
    tv.setVolume(50);

    TVStore store(defaults, makeVolumeControl, makeVolumeKeyControl);
    store.selectTV(test::TVRecord(tv));

    QElapsedTimer clock;
    qint64 arrivedAt = 0;
    qint64 firstArrivalAt = 0;
    QObject::connect(&tv, &FakeUPnPRenderer::requestReceived, [&](const FakeUPnPRenderer::Request &request) {
        if (!firstArrivalAt)
            firstArrivalAt = clock.nsecsElapsed();
        if (request.action() == u"SetVolume" || request.path == "/floor")
            arrivedAt = clock.nsecsElapsed();
    });

    // Key to wire: each step runs to its end (read, write, read-back) before the next one.
    std::vector<qint64> toWrite, toFirstRequest;
    for (int i = 0; i < rounds; ++i) {
        arrivedAt = firstArrivalAt = 0;
        QEventLoop loop;
        const auto done = QObject::connect(&store, &TVStore::isWritingVolumeChanged, &loop, [&] {
            if (!store.isWritingVolume())
                loop.quit();
        });
        clock.start();
        startDetached(&store, &TVStore::stepTVVolume, i % 2 ? -1 : +1);
        if (store.isWritingVolume())
            loop.exec();
        QObject::disconnect(done);
        toWrite.push_back(arrivedAt);
        toFirstRequest.push_back(firstArrivalAt);
    }

    // The floor: a bare POST on one kept-open connection.
    QNetworkAccessManager manager;
    QUrl url(QStringLiteral("http://127.0.0.1/floor"));
    url.setPort(tv.port());
    std::vector<qint64> floor;
    for (int i = 0; i < rounds + 1; ++i) {
        arrivedAt = 0;
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        clock.start();
        QNetworkReply *reply = manager.post(request, FakeUPnPRenderer::soapResponse(QStringLiteral("SetVolume")));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        if (i > 0) // the first one opens the connection
            floor.push_back(arrivedAt);
    }

    const double step = median(toWrite);
    const double first = median(toFirstRequest);
    const double bare = median(floor);
    std::printf("key to wire, median of %d steps (fake answers at once):\n", rounds);
    std::printf("  stepTVVolume -> first SOAP request (base read): %8.1f us\n", first);
    std::printf("  stepTVVolume -> SOAP write arrives:             %8.1f us\n", step);
    std::printf("  bare HTTP POST over an open connection:        %8.1f us\n", bare);
    std::printf("  ratio write / floor: %.2f   first request / floor: %.2f\n", step / bare, first / bare);
    return 0;
}
