#pragma once
// Key timing shared by the TV benchmarks. Key to wire: one sample is the time from a send to the
// signal with which the fake TV reports the frame; the figures are the median and 99th percentile,
// printed beside a floor's. Volume burst: a held volume key's steps through the store against a
// slow fake TV, and when the TV held the final level.

#include "CoreKit/DetachedTask.h"
#include "Platform/Keychain.h"
#include "TVKit/TVRemoteKey.h"
#include "TVKit/TVStore.h"
#include "TVKit/TVTrustDelegate.h"
#include "support/Await.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"
#include "support/TestCertificate.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace halvorane::bench {

// What a bench against a fake TV stands on: the program's log kept out of the journal (the remotes
// log each key), its secrets in memory, and the certificate the fake TV shows.
struct FakeTVGround {
    test::LogCapture log;
    test::MemoryKeychain keychain;
    const test::TestCertificate certificate;

    explicit FakeTVGround(const char *certificateName) : certificate(test::TestCertificate::make(certificateName)) {
        Keychain::setShared(&keychain);
    }
    ~FakeTVGround() { Keychain::setShared(nullptr); }
    FakeTVGround(const FakeTVGround &) = delete;
    FakeTVGround &operator=(const FakeTVGround &) = delete;
};

// Whether the fake TV listens on its fixed ports; when it does not, says so on stderr.
inline bool listensOnItsPorts(bool listening, const char *ports) {
    if (!listening)
        std::fprintf(stderr, "the fake TV cannot listen on %s here: run it through private-netns.sh\n", ports);
    return listening;
}

struct Figures {
    double median; // microseconds
    double p99;
};

inline Figures figures(std::vector<qint64> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2] / 1e3, samples[samples.size() * 99 / 100] / 1e3};
}

// The key's figures and the floor's, each on a line of its label, and their ratio.
inline void printBesideFloor(const char *keyLabel, Figures key, const char *floorLabel, Figures floor) {
    const int width = static_cast<int>(std::max(std::strlen(keyLabel), std::strlen(floorLabel)));
    const auto line = [width](const char *label, Figures figures) {
        std::printf("  %s:%*s median %8.1f us, p99 %8.1f us\n", label, width - static_cast<int>(std::strlen(label)), "",
                    figures.median, figures.p99);
    };
    line(keyLabel, key);
    line(floorLabel, floor);
    std::printf("  ratio key / floor: median %.2f, p99 %.2f\n", key.median / floor.median, key.p99 / floor.p99);
}

