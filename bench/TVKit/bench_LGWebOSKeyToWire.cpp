// The time from `sendRemoteKey` on an LG webOS remote with its pointer-input socket open to the
// button frame read by the fake TV, median and 99th percentile over 500 keys, beside a bare text
// frame on an open QWebSocket to the same pointer socket (the floor). The fake listens on the TV's
// fixed ports, so run it in a namespace of its own:
// tests/support/private-netns.sh build/bench/bench_LGWebOSKeyToWire

#include "KeyTiming.h"
#include "Platform/Keychain.h"
#include "TVKit/LGWebOS/LGWebOSRemote.h"
#include "TVKit/TVIdentity.h"
#include "TVKit/TVSecrets.h"
#include "support/Await.h"
#include "support/FakeLGTV.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"

#include <QCoreApplication>
#include <QWebSocket>
#include <cstdio>
#include <optional>

using namespace halvorane;
using test::FakeLGTV;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    test::LogCapture log; // the remote logs each key; keep it out of the journal
    test::MemoryKeychain keychain;
    Keychain::setShared(&keychain);
    const test::TestCertificate certificate = test::TestCertificate::make("bench LG");
    FakeLGTV tv(certificate);
    if (tv.secureServerPort() != FakeLGTV::securePort) {
        std::fprintf(stderr, "the fake TV cannot listen on port 3001 here: run it through private-netns.sh\n");
        return 1;
    }
    constexpr int rounds = 500;
    tv.knownKeys << tv.issuedKey;
    tv.pointerSocketPath = QStringLiteral("wss://127.0.0.1:%1%2").arg(tv.pointerPort()).arg(FakeLGTV::pointerPath);
    TVIdentity identity;
    identity.udn = QStringLiteral("uuid:bench-lg");
    identity.host = QStringLiteral("127.0.0.1");
    identity.driver = TVDriverKind::lgWebOS;
    identity.pinnedCertificate = certificateFingerprint(certificate.certificate);
    saveTVSecret(tv.issuedKey, identity.udn);

    LGWebOSRemote remote(identity);
    // The first key registers the session and opens the pointer socket; the figures start after it.
    if (!test::resultOf(remote.sendRemoteKey(TVRemoteKey::Plain::ok))) {
        std::fprintf(stderr, "the first key did not reach the fake TV\n");
        return 1;
    }
    std::optional<QCoro::Task<bool>> pending;
    const bench::Figures key = bench::frameFigures(rounds, tv, &FakeLGTV::pointerFrameReceived, [&] {
        pending.emplace(remote.sendRemoteKey(TVRemoteKey::Plain::ok));
    });

    // The floor: the same frame sent straight on an open socket to the pointer server.
    QWebSocket socket;
    if (!bench::openToFake(socket, QUrl(*tv.pointerSocketPath))) {
        std::fprintf(stderr, "bare WebSocket: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    const QString frame = pointerButtonMessage(QStringLiteral("ENTER"));
    const bench::Figures bare =
        bench::frameFigures(rounds, tv, &FakeLGTV::pointerFrameReceived, [&] { socket.sendTextMessage(frame); });

    std::printf("LG webOS key to wire, %d keys on an open pointer socket:\n", rounds);
    bench::printBesideFloor("sendRemoteKey -> button frame read by the TV", key,
                            "bare text frame on an open QWebSocket", bare);
    return 0;
}
