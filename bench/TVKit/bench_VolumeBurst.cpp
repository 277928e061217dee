// A held volume key against a slow TV: 50 volume-up steps in 0.5 s while the fake renderer answers
// each request in 20 ms. Prints how many SOAP writes went out and how long after the last step
// the TV held the final level.

#include "KeyTiming.h"
#include "support/FakeUPnPRenderer.h"
#include "support/StoreFixture.h"
#include "support/TVRecord.h"

#include <QCoreApplication>
#include <cstdio>

using namespace halvorane;
using test::FakeUPnPRenderer;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    test::StoreFixture fixture(test::StoreFixture::Secrets::kept);
    FakeUPnPRenderer tv;
    tv.setVolume(bench::VolumeBurst::startLevel);
    tv.setDelay(std::chrono::milliseconds(20));
    TVStore &store = *fixture.store;
    store.selectTV(test::TVRecord(tv));

    bench::VolumeBurst burst;
    burst.run(
        store, tv, &FakeUPnPRenderer::requestReceived, [&] { return tv.volume(); }, std::chrono::seconds(10));

    burst.printSteps("volume burst");
    std::printf("  SOAP writes: %d (reads: %d)\n", tv.count(QStringLiteral("SetVolume")),
                tv.count(QStringLiteral("GetVolume")));
    const bool held = burst.printFinalLevel(tv.volume());
    fixture.closeStore(); // before the TV it talks to
    return held ? 0 : 1;
}
