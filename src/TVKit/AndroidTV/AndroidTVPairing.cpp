/*
 * Runs the pairing dialogue over one TLS connection. `receive` reads in the background for the
 * whole session, `deliver` gives each message to the step that waits or stores it, and
 * `sendExpecting` sends a request and compares the next message with the reply it wants. `start`
 * makes three such exchanges, `finish` the fourth with the secret. An ending goes through `end`,
 * which acts once: it wakes the step and the close watchers and drops the connection. The object
 * may die during a wait, so a weak pointer is checked before members are used again.
 */
#include "TVKit/AndroidTV/AndroidTVPairing.h"

#include "CoreKit/DetachedTask.h"
#include "Platform/Error.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/ClientIdentitySource.h"
#include "TVKit/AndroidTV/TLSMessageConnection.h"
#include "TVKit/NetworkLog.h"

#include <QPointer>
#include <QTimer>

namespace halvorane {

namespace {

using AndroidTVMessages::PairingReply;

// Messages a misbehaving TV sends while no step waits are kept up to this many.
constexpr qsizetype inboxLimit = 64;

std::exception_ptr androidTVError(AndroidTVError kind) {
    return std::make_exception_ptr(TypedError<AndroidTVError>(kind));
}

// The error a step ends with when the TV answered with another reply than the one it expects.
std::exception_ptr mismatchError(const PairingReply &reply) {
    if (reply.kind == PairingReply::Kind::failed)
        return std::make_exception_ptr(
            TypedError<AndroidTVError>(AndroidTVError::rejected, QString::number(reply.status)));
    return androidTVError(AndroidTVError::noResponse);
}

const PairingReply requestAck{PairingReply::Kind::requestAck};
const PairingReply optionsReply{PairingReply::Kind::options};
const PairingReply configurationAck{PairingReply::Kind::configurationAck};
const PairingReply secretAck{PairingReply::Kind::secretAck};

} // namespace

AndroidTVPairing::AndroidTVPairing(QString host, QObject *parent) : QObject(parent), m_host(std::move(host)) {}

QCoro::Task<> AndroidTVPairing::start(QString clientName) {
    QPointer<AndroidTVPairing> self(this);
    const ClientIdentity identity = co_await connectionIdentity();
    if (!self)
        co_return;
    // Kept for `finish`, which works this side's public key into the secret.
    m_certificate = identity.certificate;
    const std::shared_ptr<TLSMessageConnection> connection =
        TLSMessageConnection::make(m_host, port, identity, std::nullopt);
    m_connection = connection;
    co_await connection->open(m_timeouts.open);
    if (!self)
        co_return;
    networkLog().info(QStringLiteral("Android TV pairing: connected to ") + m_host);
    // Reading starts before the first request, so that no reply is missed, and goes on while the
    // user types, so that a close by the TV is noticed.
    startDetached(this, &AndroidTVPairing::receive, connection);
    co_await sendExpecting(AndroidTVMessages::pairingRequest(clientName), requestAck);
    if (!self)
        co_return;
    co_await sendExpecting(AndroidTVMessages::options(), optionsReply);
    if (!self)
        co_return;
    co_await sendExpecting(AndroidTVMessages::configuration(), configurationAck);
    if (self)
        networkLog().info(QStringLiteral("Android TV pairing: code shown on the TV"));
}

QCoro::Task<> AndroidTVPairing::receive(std::shared_ptr<TLSMessageConnection> connection) {
    QPointer<AndroidTVPairing> self(this);
    const std::chrono::milliseconds silence = m_timeouts.silence;
    while (true) {
        std::exception_ptr failure;
        QByteArray message;
        try {
            message = co_await connection->read(silence);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            end(failure);
            co_return;
        }
        deliver(message);
    }
}

void AndroidTVPairing::deliver(const QByteArray &message) {
    // A waiting step gets the message undecoded and judges a failure reply itself; only between
    // steps is one looked for here.
    if (m_waiter.hasWaiters()) {
        resumeWaiter(message);
        return;
    }
    try {
        const PairingReply reply = AndroidTVMessages::decodePairingReply(message);
        if (reply.kind == PairingReply::Kind::failed) {
            networkLog().error(QStringLiteral("Android TV pairing: the TV closed pairing (status ") +
                               QString::number(reply.status) + QStringLiteral(")"));
            // Runs from the event loop, so `end` doesn't cancel the connection from within the
            // reading loop's own call; dropped if the object is gone by then.
            QTimer::singleShot(0, this, [this] { end(androidTVError(AndroidTVError::pairingClosed)); });
            return;
        }
    } catch (const Error &) {
        // Kept undecoded: the step that reads it reports the failure.
    }
    // When full, the oldest goes: the 65th message pushes out the first.
    if (m_inbox.size() == inboxLimit)
        m_inbox.removeFirst();
    m_inbox.append(message);
}

QCoro::Task<QByteArray> AndroidTVPairing::nextMessage() {
    // Stored messages come before the end error, so what arrived before the close is still read.
    if (!m_inbox.isEmpty())
        co_return m_inbox.takeFirst();
    if (m_endError)
        std::rethrow_exception(m_endError);
    QPointer<AndroidTVPairing> self(this);
    const std::optional<Delivery> delivery = co_await m_waiter.wait(m_timeouts.reply);
    if (!self || !delivery)
        raise(AndroidTVError::noResponse); // no message within the reply time-out
    // `end` wakes the step with its reason in place of a message.
    if (const auto *error = std::get_if<std::exception_ptr>(&*delivery))
        std::rethrow_exception(*error);
    co_return std::get<QByteArray>(*delivery);
}

void AndroidTVPairing::resumeWaiter(Delivery delivery) { m_waiter.resumeAll(std::move(delivery)); }

// Returns normally when the object died while waiting, so callers must check for that before they
// go on. A failure or an unexpected reply ends the whole session and is then thrown, so no step
// can be repeated after it.
QCoro::Task<> AndroidTVPairing::sendExpecting(QByteArray message, PairingReply expected) {
    // Without a connection, the stored error tells an ended session from one never started.
    if (!m_connection && m_endError)
        std::rethrow_exception(m_endError);
    if (!m_connection)
        raise(AndroidTVError::noResponse);
    QPointer<AndroidTVPairing> self(this);
    const std::shared_ptr<TLSMessageConnection> connection = m_connection;
    std::exception_ptr failure;
    PairingReply reply;
    try {
        co_await connection->send(message);
        if (!self)
            co_return;
        const QByteArray answer = co_await nextMessage();
        reply = AndroidTVMessages::decodePairingReply(answer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure && reply == expected)
        co_return;
    if (!failure) {
        networkLog().error(QStringLiteral("Android TV pairing: expected ") + expected.text() +
                           QStringLiteral(", got ") + reply.text());
        failure = mismatchError(reply);
    }
    end(failure);
    std::rethrow_exception(failure);
}

QCoro::Task<QString> AndroidTVPairing::finish(QString code) {
    if (m_endError)
        std::rethrow_exception(m_endError);
    if (!m_connection || !m_certificate)
        raise(AndroidTVError::noResponse);
    const std::optional<QSslCertificate> tv = m_connection->peer().read();
    if (!tv)
        raise(AndroidTVError::noResponse);
    const RSAPublicKeyNumbers client = rsaPublicKeyNumbers(*m_certificate);
    const RSAPublicKeyNumbers device = rsaPublicKeyNumbers(*tv);
    // Worked out before the flag below is set: if this throws, nothing was sent and the session
    // stays open for another code.
    const QByteArray secret = pairingSecret(code, client.modulus, client.exponent, device.modulus, device.exponent);
    QPointer<AndroidTVPairing> self(this);
    // Set before sending, so that a close from here on is reported by this call and not through
    // `waitUntilClosedByTV` as well.
    m_isFinishedByUs = true;
    co_await sendExpecting(AndroidTVMessages::secret(secret), secretAck);
    if (!self)
        raise(AndroidTVError::noResponse);
    m_isFinishedByUs = true;
    // `tv` is a copy, so the certificate is still there for the fingerprint after the connection
    // is dropped.
    end(androidTVError(AndroidTVError::noResponse));
    networkLog().info(QStringLiteral("Android TV pairing: paired with ") + m_host);
    co_return certificateFingerprint(*tv);
}

void AndroidTVPairing::cancel() {
    m_isFinishedByUs = true;
    end(androidTVError(AndroidTVError::noResponse));
}

void AndroidTVPairing::end(std::exception_ptr reason) {
    if (m_endError)
        return;
    // The step under way gets the exact reason; whoever asks later gets one of these two. After a
    // refusal with status 7 in `start`, the step throws `rejected` with "7", while `closedText`
    // gives the text of `pairingClosed`.
    m_endError = androidTVError(m_isFinishedByUs ? AndroidTVError::noResponse : AndroidTVError::pairingClosed);
    resumeWaiter(reason);
    m_closeWatchers.resumeAll(true);
    if (const std::shared_ptr<TLSMessageConnection> connection = std::exchange(m_connection, nullptr))
        connection->cancel();
    if (!m_isFinishedByUs)
        networkLog().info(QStringLiteral("Android TV pairing: ended (") + messageOf(reason) + QStringLiteral(")"));
}

std::optional<QString> AndroidTVPairing::closedText() const {
    if (m_isFinishedByUs || !m_endError)
        return std::nullopt;
    return messageOf(m_endError);
}

QCoro::Task<std::optional<QString>> AndroidTVPairing::waitUntilClosedByTV() {
    // An end that came before this call is answered at once from the stored error.
    if (!m_endError) {
        if (m_isFinishedByUs)
            co_return std::nullopt;
        QPointer<AndroidTVPairing> self(this);
        co_await m_closeWatchers.wait();
        if (!self)
            co_return std::nullopt;
    }
    co_return closedText();
}

} // namespace halvorane
