// The time from `sendRemoteKey` on an LG webOS remote with its pointer-input socket open to the
// button frame read by the fake TV, median and 99th percentile over 500 keys, beside a bare text
// frame on an open QWebSocket to the same pointer socket (the floor). The fake listens on the TV's
// fixed ports, so run it in a namespace of its own:
// tests/support/private-netns.sh build/bench/bench_LGWebOSKeyToWire

#include "KeyTiming.h"
#include "TVKit/LGWebOS/LGWebOSRemote.h"
#include "TVKit/TVIdentity.h"
#include "TVKit/TVSecrets.h"
#include "support/FakeLGTV.h"

#include <QCoreApplication>
#include <cstdio>
#include <optional>

using namespace halvorane;
using test::FakeLGTV;

namespace {

// The fake TV as one the program has paired with: it knows the client key the program holds and
// names its pointer socket; the record of it.
TVIdentity paired(FakeLGTV &tv, const test::TestCertificate &certificate) {
    tv.knownKeys << tv.issuedKey;
    tv.pointerSocketPath = QStringLiteral("wss://127.0.0.1:%1%2").arg(tv.pointerPort()).arg(FakeLGTV::pointerPath);
    TVIdentity identity;
    identity.udn = QStringLiteral("uuid:bench-lg");
    identity.host = QStringLiteral("127.0.0.1");
    identity.driver = TVDriverKind::lgWebOS;
    identity.pinnedCertificate = certificateFingerprint(certificate.certificate);
    saveTVSecret(tv.issuedKey, identity.udn);
    return identity;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const bench::FakeTVGround ground("bench LG");
    FakeLGTV tv(ground.certificate);
    if (!bench::listensOnItsPorts(tv.secureServerPort() == FakeLGTV::securePort, "port 3001"))
        return 1;
    const TVIdentity identity = paired(tv, ground.certificate);

    // The first key registers the session and opens the pointer socket; the figures start after
    // it. The floor: the same frame sent straight on an open socket to the pointer server.
    LGWebOSRemote remote(identity);
    return bench::webSocketKeyToWire(
        "LG webOS", "an open pointer socket", "sendRemoteKey -> button frame read by the TV", 500, remote, tv,
        &FakeLGTV::pointerFrameReceived, QUrl(*tv.pointerSocketPath), pointerButtonMessage(QStringLiteral("ENTER")));
}
