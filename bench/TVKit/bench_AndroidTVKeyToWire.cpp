// The time from `sendRemoteKey` on an open, handshaken Android TV remote session to the key frame
// read by the fake TV, median and 99th percentile over 1,000 keys, beside a bare framed write over
// an open QSslSocket to the same fake (the floor). The fake listens on the TV's fixed port, so run
// it in a namespace of its own: tests/support/private-netns.sh build/bench/bench_AndroidTVKeyToWire

#include "Platform/Keychain.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/AndroidTV/AndroidTVRemoteMessages.h"
#include "TVKit/AndroidTV/ClientIdentity.h"
#include "TVKit/AndroidTV/ProtoWire.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/Await.h"
#include "support/FakeAndroidTV.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslSocket>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace halvorane;

namespace {

constexpr int rounds = 1000;

struct Figures {
    double median;
    double p99;
};

Figures figures(std::vector<qint64> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2] / 1e3, samples[samples.size() * 99 / 100] / 1e3}; // microseconds
}

// Runs `send` and the event loop until the fake has read one more key.
qint64 timeToKey(test::FakeAndroidTV &tv, const std::function<void()> &send) {
    QEventLoop loop;
    const auto arrived = QObject::connect(&tv, &test::FakeAndroidTV::keyReceived, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    send();
    loop.exec();
    QObject::disconnect(arrived);
    return clock.nsecsElapsed();
}

// Connects and runs the event loop (the fake TV shares it) until the handshake is done.
bool handshake(QSslSocket &socket) {
    QEventLoop loop;
    QObject::connect(&socket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket.connectToHostEncrypted("127.0.0.1", 6466);
    loop.exec();
    return socket.isEncrypted();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    test::LogCapture log; // the session logs each key; keep it out of the journal
    test::MemoryKeychain keychain;
    Keychain::setShared(&keychain);
    const ClientIdentity identity = obtainClientIdentity();
    test::FakeAndroidTV tv(test::TestCertificate::make("bench tv"));
    if (!tv.isListening()) {
        std::fprintf(stderr, "the fake TV cannot listen on port 6466 here: run it through private-netns.sh\n");
        return 1;
    }
    tv.pairedClients.insert(certificateFingerprint(identity.certificate));

    const std::shared_ptr<AndroidTVRemote> remote =
        AndroidTVRemote::make("127.0.0.1", tv.fingerprint(), "Bench", false);
    test::await(remote->ensureReady());
    std::vector<qint64> keys;
    for (int i = 0; i < rounds; ++i)
        keys.push_back(timeToKey(tv, [&] {
            QCoro::Task<bool> sent = remote->sendRemoteKey(TVRemoteKey::Plain::ok);
            Q_UNUSED(sent);
        }));

    // The floor: the same key frame written straight onto an open TLS socket.
    QSslSocket socket;
    QSslConfiguration configuration = TVTrustDelegate::sslConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setSslConfiguration(configuration);
    if (!handshake(socket)) {
        std::fprintf(stderr, "bare TLS socket: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const QByteArray frame = frameMessage(AndroidTVMessages::keyInject(23));
    std::vector<qint64> floor;
    for (int i = 0; i < rounds; ++i)
        floor.push_back(timeToKey(tv, [&] { socket.write(frame); }));

    const Figures key = figures(keys);
    const Figures bare = figures(floor);
    std::printf("Android TV key to wire, %d keys on an open, handshaken link:\n", rounds);
    std::printf("  sendRemoteKey -> key frame read by the TV: median %8.1f us, p99 %8.1f us\n", key.median, key.p99);
    std::printf("  bare framed write on an open QSslSocket:   median %8.1f us, p99 %8.1f us\n", bare.median, bare.p99);
    std::printf("  ratio key / floor: median %.2f, p99 %.2f\n", key.median / bare.median, key.p99 / bare.p99);
    return 0;
}
