/*
 * Opens the TLS link, answers the TV's handshake and records its reports, in coroutines that share
 * `m_connection` and `m_readyLink`. `ensureReady` starts `connect` or joins one under way, then
 * waits until `handle` marks the link ready. A successful connect starts `receiveLoop`, which
 * feeds `handle`, and `watchHandshake`, which limits the wait. Both carry their own link and
 * compare it with `m_connection`, so a late task leaves a newer link alone. The session may be
 * destroyed during a suspension, so code that uses members after a `co_await` checks its
 * `QPointer` first.
 */
#include "TVKit/AndroidTV/AndroidTVRemote.h"

#include "CoreKit/DetachedTask.h"
#include "CoreKit/PreciseTimer.h"
#include "CoreKit/SharedObject.h"
#include "Platform/Error.h"
#include "Platform/URLError.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/ClientIdentitySource.h"
#include "TVKit/AndroidTV/TLSMessageConnection.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/PeerText.h"
#include "TVKit/TVTrustDelegate.h"

#include <QPointer>
#include <cmath>

// The session itself: connecting, the TV's handshake, the receive loop and what the TV reports.
// The operations that ride on it are in AndroidTVRemoteOperations.cpp.

namespace halvorane {

namespace {

std::exception_ptr androidTVError(AndroidTVError kind) {
    return std::make_exception_ptr(TypedError<AndroidTVError>(kind));
}

// The error's domain, case number and text, as the connect-failure line prints it.
QString printed(const std::exception_ptr &error) {
    // An `exception_ptr` can't be inspected directly; rethrowing it lets the catch clauses sort it
    // by type.
    try {
        std::rethrow_exception(error);
    } catch (const Error &failure) {
        return failure.domain() + QStringLiteral(" ") + QString::number(failure.code()) + QStringLiteral(" (") +
               failure.message() + QStringLiteral(")");
    } catch (...) {
        return messageOf(error);
    }
}

bool isTLSFailure(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const URLFailure &failure) {
        return failure.kind() == URLError::secureConnectionFailed;
    } catch (...) {
        return false;
    }
}

QString fieldList(const QList<qint64> &fields) {
    QStringList numbers;
    for (const qint64 field : fields)
        numbers.append(QString::number(field));
    return QStringLiteral("[") + numbers.join(QStringLiteral(", ")) + QStringLiteral("]");
}

} // namespace

AndroidTVRemote::AndroidTVRemote(QString host, QString fingerprint, QString appName, bool wantsText)
    : m_host(std::move(host)), m_fingerprint(std::move(fingerprint)), m_appName(std::move(appName)),
      m_wantsText(wantsText) {}

std::shared_ptr<AndroidTVRemote> AndroidTVRemote::make(QString host, QString fingerprint, QString appName,
                                                       bool wantsText) {
    return makeSharedObject<AndroidTVRemote>(std::move(host), std::move(fingerprint), std::move(appName), wantsText);
}

AndroidTVRemote::~AndroidTVRemote() {
    // The tasks that still read the link see it fail and find this session gone.
    if (m_connection)
        m_connection->cancel();
}

qint64 AndroidTVRemote::requestedFeatures() const {
    return m_wantsText ? AndroidTVMessages::textFeatures : AndroidTVMessages::plainFeatures;
}

QCoro::Task<> AndroidTVRemote::ensureReady() {
    QPointer<AndroidTVRemote> self(this);
    if (!m_connection) {
        if (m_connecting) {
            // Joins the connect under way: one link, whoever asked first.
            const std::optional<std::exception_ptr> joined = co_await m_connectWaiters.wait();
            if (!self || !joined)
                raise(AndroidTVError::noResponse);
            // Two layers: an empty optional brought no outcome and was refused above, while a null
            // pointer inside it means that the connect succeeded.
            if (*joined)
                std::rethrow_exception(*joined);
        } else {
            co_await connect();
        }
        if (!self)
            raise(AndroidTVError::noResponse);
    }
    if (!m_connection)
        raise(AndroidTVError::noResponse); // the link dropped meanwhile
    // `markReady` releases the waiters once per link, so a caller that queued after that would
    // miss its wake-up.
    if (m_readyLink == m_connection.get())
        co_return;
    const std::optional<std::exception_ptr> handshake = co_await m_readyWaiters.wait();
    if (!self || !handshake)
        raise(AndroidTVError::noResponse);
    if (*handshake)
        std::rethrow_exception(*handshake);
    // The link can drop between the release and the moment this coroutine runs again, so readiness
    // is checked once more.
    if (!m_connection || m_readyLink != m_connection.get())
        raise(AndroidTVError::noResponse);
}

