// A held volume key against a slow LG webOS TV: 50 volume-up steps in 0.5 s through the store while
// the fake TV answers each request in 20 ms. Prints how many setVolume requests went out and how
// long after the last step the TV held the final level. The fake listens on the TV's fixed ports,
// so run it in a namespace of its own: tests/support/private-netns.sh build/bench/bench_LGWebOSVolumeBurst

#include "KeyTiming.h"
#include "TVKit/TVSecrets.h"
#include "support/Await.h"
#include "support/FakeLGTV.h"
#include "support/StoreFixture.h"
#include "support/TVRecord.h"

#include <QCoreApplication>
#include <cstdio>

using namespace halvorane;
using test::FakeLGTV;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    test::StoreFixture fixture(
        test::StoreFixture::Secrets::fresh); // its log keeps the store's lines out of the journal
    const test::TestCertificate certificate = test::TestCertificate::make("bench LG");
    FakeLGTV tv(certificate);
    if (!bench::listensOnItsPorts(tv.secureServerPort() == FakeLGTV::securePort, "port 3001"))
        return 1;
    tv.knownKeys << tv.issuedKey;
    tv.volume = bench::VolumeBurst::startLevel;
    const TVIdentity identity = test::TVRecord(TVDriverKind::lgWebOS)
                                    .udn(QStringLiteral("uuid:bench-lg"))
                                    .host(QStringLiteral("127.0.0.1"))
                                    .port(FakeLGTV::securePort)
                                    .pinnedCertificate(certificateFingerprint(certificate.certificate));
    saveTVSecret(tv.issuedKey, identity.udn);

    TVStore &store = *fixture.store;
    store.selectTV(identity);
    // Registered and answering before the burst, so the figures hold the steps alone.
    test::await(store.refreshStatus());
    tv.answerDelay = std::chrono::milliseconds(20);

    const int requestsBefore = tv.uris().size();
    bench::VolumeBurst burst;
    // Queued: the fake takes the level in after it has reported the request.
    burst.run(
        store, tv, &FakeLGTV::requestReceived, [&] { return tv.volume; }, std::chrono::seconds(10),
        Qt::QueuedConnection);

    const QStringList uris = tv.uris().mid(requestsBefore);
    burst.printSteps("LG webOS volume burst");
    std::printf("  setVolume requests: %lld (getVolume: %lld)\n",
                static_cast<long long>(uris.count(QStringLiteral("ssap://audio/setVolume"))),
                static_cast<long long>(uris.count(QStringLiteral("ssap://audio/getVolume"))));
    const bool held = burst.printFinalLevel(tv.volume);
    fixture.closeStore(); // before the TV it talks to
    return held ? 0 : 1;
}