// Runs `send` and the event loop (the fake TV shares it) until `arrived` of `tv` fires once.
template <typename Fake, typename Signal>
qint64 timeToFrame(Fake &tv, Signal arrived, const std::function<void()> &send) {
    QEventLoop loop;
    const auto connection = QObject::connect(&tv, arrived, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    send();
    loop.exec();
    QObject::disconnect(connection);
    return clock.nsecsElapsed();
}

// The figures of `rounds` such samples.
template <typename Fake, typename Signal>
Figures frameFigures(int rounds, Fake &tv, Signal arrived, const std::function<void()> &send) {
    std::vector<qint64> samples;
    for (int i = 0; i < rounds; ++i)
        samples.push_back(timeToFrame(tv, arrived, send));
    return figures(std::move(samples));
}

// The remote's figures: `sendRemoteKey` of OK to the frame, after a first key that opens its
// connection; none, with the problem on stderr, when that key does not reach the TV.
template <typename Remote, typename Fake, typename Signal>
std::optional<Figures> remoteKeyFigures(int rounds, Remote &remote, Fake &tv, Signal arrived) {
    if (!test::resultOf(remote.sendRemoteKey(TVRemoteKey::Plain::ok))) {
        std::fprintf(stderr, "the first key did not reach the fake TV\n");
        return std::nullopt;
    }
    std::optional<QCoro::Task<bool>> pending;
    return frameFigures(rounds, tv, arrived, [&] { pending.emplace(remote.sendRemoteKey(TVRemoteKey::Plain::ok)); });
}

// Opens the WebSocket to the fake TV, taking whatever certificate it shows (the floor's bare
// socket), and runs the event loop until it is open or has failed.
inline bool openToFake(QWebSocket &socket, const QUrl &url) {
    QSslConfiguration configuration = TVTrustDelegate::sslConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setSslConfiguration(configuration);
    QEventLoop loop;
    QObject::connect(&socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    socket.open(url);
    loop.exec();
    return socket.state() == QAbstractSocket::ConnectedState;
}

// The TLS configuration of a bare socket to the fake TV: it presents the client's certificate and
// key and takes whatever certificate the TV shows.
inline QSslConfiguration bareTLSConfiguration(const QSslCertificate &certificate, const QSslKey &key) {
    QSslConfiguration configuration = TVTrustDelegate::sslConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

// Connects the socket to the fake TV's port on loopback and runs the event loop until the TLS
// handshake is done or has failed.
inline bool handshake(QSslSocket &socket, quint16 port) {
    QEventLoop loop;
    QObject::connect(&socket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    loop.exec();
    return socket.isEncrypted();
}

// The floor's figures: the frame sent straight on a bare WebSocket to the URL; none, with the
// problem on stderr, when the socket does not open.
template <typename Fake, typename Signal>
std::optional<Figures> webSocketFloorFigures(int rounds, Fake &tv, Signal arrived, const QUrl &url,
                                             const QString &frame) {
    QWebSocket socket;
    if (!openToFake(socket, url)) {
        std::fprintf(stderr, "bare WebSocket: %s\n", qPrintable(socket.errorString()));
        return std::nullopt;
    }
    return frameFigures(rounds, tv, arrived, [&] { socket.sendTextMessage(frame); });
}

// Key to wire over a WebSocket: `rounds` of the remote's keys beside the same frame sent straight
// on a bare WebSocket to `floorURL`, printed as "<family> key to wire, <rounds> keys on <link>:".
// The bench's exit status.
template <typename Remote, typename Fake, typename Signal>
int webSocketKeyToWire(const char *family, const char *link, const char *keyLabel, int rounds, Remote &remote, Fake &tv,
                       Signal arrived, const QUrl &floorURL, const QString &frame) {
    const auto key = remoteKeyFigures(rounds, remote, tv, arrived);
    if (!key)
        return 1;
    const auto bare = webSocketFloorFigures(rounds, tv, arrived, floorURL, frame);
    if (!bare)
        return 1;
    std::printf("%s key to wire, %d keys on %s:\n", family, rounds, link);
    printBesideFloor(keyLabel, *key, "bare text frame on an open QWebSocket", *bare);
    return 0;
}

// A held volume key: `steps` volume-up steps through the store, one each 10 ms, from level 20.
struct VolumeBurst {
    static constexpr int steps = 50;
    static constexpr qint64 startLevel = 20;
    static constexpr qint64 finalLevel = startLevel + steps;
    qint64 lastStepAt = -1; // nanoseconds from the first step
    qint64 finalAt = -1;    // when the TV first reported the final level after the last step; -1: never

    // Runs the steps and the event loop until the store has written the last of them or `limit`
    // has passed. `level` is read whenever `reported` of `tv` fires (queued, for a fake that takes
    // the level in after it has reported the request).
    template <typename Fake, typename Signal>
    void run(TVStore &store, Fake &tv, Signal reported, const std::function<qint64()> &level,
             std::chrono::milliseconds limit, Qt::ConnectionType connection = Qt::AutoConnection) {
        QElapsedTimer clock;
        QEventLoop loop;
        QObject::connect(
            &tv, reported, &loop,
            [&] {
                if (finalAt < 0 && lastStepAt >= 0 && level() == finalLevel)
                    finalAt = clock.nsecsElapsed();
            },
            connection);
        QObject::connect(&store, &TVStore::isWritingVolumeChanged, &loop, [&] {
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
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // "<name>: 50 steps in … ms, TV answers in 20 ms".
    void printSteps(const char *name) const {
        std::printf("%s: %d steps in %.0f ms, TV answers in 20 ms\n", name, steps, lastStepAt / 1e6);
    }
    // The level the TV holds, when it first held the final one, and whether that is it.
    bool printFinalLevel(qint64 level) const {
        std::printf("  final level %lld held %.1f ms after the last step (%s)\n", static_cast<long long>(level),
                    finalAt >= 0 ? (finalAt - lastStepAt) / 1e6 : -1.0, level == finalLevel ? "correct" : "WRONG");
        return level == finalLevel;
    }
};

} // namespace halvorane::bench
