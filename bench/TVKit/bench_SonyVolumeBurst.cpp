// A held volume key against a slow Sony TV: 50 volume-up steps in 0.5 s through the store while
// the fake BRAVIA answers each request in 20 ms, over plain HTTP and over pinned HTTPS. Prints how
// many "setAudioVolume" writes went out and how long after the last step the TV held the final
// level. The fake listens on ports 80 and 443: run it through tests/support/private-netns.sh.

#include "CoreKit/DetachedTask.h"
#include "Platform/Keychain.h"
#include "Platform/UserDefaults.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/TVStore.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/FakeSonyTV.h"
#include "support/MemoryKeychain.h"
#include "support/TVRecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace halvorane;

namespace {

bool burst(const test::TestCertificate *certificate) {
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("settings.conf"));
    test::FakeSonyTV tv(QStringLiteral("127.0.0.1"), certificate, certificate != nullptr);
    if (!tv.isListening()) {
        std::fprintf(stderr, "the fake TV needs ports 80 and 443: run through private-netns.sh\n");
        return false;
    }
    (certificate ? tv.https() : tv.http())->setDelay(std::chrono::milliseconds(20));
    const QString udn = QStringLiteral("sony:E5E31A9F6C1C");
    saveTVSecret(tv.psk, udn);

    TVStore store(defaults, makeVolumeControl, makeVolumeKeyControl);
    std::optional<QString> pin;
    if (certificate)
        pin = certificateFingerprint(certificate->certificate);
    store.selectTV(
        test::TVRecord(TVDriverKind::sony).udn(udn).host(QStringLiteral("127.0.0.1")).pinnedCertificate(pin));

    constexpr int steps = 50;
    constexpr qint64 finalLevel = 20 + steps;
    QElapsedTimer clock;
    qint64 lastStepAt = -1;
    qint64 finalAt = -1;
    QEventLoop loop;
    QObject::connect(&tv, &test::FakeSonyTV::called, [&] {
        if (finalAt < 0 && lastStepAt >= 0 && tv.speakerVolume == finalLevel)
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
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();

    const QStringList methods = tv.methods();
    std::printf("volume burst over %s: %d steps in %.0f ms, TV answers in 20 ms\n",
                certificate ? "pinned HTTPS" : "HTTP", steps, lastStepAt / 1e6);
    std::printf("  setAudioVolume writes: %lld (getVolumeInformation reads: %lld)\n",
                static_cast<long long>(methods.count(QStringLiteral("setAudioVolume"))),
                static_cast<long long>(methods.count(QStringLiteral("getVolumeInformation"))));
    std::printf("  final level %lld held %.1f ms after the last step (%s)\n", static_cast<long long>(tv.speakerVolume),
                finalAt >= 0 ? (finalAt - lastStepAt) / 1e6 : -1.0,
                tv.speakerVolume == finalLevel ? "correct" : "WRONG");
    return tv.speakerVolume == finalLevel;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    test::MemoryKeychain keychain;
    Keychain::setShared(&keychain);
    const test::TestCertificate certificate = test::TestCertificate::make("BRAVIA");
    const bool plain = burst(nullptr);
    const bool secure = burst(&certificate);
    Keychain::setShared(nullptr);
    return plain && secure ? 0 : 1;
}
