// First contact with an Android TV: the time to a ready remote session (TLS handshake with the
// client certificate, the TV's configure, the reply and set-active) beside a bare TLS handshake to
// the same fake TV, and the time to create the client certificate (RSA 2048 key, DER, signature,
// both keychain items). The fake listens on the TV's fixed port, so run it in a namespace of its
// own: tests/support/private-netns.sh build/bench/bench_AndroidTVFirstContact

#include "KeyTiming.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/AndroidTV/ClientIdentity.h"
#include "support/Await.h"
#include "support/FakeAndroidTV.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslSocket>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace halvorane;

namespace {

constexpr int rounds = 100;
constexpr int certificates = 20;

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const bench::FakeTVGround ground("bench tv");

    std::vector<qint64> creations;
    for (int i = 0; i < certificates; ++i) {
        QElapsedTimer clock;
        clock.start();
        createClientIdentity();
        creations.push_back(clock.nsecsElapsed());
    }
    const ClientIdentity identity = obtainClientIdentity();

    test::FakeAndroidTV tv(ground.certificate);
    if (!bench::listensOnItsPorts(tv.isListening(), "port 6466"))
        return 1;
    tv.pairedClients.insert(certificateFingerprint(identity.certificate));

    std::vector<qint64> sessions;
    for (int i = 0; i < rounds; ++i) {
        const std::shared_ptr<AndroidTVRemote> remote =
            AndroidTVRemote::make("127.0.0.1", tv.fingerprint(), "Bench", false);
        QElapsedTimer clock;
        clock.start();
        test::await(remote->ensureReady());
        sessions.push_back(clock.nsecsElapsed());
        test::await(remote->disconnect());
    }

    std::vector<qint64> handshakes;
    const QSslConfiguration configuration = bench::bareTLSConfiguration(identity.certificate, identity.key);
    for (int i = 0; i < rounds; ++i) {
        QSslSocket socket;
        socket.setSslConfiguration(configuration);
        QElapsedTimer clock;
        clock.start();
        if (!bench::handshake(socket, 6466)) {
            std::fprintf(stderr, "bare TLS handshake: %s\n", qPrintable(socket.errorString()));
            return 1;
        }
        handshakes.push_back(clock.nsecsElapsed());
        socket.abort();
    }

    // In milliseconds.
    const auto milliseconds = [](std::vector<qint64> samples) {
        const bench::Figures figures = bench::figures(std::move(samples));
        return bench::Figures{figures.median / 1e3, figures.p99 / 1e3};
    };
    const bench::Figures session = milliseconds(sessions);
    const bench::Figures handshake = milliseconds(handshakes);
    const bench::Figures creation = milliseconds(creations);
    std::printf("Android TV first contact, %d rounds:\n", rounds);
    std::printf("  to a ready remote session (TLS + configure + set-active): median %7.2f ms, p99 %7.2f ms\n",
                session.median, session.p99);
    std::printf("  bare TLS handshake with the client certificate:           median %7.2f ms, p99 %7.2f ms\n",
                handshake.median, handshake.p99);
    std::printf("  ratio session / handshake: median %.2f\n", session.median / handshake.median);
    std::printf("  creating the client certificate (%d times):               median %7.2f ms, max %7.2f ms\n",
                certificates, creation.median, *std::max_element(creations.begin(), creations.end()) / 1e6);
    return 0;
}
