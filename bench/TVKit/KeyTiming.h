#pragma once
// Key timing shared by the TV benchmarks. Key to wire: one sample is the time from a send to the
// signal with which the fake TV reports the frame; the figures are the median and 99th percentile,
// printed beside a floor's. Volume burst: a held volume key's steps through the store against a
// slow fake TV, and when the TV held the final level.

#include "CoreKit/DetachedTask.h"
#include "TVKit/TVStore.h"
#include "TVKit/TVTrustDelegate.h"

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
#include <vector>

namespace halvorane::bench {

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
