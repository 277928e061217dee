// A held volume key against a slow Sony TV: 50 volume-up steps in 0.5 s through the store while
// the fake BRAVIA answers each request in 20 ms, over plain HTTP and over pinned HTTPS. Prints how
// many "setAudioVolume" writes went out and how long after the last step the TV held the final
// level. The fake listens on ports 80 and 443: run it through tests/support/private-netns.sh.

#include "KeyTiming.h"
#include "TVKit/TVSecrets.h"
#include "support/FakeSonyTV.h"
#include "support/StoreFixture.h"
#include "support/TVRecord.h"

#include <QCoreApplication>
#include <cstdio>

using namespace halvorane;

namespace {

bool burst(const test::TestCertificate *certificate) {
    test::StoreFixture fixture(test::StoreFixture::Secrets::fresh);
    test::FakeSonyTV tv(QStringLiteral("127.0.0.1"), certificate, certificate != nullptr);
    if (!bench::listensOnItsPorts(tv.isListening(), "ports 80 and 443"))
        return false;
    (certificate ? tv.https() : tv.http())->setDelay(std::chrono::milliseconds(20));
    const QString udn = QStringLiteral("sony:E5E31A9F6C1C");
    saveTVSecret(tv.psk, udn);

    TVStore &store = *fixture.store;
    std::optional<QString> pin;
    if (certificate)
        pin = certificateFingerprint(certificate->certificate);
    store.selectTV(
        test::TVRecord(TVDriverKind::sony).udn(udn).host(QStringLiteral("127.0.0.1")).pinnedCertificate(pin));

    bench::VolumeBurst burst;
    burst.run(
        store, tv, &test::FakeSonyTV::called, [&] { return tv.speakerVolume; }, std::chrono::seconds(20));

    const QStringList methods = tv.methods();
    burst.printSteps(certificate ? "volume burst over pinned HTTPS" : "volume burst over HTTP");
    std::printf("  setAudioVolume writes: %lld (getVolumeInformation reads: %lld)\n",
                static_cast<long long>(methods.count(QStringLiteral("setAudioVolume"))),
                static_cast<long long>(methods.count(QStringLiteral("getVolumeInformation"))));
    const bool held = burst.printFinalLevel(tv.speakerVolume);
    fixture.closeStore(); // before the TV it talks to
    return held;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const test::TestCertificate certificate = test::TestCertificate::make("BRAVIA");
    const bool plain = burst(nullptr);
    const bool secure = burst(&certificate);
    return plain && secure ? 0 : 1;
}