QCoro::Task<> AndroidTVRemote::connect() {
    QPointer<AndroidTVRemote> self(this);
    // Set before the first suspension, so that a second caller joins this connect and does not
    // open another link.
    m_connecting = true;
    std::exception_ptr failure;
    Link link;
    try {
        const ClientIdentity identity = co_await connectionIdentity();
        if (!self)
            raise(AndroidTVError::noResponse);
        link = TLSMessageConnection::make(m_host, port, identity, m_fingerprint);
        co_await link->open(m_timeouts.open);
    } catch (...) {
        // Kept, not thrown on at once: the flag must be cleared and the joined callers told before
        // the error leaves.
        failure = std::current_exception();
    }
    if (!self)
        raise(AndroidTVError::noResponse);
    m_connecting = false;
    // With no link the failure came from getting the identity, and it is passed on unchanged.
    if (failure && link)
        failure = classifiedFailure(link, failure);
    if (failure) {
        m_connectWaiters.resumeAll(failure);
        std::rethrow_exception(failure);
    }
    // The new link takes its place before the old one is cancelled, so the old receive loop finds
    // itself outdated and changes nothing.
    if (const Link replaced = std::exchange(m_connection, link))
        replaced->cancel();
    // Readiness and the text box belong to one link; the new one must report them afresh.
    m_readyLink = nullptr;
    m_field.reset();
    m_hasTextInfo = false;
    networkLog().info(QStringLiteral("Android TV remote: connected to ") + m_host);
    // Both tasks compare their link with `m_connection`, so they may start only after it is set.
    startDetached(this, &AndroidTVRemote::receiveLoop, link);
    startDetached(this, &AndroidTVRemote::watchHandshake, link);
    m_connectWaiters.resumeAll(nullptr);
}

std::exception_ptr AndroidTVRemote::classifiedFailure(const Link &link, std::exception_ptr error) const {
    networkLog().error(QStringLiteral("Android TV remote: connect failed at ") + m_host + QStringLiteral(": ") +
                       printed(error));
    const std::optional<QSslCertificate> &seen = link->peer().read();
    // Tested before the TLS failure, because a certificate that differs from the pinned one may
    // also surface as such a failure and would then be reported as `notPaired`.
    if (seen && certificateFingerprint(*seen) != m_fingerprint)
        return androidTVError(AndroidTVError::differentTV);
    if (isTLSFailure(error))
        return androidTVError(AndroidTVError::notPaired);
    return androidTVError(AndroidTVError::noResponse);
}

QCoro::Task<> AndroidTVRemote::watchHandshake(Link link) {
    QPointer<AndroidTVRemote> self(this);
    co_await PreciseTimer::sleepFor(m_timeouts.handshake);
    // Nothing to do when the link became ready, was dropped or was replaced during the sleep.
    if (!self || m_connection != link || m_readyLink == link.get())
        co_return;
    networkLog().error(QStringLiteral("Android TV remote: no handshake from ") + m_host);
    // Cleared before the cancel, so that `connectionFailed` ignores this link; otherwise the
    // waiters could be told `notPaired` in place of `noResponse`.
    m_connection.reset();
    releaseReadyWaiters(androidTVError(AndroidTVError::noResponse));
    link->cancel();
}

