/*
 * Drives one `QSslSocket` from coroutines. The socket's signals record what happened in `m_error`
 * and `m_closed` and wake the waiting operations through `noteActivity`; `open`, `send` and `read`
 * then check the state again in loops, so a wake-up that brings nothing for them does no harm.
 * `failure` turns the recorded state into the exception to throw. Outgoing messages are framed in
 * `send`, and incoming bytes gather in `m_buffer` until `readVarintFrame` finds a whole message.
 */
#include "TVKit/AndroidTV/TLSMessageConnection.h"

#include "CoreKit/SharedObject.h"
#include "Platform/URLError.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/ProtoWire.h"
#include "TVKit/NetworkLog.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QPointer>

namespace halvorane {

TLSMessageConnection::TLSMessageConnection(QString host, quint16 port, ClientIdentity identity,
                                           std::optional<QString> pinned, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_port(port), m_pinned(std::move(pinned)) {
    // No trust anchors: every handshake reports errors, and `verify` alone decides it.
    QSslConfiguration configuration = TVTrustDelegate::sslConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    m_socket.setSslConfiguration(configuration);
    m_socket.setProxy(QNetworkProxy::NoProxy); // a TV is on the local network, never behind a proxy
    // Bytes wait in the kernel until a read asks for them: a flooding TV fills no memory here.
    m_socket.setReadBufferSize(receiveLimit);
    // The decision must be made inside this signal, as the socket goes on with the handshake when
    // the handler returns. Without `ignoreSslErrors` the handshake fails, and `errorOccurred`
    // reports it to the waiting `open`.
    connect(&m_socket, &QSslSocket::sslErrors, this, [this] {
        if (verify(m_socket.peerCertificateChain()))
            m_socket.ignoreSslErrors();
    });
    connect(&m_socket, &QSslSocket::encrypted, this, [this] {
        // Sends small messages at once instead of holding them back to be joined with later ones.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        noteActivity();
    });
    connect(&m_socket, &QSslSocket::readyRead, this, &TLSMessageConnection::noteActivity);
    connect(&m_socket, &QSslSocket::encryptedBytesWritten, this, &TLSMessageConnection::noteActivity);
    connect(&m_socket, &QSslSocket::errorOccurred, this, &TLSMessageConnection::noteError);
    connect(&m_socket, &QSslSocket::disconnected, this, [this] {
        m_closed = true;
        noteActivity();
    });
}

// The socket may still signal while it is being destroyed, when the members declared after it are
// already gone, so its connections to this object are cut first.
TLSMessageConnection::~TLSMessageConnection() { m_socket.disconnect(this); }

std::shared_ptr<TLSMessageConnection> TLSMessageConnection::make(QString host, quint16 port, ClientIdentity identity,
                                                                 std::optional<QString> pinned) {
    return makeSharedObject<TLSMessageConnection>(std::move(host), port, std::move(identity), std::move(pinned));
}

bool TLSMessageConnection::verify(const QList<QSslCertificate> &chain) {
    if (chain.isEmpty() || chain.first().isNull()) {
        networkLog().error(QStringLiteral("TLS: TV sent no certificate"));
        return false;
    }
    // Stored before the pin is compared, so that a rejected certificate can be looked at too.
    // Without a pin, any certificate that can be read is accepted.
    m_peer.store(chain.first());
    if (m_pinned && certificateFingerprint(chain.first()) != *m_pinned) {
        networkLog().error(QStringLiteral("TLS: TV certificate doesn't match the paired one"));
        return false;
    }
    return true;
}

void TLSMessageConnection::noteError(QAbstractSocket::SocketError error) {
    // The first error is kept as the cause; later ones are often only its consequences.
    if (!m_error)
        m_error = error;
    noteActivity();
}

// The order decides which cause is named: a cancelled link reports that even if aborting the
// socket brought an error or a disconnect, and a specific error goes before the plain loss of
// connection.
std::exception_ptr TLSMessageConnection::failure() const {
    if (m_cancelled)
        return std::make_exception_ptr(URLFailure(URLError::cancelled));
    if (m_error)
        return std::make_exception_ptr(URLFailure(urlError(*m_error)));
    if (m_closed)
        return std::make_exception_ptr(URLFailure(URLError::networkConnectionLost));
    return nullptr;
}

// The link may be deleted during the wait, so a false result means that the caller must leave
// without touching a member. Activity and time-out both give true; the caller tells them apart by
// its own deadline.
QCoro::Task<bool> TLSMessageConnection::waitForActivity(std::chrono::milliseconds timeout) {
    QPointer<TLSMessageConnection> self(this);
    co_await m_activity.wait(timeout);
    co_return !self.isNull();
}

QCoro::Task<> TLSMessageConnection::open(std::chrono::milliseconds timeout) {
    // One deadline for the whole opening: when a signal wakes it 2 seconds into a time-out of 5,
    // the next wait lasts at most 3.
    const QDeadlineTimer deadline(timeout);
    m_socket.connectToHostEncrypted(m_host, m_port);
    while (!m_socket.isEncrypted()) {
        // Comes before `failure`, which would report a cancelled link as `URLError::cancelled`
        // instead of `noResponse`.
        if (m_cancelled || deadline.hasExpired())
            raise(AndroidTVError::noResponse);
        if (const std::exception_ptr failed = failure())
            std::rethrow_exception(failed);
        // Rounded up, so that a remainder of 0.4 ms waits 1 ms instead of spinning with waits of
        // zero.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        if (!co_await waitForActivity(remaining))
            raise(AndroidTVError::noResponse);
    }
}

QCoro::Task<> TLSMessageConnection::send(QByteArray message) {
    if (const std::exception_ptr failed = failure())
        std::rethrow_exception(failed);
    // Also catches a send before `open` has finished, which the socket would otherwise queue.
    if (!m_socket.isEncrypted())
        raise(URLError::networkConnectionLost);
    if (m_socket.write(frameMessage(message)) < 0)
        raise(URLError::networkConnectionLost);
    // Until the socket has handed every byte to the system.
    while (m_socket.bytesToWrite() > 0 || m_socket.encryptedBytesToWrite() > 0) {
        // Checked on each round, because after an error or a cancel the remaining bytes may never
        // be taken.
        if (const std::exception_ptr failed = failure())
            std::rethrow_exception(failed);
        if (!co_await waitForActivity(std::chrono::milliseconds(-1)))
            raise(AndroidTVError::noResponse);
    }
}

QCoro::Task<QByteArray> TLSMessageConnection::read(std::chrono::milliseconds timeout) {
    while (true) {
        // The buffer comes first: two messages that arrived together are returned by two reads,
        // the second without waiting for the socket.
        if (std::optional<QByteArray> message = readVarintFrame(m_buffer))
            co_return *message;
        // One receive: the first bytes, the end of the stream, an error or the time-out.
        const QDeadlineTimer deadline(timeout);
        // The time-out starts anew for each receive, so a message arriving in pieces may take
        // longer than `timeout` in total. Bytes already received are taken before an error or the
        // end of the stream is looked at.
        while (m_socket.bytesAvailable() == 0) {
            // The TV closing the link shows as `m_closed` or as this socket error, depending on
            // which signal came first; both become `noResponse`. A cancelled link falls through to
            // `failure` instead.
            if (!m_cancelled && (m_closed || m_error == QAbstractSocket::RemoteHostClosedError))
                raise(AndroidTVError::noResponse);
            if (const std::exception_ptr failed = failure())
                std::rethrow_exception(failed);
            if (deadline.hasExpired()) {
                cancel();
                raise(AndroidTVError::noResponse);
            }
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
            if (!co_await waitForActivity(remaining))
                raise(AndroidTVError::noResponse);
        }
        // Reached only while no whole frame is buffered, and frames have a size limit, so the
        // buffer cannot grow without end. Anything beyond `receiveLimit` waits in the socket for
        // the next round.
        m_buffer += m_socket.read(receiveLimit);
    }
}

void TLSMessageConnection::cancel() {
    if (m_cancelled)
        return;
    // Set before `abort`, whose signals can run the handlers at once; an operation they wake must
    // already find the link cancelled.
    m_cancelled = true;
    m_socket.abort();
    // Wakes the waiting operations even when the socket was idle and `abort` gave no signal.
    noteActivity();
}

} // namespace halvorane
