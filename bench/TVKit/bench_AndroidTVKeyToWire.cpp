// The time from `sendRemoteKey` on an open, handshaken Android TV remote session to the key frame
// read by the fake TV, median and 99th percentile over 1,000 keys, beside a bare framed write over
// an open QSslSocket to the same fake (the floor). The fake listens on the TV's fixed port, so run
// it in a namespace of its own: tests/support/private-netns.sh build/bench/bench_AndroidTVKeyToWire

#include "KeyTiming.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/AndroidTV/AndroidTVRemoteMessages.h"
#include "TVKit/AndroidTV/ClientIdentity.h"
#include "TVKit/AndroidTV/ProtoWire.h"
#include "support/Await.h"
#include "support/FakeAndroidTV.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <cstdio>

using namespace halvorane;

namespace {

constexpr int rounds = 1000;

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const bench::FakeTVGround ground("bench tv");
    const ClientIdentity identity = obtainClientIdentity();
    test::FakeAndroidTV tv(ground.certificate);
    if (!bench::listensOnItsPorts(tv.isListening(), "port 6466"))
        return 1;
    tv.pairedClients.insert(certificateFingerprint(identity.certificate));

    const std::shared_ptr<AndroidTVRemote> remote =
        AndroidTVRemote::make("127.0.0.1", tv.fingerprint(), "Bench", false);
    test::await(remote->ensureReady());
    const bench::Figures key = bench::frameFigures(rounds, tv, &test::FakeAndroidTV::keyReceived, [&] {
        QCoro::Task<bool> sent = remote->sendRemoteKey(TVRemoteKey::Plain::ok);
        Q_UNUSED(sent);
    });

    // The floor: the same key frame written straight onto an open TLS socket.
    QSslSocket socket;
    socket.setSslConfiguration(bench::bareTLSConfiguration(identity.certificate, identity.key));
    if (!bench::handshake(socket, 6466)) {
        std::fprintf(stderr, "bare TLS socket: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QByteArray frame = frameMessage(AndroidTVMessages::keyInject(23));
    const bench::Figures bare =
        bench::frameFigures(rounds, tv, &test::FakeAndroidTV::keyReceived, [&] { socket.write(frame); });

    std::printf("Android TV key to wire, %d keys on an open, handshaken link:\n", rounds);
    bench::printBesideFloor("sendRemoteKey -> key frame read by the TV", key, "bare framed write on an open QSslSocket",
                            bare);
    return 0;
}
