#pragma once
// One TLS link to an Android TV that carries length-framed protobuf messages. It presents this
// computer's client identity and decides every handshake itself: no authority, host name or date
// is checked; the TV's leaf certificate is recorded each time, and with a pin only exactly the
// pinned certificate is accepted. It is opened once and never reopened; the owner cancels it.

#include "CoreKit/Waiters.h"
#include "TVKit/AndroidTV/ClientIdentity.h"
#include "TVKit/TVTrustDelegate.h"

#include <QCoroTask>
#include <QObject>
#include <QSslSocket>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace halvorane {

class TLSMessageConnection : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds openTimeout{5};
    // The most one receive takes from the socket.
    static constexpr qint64 receiveLimit = 65536;

    // Builds the link; nothing is sent until `open`.
    TLSMessageConnection(QString host, quint16 port, ClientIdentity identity, std::optional<QString> pinned,
                         QObject *parent = nullptr);
    ~TLSMessageConnection() override;
    // A link shared by its owner and the tasks that read it; deleted from the event loop.
    static std::shared_ptr<TLSMessageConnection> make(QString host, quint16 port, ClientIdentity identity,
                                                      std::optional<QString> pinned);

    // Connects and returns once the handshake is done. Throws the connection's error at once for
    // a refused or unreachable port, `AndroidTVError::noResponse` after `timeout` or when
    // cancelled; a time-out leaves the connection as it is.
    QCoro::Task<> open(std::chrono::milliseconds timeout = openTimeout);
    // Sends one frame and returns once the socket has taken it.
    QCoro::Task<> send(QByteArray message);
    // The next complete message. Throws `AndroidTVError::noResponse` when no bytes arrive within
    // `timeout` (which cancels the link) or the TV closes it, `ProtoError::malformed` for a bad
    // frame (kept, so every later read fails the same way), or the connection's error.
    QCoro::Task<QByteArray> read(std::chrono::milliseconds timeout);
    // Closes the network connection; every operation waiting or to come fails.
    void cancel();

    // The TV's certificate from the last handshake, also one that was rejected.
    const PeerCertificate &peer() const { return m_peer; }
    quint16 port() const { return m_port; }

private:
    // Something happened on the socket: bytes, a completed handshake, written bytes, an error, the end.
    void noteActivity() { m_activity.resumeAll(true); }
    // The verify step of a handshake.
    bool verify(const QList<QSslCertificate> &chain);
    void noteError(QAbstractSocket::SocketError error);
    // The error the link failed with, when it did.
    std::exception_ptr failure() const;
    QCoro::Task<bool> waitForActivity(std::chrono::milliseconds timeout);

    QString m_host;
    quint16 m_port;
    std::optional<QString> m_pinned;
    Waiters<bool> m_activity; // before the socket: it outlives the socket's last signals
    QSslSocket m_socket;
    PeerCertificate m_peer;
    QByteArray m_buffer;
    std::optional<QAbstractSocket::SocketError> m_error;
    bool m_closed = false;
    bool m_cancelled = false;
};

} // namespace halvorane
