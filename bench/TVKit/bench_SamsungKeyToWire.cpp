// The time from `sendRemoteKey` on a paired Samsung remote with its channel open to the key message
// read by the fake TV, median and 99th percentile over 500 keys, beside a bare text frame on an
// open QWebSocket to the same channel (the floor). The fake listens on the TV's fixed ports, so run
// it in a namespace of its own: tests/support/private-netns.sh build/bench/bench_SamsungKeyToWire

#include "KeyTiming.h"
#include "Platform/Keychain.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/Samsung/SamsungRemote.h"
#include "support/Await.h"
#include "support/FakeSamsungTV.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"

#include <QCoreApplication>
#include <QWebSocket>
#include <cstdio>
#include <optional>

using namespace halvorane;
using test::FakeSamsungTV;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    test::LogCapture log; // the remote logs each key; keep it out of the journal
    test::MemoryKeychain keychain;
    Keychain::setShared(&keychain);
    const test::TestCertificate certificate = test::TestCertificate::make("bench Samsung");
    FakeSamsungTV tv(certificate);
    if (!tv.isListening()) {
        std::fprintf(stderr, "the fake TV cannot listen on port 8002 here: run it through private-netns.sh\n");
        return 1;
    }
    constexpr int rounds = 500;
    const QString udn = QStringLiteral("uuid:bench-samsung");
    const QString token = QStringLiteral("11223344");
    tv.knownTokens << token;
    saveSamsungPairing(udn, token, certificateFingerprint(certificate.certificate));

    SamsungRemote remote(QStringLiteral("127.0.0.1"), udn);
    // The first key opens the channel; the figures start after it.
    if (!test::resultOf(remote.sendRemoteKey(TVRemoteKey::Plain::ok))) {
        std::fprintf(stderr, "the first key did not reach the fake TV\n");
        return 1;
    }
    std::optional<QCoro::Task<bool>> pending;
    const bench::Figures key = bench::frameFigures(rounds, tv, &FakeSamsungTV::frameReceived, [&] {
        pending.emplace(remote.sendRemoteKey(TVRemoteKey::Plain::ok));
    });

    // The floor: the same message sent straight on an open channel.
    QWebSocket socket;
    const std::optional<QUrl> url = samsungSocketURL(QStringLiteral("127.0.0.1"), clientAppName(), token);
    if (!url || !bench::openToFake(socket, *url)) {
        std::fprintf(stderr, "bare WebSocket: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    const QString frame = QString::fromUtf8(samsungKeyMessage(QStringLiteral("KEY_ENTER")));
    const bench::Figures bare =
        bench::frameFigures(rounds, tv, &FakeSamsungTV::frameReceived, [&] { socket.sendTextMessage(frame); });

    std::printf("Samsung key to wire, %d keys on an open remote channel:\n", rounds);
    bench::printBesideFloor("sendRemoteKey -> key message read by the TV", key, "bare text frame on an open QWebSocket",
                            bare);
    return 0;
}
