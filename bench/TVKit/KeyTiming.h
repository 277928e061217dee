#pragma once
// Key-to-wire timing shared by the TV benchmarks: one sample is the time from a send to the signal
// with which the fake TV reports the frame; the figures are the median and 99th percentile.

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QUrl>
#include <algorithm>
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

// Connects the socket and runs the event loop until it is open or has failed.
template <typename Socket>
bool openAndWait(Socket &socket, const QUrl &url) {
    QEventLoop loop;
    QObject::connect(&socket, &Socket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &Socket::disconnected, &loop, &QEventLoop::quit);
    socket.open(url);
    loop.exec();
    return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace halvorane::bench