QCoro::Task<> AndroidTVRemote::receiveLoop(Link link) {
    QPointer<AndroidTVRemote> self(this);
    const std::chrono::milliseconds silence = m_timeouts.silence;
    std::exception_ptr failure;
    try {
        while (true) {
            // The limit applies to each read anew, so any message, pings included, keeps the link
            // alive.
            const QByteArray message = co_await link->read(silence);
            if (!self)
                co_return;
            // Messages are handled strictly one after another: the next read starts only once the
            // reply is sent. A message that can't be decoded throws and ends the link like a read
            // error.
            co_await handle(AndroidTVMessages::decodeRemoteEvent(message), link);
            if (!self)
                co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        connectionFailed(link, failure);
}

QCoro::Task<> AndroidTVRemote::handle(AndroidTVMessages::RemoteEvent event, Link link) {
    using namespace AndroidTVMessages;
    if (const auto *configure = std::get_if<Configure>(&event)) {
        m_model = peerText(configure->model);
        m_vendor = peerText(configure->vendor);
        networkLog().info(QStringLiteral("Android TV remote: configure features=") +
                          QString::number(configure->features) + QStringLiteral(" model=") + m_model +
                          QStringLiteral(" vendor=") + m_vendor);
        // Only features that both sides have are claimed: were 6 wanted and 3 offered, the reply
        // would say 2.
        co_await link->send(
            configureReply(requestedFeatures() & configure->features, m_appName, QStringLiteral("1.0")));
    } else if (std::holds_alternative<SetActive>(event)) {
        QPointer<AndroidTVRemote> self(this);
        co_await link->send(setActive(requestedFeatures()));
        // Ready only after the answer has gone out, so that no waiting operation is released ahead
        // of it.
        if (self)
            markReady(link);
    } else if (const auto *ping = std::get_if<Ping>(&event)) {
        co_await link->send(pingResponse(ping->value));
    } else if (const auto *volume = std::get_if<Volume>(&event)) {
        applyVolume(*volume);
    } else if (const auto *started = std::get_if<Started>(&event)) {
        networkLog().info(QStringLiteral("Android TV remote: started=") + logText(started->value));
        // Either this message or set-active completes the handshake, whatever the value says; the
        // later of the two changes nothing.
        markReady(link);
    } else if (const auto *report = std::get_if<TextField>(&event)) {
        applyTextField(*report);
    } else if (const auto *other = std::get_if<Other>(&event)) {
        networkLog().debug(QStringLiteral("Android TV remote: message with fields ") + fieldList(other->fields));
    } else {
        networkLog().error(QStringLiteral("Android TV remote: the TV reported an error"));
    }
}

void AndroidTVRemote::applyVolume(const AndroidTVMessages::Volume &volume) {
    KeyVolumeState state;
    // Scales the TV's own steps to percent: level 7 of 15 is 46.67, stored as 47. A maximum of 0
    // would divide by zero, so the volume stays at its default and `managesVolume` is false.
    if (volume.max > 0)
        state.volume = qint64(std::round(double(volume.level) * 100.0 / double(volume.max)));
    state.muted = volume.muted;
    state.managesVolume = volume.max > 0;
    m_state = state;
    networkLog().info(QStringLiteral("Android TV remote: volume ") + QString::number(volume.level) +
                      QStringLiteral("/") + QString::number(volume.max) + QStringLiteral(" muted=") +
                      logText(volume.muted));
    if (m_handler)
        m_handler(state);
}

void AndroidTVRemote::applyTextField(const AndroidTVMessages::TextField &report) {
    if (report.app)
        networkLog().info(QStringLiteral("Android TV remote: ") + peerText(*report.app) +
                          QStringLiteral(" text field ") +
                          (report.field ? QStringLiteral("open") : QStringLiteral("closed")));
    // A report without a counter keeps the last known one.
    if (report.imeCounter)
        m_imeCounter = *report.imeCounter;
    // Assigned even when empty, since a report without a field means that the box has closed.
    m_field = report.field;
    // Grows with each report, so a new one can be told from the last even if the field is
    // unchanged.
    ++m_reports;
    m_hasTextInfo = true;
    m_textInfoWaiters.resumeAll(true);
}

void AndroidTVRemote::markReady(const Link &link) {
    // Ignores a link that is no longer current, and a second ready signal on the same one.
    if (link != m_connection || m_readyLink == link.get())
        return;
    m_readyLink = link.get();
    releaseReadyWaiters(nullptr);
}

void AndroidTVRemote::releaseReadyWaiters(std::exception_ptr error) { m_readyWaiters.resumeAll(error); }

void AndroidTVRemote::failReadyWaiters(AndroidTVError error) { releaseReadyWaiters(androidTVError(error)); }

void AndroidTVRemote::connectionFailed(const Link &link, std::exception_ptr error) {
    // A link already dropped or replaced has had its waiters dealt with; its late failure must not
    // touch the current link.
    if (link != m_connection)
        return;
    // Read before the fields are cleared, as it decides below which error the waiters get.
    const bool wasReady = m_readyLink == link.get();
    m_connection.reset();
    m_readyLink = nullptr;
    link->cancel();
    networkLog().info(QStringLiteral("Android TV remote: disconnected from ") + m_host + QStringLiteral(" (") +
                      messageOf(error) + QStringLiteral(")"));
    // A TV that takes the TLS link and then drops it before its handshake does not know this computer.
    failReadyWaiters(wasReady ? AndroidTVError::noResponse : AndroidTVError::notPaired);
}

void AndroidTVRemote::dropLink() {
    // Emptying `m_connection` first makes the receive loop's failure a no-op in
    // `connectionFailed`, so a deliberate drop logs no disconnect. With no link, only the waiters
    // are failed.
    if (const Link link = std::exchange(m_connection, nullptr))
        link->cancel();
    failReadyWaiters(AndroidTVError::noResponse);
}

QCoro::Task<> AndroidTVRemote::disconnect() {
    dropLink();
    co_return;
}

// The link is dropped before this returns, so the caller has nothing to await.
void AndroidTVRemote::closeRemote() { dropLink(); }

} // namespace halvorane
