// The time from `sendRemoteKey` on a paired Samsung remote with its channel open to the key message
// read by the fake TV, median and 99th percentile over 500 keys, beside a bare text frame on an
// open QWebSocket to the same channel (the floor). The fake listens on the TV's fixed ports, so run
// it in a namespace of its own: tests/support/private-netns.sh build/bench/bench_SamsungKeyToWire

#include "KeyTiming.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/Samsung/SamsungRemote.h"
#include "support/FakeSamsungTV.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

using namespace halvorane;
using test::FakeSamsungTV;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const bench::FakeTVGround ground("bench Samsung");
    FakeSamsungTV tv(ground.certificate);
    if (!bench::listensOnItsPorts(tv.isListening(), "port 8002"))
        return 1;
    const QString udn = QStringLiteral("uuid:bench-samsung");
    const QString token = QStringLiteral("11223344");
    tv.knownTokens << token;
    saveSamsungPairing(udn, token, certificateFingerprint(ground.certificate.certificate));
    const std::optional<QUrl> floorURL = samsungSocketURL(QStringLiteral("127.0.0.1"), clientAppName(), token);
    if (!floorURL) {
        std::fprintf(stderr, "no URL for the bare WebSocket\n");
        return 1;
    }

    // The first key opens the channel; the figures start after it. The floor: the same message
    // sent straight on an open channel.
    SamsungRemote remote(QStringLiteral("127.0.0.1"), udn);
    return bench::webSocketKeyToWire("Samsung", "an open remote channel", "sendRemoteKey -> key message read by the TV",
                                     500, remote, tv, &FakeSamsungTV::frameReceived, *floorURL,
                                     QString::fromUtf8(samsungKeyMessage(QStringLiteral("KEY_ENTER"))));
}
