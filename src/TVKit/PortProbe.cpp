/*
 * Tests ports by opening a TCP connection and dropping it at once. ProbeResult turns the socket's
 * signals and a timer into one outcome, isOpen waits for it, and openPorts runs many such probes
 * side by side and gathers the open ones. requireOpenPort builds on that to turn a closed port
 * into an error.
 */
#include "TVKit/PortProbe.h"

#include "CoreKit/PreciseTimer.h"
#include "Platform/URLError.h"

#include <QCoro/QCoroSignal>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace halvorane::PortProbe {

namespace {

// The shared state of one probe: the first of connected, error and time-out decides.
class ProbeResult : public QObject {
    Q_OBJECT
public:
    // The signals are connected before the connection starts, so that an early result is not
    // missed.
    ProbeResult(const QString &host, quint16 port, std::chrono::milliseconds timeout) {
        connect(&m_socket, &QTcpSocket::connected, this, [this] { finish(true); });
        connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { finish(false); });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(false); });
        PreciseTimer::start(m_timer, timeout);
        m_socket.setProxy(QNetworkProxy::NoProxy); // the TV itself must answer, never a proxy
        m_socket.connectToHost(host, port);
    }

    std::optional<bool> outcome;

signals:
    void finished();

private:
    // The first caller decides. The outcome is stored before the abort and the signal, so a call
    // arriving from either returns at the check.
    void finish(bool open) {
        if (outcome)
            return;
        outcome = open;
        m_timer.stop();
        m_socket.abort();
        emit finished();
    }

    QTcpSocket m_socket;
    QTimer m_timer;
};

// Answers the port itself instead of a yes or no, so openPorts needs no index to match results to
// ports.
QCoro::Task<std::optional<quint16>> probe(QString host, quint16 port, std::chrono::milliseconds timeout) {
    std::optional<quint16> open;
    if (co_await isOpen(host, port, timeout))
        open = port;
    co_return open;
}

} // namespace

QCoro::Task<bool> isOpen(QString host, quint16 port, std::chrono::milliseconds timeout) {
    auto result = std::make_unique<ProbeResult>(host, port, timeout);
    // The constructor may already have settled the outcome; waiting for a signal that has passed
    // would never end.
    if (!result->outcome)
        co_await qCoro(result.get(), &ProbeResult::finished);
    const bool open = *result->outcome;
    result.release()->deleteLater(); // we may be inside its signal
    co_return open;
}

QCoro::Task<QList<quint16>> openPorts(QString host, QList<quint16> ports, std::chrono::milliseconds timeout) {
    std::vector<QCoro::Task<std::optional<quint16>>> probes;
    probes.reserve(ports.size());
    for (quint16 port : ports)
        probes.push_back(probe(host, port, timeout)); // every probe starts here, before any is awaited
    QList<quint16> open;
    for (auto &pending : probes)
        if (const auto port = co_await pending)
            open.append(*port);
    std::sort(open.begin(), open.end());
    co_return open;
}

QCoro::Task<void> requireOpenPort(QString host, int port) {
    // Checked before the cast below, which would wrap: 65616 would become port 80.
    if (port < 0 || port > 65535)
        raise(URLError::badURL);
    const QList<quint16> open = co_await openPorts(std::move(host), QList<quint16>() << quint16(port));
    if (open.isEmpty())
        raise(URLError::cannotConnectToHost);
}

} // namespace halvorane::PortProbe

#include "PortProbe.moc"
