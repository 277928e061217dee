// A held volume key against a slow TV: 50 volume-up steps in 0.5 s while the fake renderer answers
// each request in 20 ms. Prints how many SOAP writes went out and how long after the last step
// the TV held the final level.

#include "CoreKit/DetachedTask.h"
#include "Platform/UserDefaults.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVStore.h"
#include "support/FakeUPnPRenderer.h"
#include "support/TVRecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace halvorane;
using test::FakeUPnPRenderer;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("settings.conf"));
    FakeUPnPRenderer tv;
    tv.setVolume(20);
    tv.setDelay(std::chrono::milliseconds(20));

    TVStore store(defaults, makeVolumeControl, makeVolumeKeyControl);
    store.selectTV(test::TVRecord(tv));

    constexpr int steps = 50;
    constexpr qint64 finalLevel = 20 + steps;
    QElapsedTimer clock;
    qint64 lastStepAt = -1;
    qint64 finalAt = -1;
    QEventLoop loop;
    QObject::connect(&tv, &FakeUPnPRenderer::requestReceived, [&] {
        if (finalAt < 0 && lastStepAt >= 0 && tv.volume() == finalLevel)
            finalAt = clock.nsecsElapsed();
    });
    QObject::connect(&store, &TVStore::isWritingVolumeChanged, [&] {
        if (!store.isWritingVolume() && lastStepAt >= 0)
            loop.quit();
    });

    int sent = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        startDetached(&store, &TVStore::stepTVVolume, +1);
        if (++sent == steps) {
            ticker.stop();
            lastStepAt = clock.nsecsElapsed();
        }
    });
    clock.start();
    ticker.start();
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();

    const int writes = tv.count(QStringLiteral("SetVolume"));
    std::printf("volume burst: %d steps in %.0f ms, TV answers in 20 ms\n", steps, lastStepAt / 1e6);
    std::printf("  SOAP writes: %d (reads: %d)\n", writes, tv.count(QStringLiteral("GetVolume")));
    std::printf("  final level %lld held %.1f ms after the last step (%s)\n", static_cast<long long>(tv.volume()),
                finalAt >= 0 ? (finalAt - lastStepAt) / 1e6 : -1.0, tv.volume() == finalLevel ? "correct" : "WRONG");
    return tv.volume() == finalLevel ? 0 : 1;
}
