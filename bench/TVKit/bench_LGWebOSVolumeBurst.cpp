// A held volume key against a slow LG webOS TV: 50 volume-up steps in 0.5 s through the store while
// the fake TV answers each request in 20 ms. Prints how many setVolume requests went out and how
// long after the last step the TV held the final level. The fake listens on the TV's fixed ports,
// so run it in a namespace of its own: tests/support/private-netns.sh build/bench/bench_LGWebOSVolumeBurst

#include "CoreKit/DetachedTask.h"
#include "Platform/Keychain.h"
#include "Platform/UserDefaults.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/TVStore.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/Await.h"
#include "support/FakeLGTV.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"
#include "support/TVRecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace halvorane;
using test::FakeLGTV;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    test::LogCapture log;
    test::MemoryKeychain keychain;
    Keychain::setShared(&keychain);
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("settings.conf"));
    const test::TestCertificate certificate = test::TestCertificate::make("bench LG");
    FakeLGTV tv(certificate);
    if (tv.secureServerPort() != FakeLGTV::securePort) {
        std::fprintf(stderr, "the fake TV cannot listen on port 3001 here: run it through private-netns.sh\n");
        return 1;
    }
    tv.knownKeys << tv.issuedKey;
    tv.volume = 20;
    const TVIdentity identity = test::TVRecord(TVDriverKind::lgWebOS)
                                    .udn(QStringLiteral("uuid:bench-lg"))
                                    .host(QStringLiteral("127.0.0.1"))
                                    .port(FakeLGTV::securePort)
                                    .pinnedCertificate(certificateFingerprint(certificate.certificate));
    saveTVSecret(tv.issuedKey, identity.udn);

    TVStore store(defaults, makeVolumeControl, makeVolumeKeyControl);
    store.selectTV(identity);
    // Registered and answering before the burst, so the figures hold the steps alone.
    test::await(store.refreshStatus());
    tv.answerDelay = std::chrono::milliseconds(20);

    constexpr int steps = 50;
    constexpr qint64 finalLevel = 20 + steps;
    QElapsedTimer clock;
    qint64 lastStepAt = -1;
    qint64 finalAt = -1;
    QEventLoop loop;
    // Queued: the fake takes the level in after it has reported the request.
    QObject::connect(
        &tv, &FakeLGTV::requestReceived, &tv,
        [&] {
            if (finalAt < 0 && lastStepAt >= 0 && tv.volume == finalLevel)
                finalAt = clock.nsecsElapsed();
        },
        Qt::QueuedConnection);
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
    const int requestsBefore = tv.uris().size();
    clock.start();
    ticker.start();
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();

    const QStringList uris = tv.uris().mid(requestsBefore);
    std::printf("LG webOS volume burst: %d steps in %.0f ms, TV answers in 20 ms\n", steps, lastStepAt / 1e6);
    std::printf("  setVolume requests: %lld (getVolume: %lld)\n",
                static_cast<long long>(uris.count(QStringLiteral("ssap://audio/setVolume"))),
                static_cast<long long>(uris.count(QStringLiteral("ssap://audio/getVolume"))));
    std::printf("  final level %lld held %.1f ms after the last step (%s)\n", static_cast<long long>(tv.volume),
                finalAt >= 0 ? (finalAt - lastStepAt) / 1e6 : -1.0, tv.volume == finalLevel ? "correct" : "WRONG");
    return tv.volume == finalLevel ? 0 : 1;
}
