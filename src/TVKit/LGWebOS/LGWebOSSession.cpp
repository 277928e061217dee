/*
 * Keeps one registered WebSocket connection to a TV and matches its replies to the requests that
 * wait for them. A request first makes sure of registration, connecting with the stored key if
 * needed, then sends a message with its own id and sleeps until receive, a timeout or the end of
 * the socket resolves that id. Pairing instead calls startPairing, which returns once the TV
 * prompts or registers, and then awaitPairing for the key. At most one registration wait exists at
 * a time. m_task names the current socket, and events from another one are ignored. Code that
 * resumes after a wait checks that the session still exists before using members.
 */
#include "TVKit/LGWebOS/LGWebOSSession.h"

#include "CoreKit/PreciseTimer.h"
#include "Platform/Error.h"
#include "Platform/URLError.h"
#include "TVKit/LGWebOS/LGWebOSError.h"
#include "TVKit/LGWebOS/LGWebOSMessages.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/PeerSecret.h"
#include "TVKit/PeerText.h"
#include "TVKit/TVIdentity.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/TVTrustDelegate.h"
#include "TVKit/TVURL.h"
#include "TVKit/TVWebSocket.h"

#include <QCoroFuture>
#include <QHash>
#include <QMutex>
#include <QWebSocket>
#include <algorithm>

namespace halvorane {

namespace {

// Wrapped as an exception pointer because the waiters are failed with one rather than by a throw.
std::exception_ptr noResponse() { return std::make_exception_ptr(TypedError<LGWebOSError>(LGWebOSError::noResponse)); }

// Must agree with connectPorts: 3001 is the encrypted port, and 3000 gives "ws".
QString schemeOf(int port) { return port == 3001 ? QStringLiteral("wss") : QStringLiteral("ws"); }

// The TV refused when the type is "error" or the payload's "returnValue" is false; its message, cut
// to a length fit for the log and the screen.
std::optional<QString> refusal(const LGWebOSMessages::Reply &reply) {
    // A missing or non-Boolean "returnValue" is no refusal; only an explicit false is.
    const QJsonValue returnValue = reply.payload.value(QStringLiteral("returnValue"));
    if (reply.type != u"error" && !(returnValue.isBool() && !returnValue.toBool()))
        return std::nullopt;
    // The reply's own error text comes first, then the payload's "errorText", then the plain word
    // "error", so a refusal has a message in each case.
    if (reply.error)
        return peerText(*reply.error);
    const QJsonValue text = reply.payload.value(QStringLiteral("errorText"));
    if (text.isString())
        return peerText(text.toString());
    return QStringLiteral("error");
}

// Keeps the level within 0 to 100: 130 is sent as 100 and -5 as 0.
QJsonObject volumePayload(qint64 volume) {
    return QJsonObject{{QStringLiteral("volume"), std::clamp<qint64>(volume, 0, 100)}};
}

QJsonObject mutePayload(bool muted) { return QJsonObject{{QStringLiteral("mute"), muted}}; }

} // namespace

LGWebOSSession::LGWebOSSession(QString host, std::optional<QString> pinnedFingerprint, std::optional<QString> keyID)
    : m_host(std::move(host)), m_pinnedFingerprint(std::move(pinnedFingerprint)), m_keyID(std::move(keyID)) {}

// Fails whatever is still waiting, so a coroutine suspended on a reply or a registration wakes
// with an error instead of sleeping for ever.
LGWebOSSession::~LGWebOSSession() {
    releaseTVWebSocket(m_task, QWebSocketProtocol::CloseCodeNormal);
    closeSession(noResponse());
}

std::shared_ptr<LGWebOSSession> LGWebOSSession::shared(const TVIdentity &identity) {
    static QMutex mutex;
    // Never emptied: a TV keeps its session (and its sockets) until the process ends.
    static auto *sessions = new QHash<QString, std::shared_ptr<LGWebOSSession>>;
    // Held over both lookup and creation, so two threads asking for the same TV cannot create two
    // sessions. The key joins udn and host, so a TV at a new host gets a new session.
    const QMutexLocker locker(&mutex);
    auto &session = (*sessions)[identity.udn + QLatin1Char('@') + identity.host];
    if (!session)
        session = std::make_shared<LGWebOSSession>(identity.host, identity.pinnedCertificate, identity.udn);
    return session;
}

QList<int> LGWebOSSession::connectPorts() const {
    // The plain port is for older TVs; a TV pinned to a certificate never falls back to it, so its
    // client key never travels unencrypted.
    if (m_pinnedFingerprint)
        return {3001};
    return {3001, 3000};
}

// Tries the ports in order and keeps the first that works. If 3001 fails and 3000 opens, the first
// error is only logged and m_port becomes 3000; if both fail, the caller gets the error of 3000.
QCoro::Task<> LGWebOSSession::connect(std::optional<QString> clientKey, bool allowPrompt) {
    // Without a key the TV would have to prompt, so a caller that does not allow a prompt is
    // turned away before a socket is opened.
    if (!clientKey && !allowPrompt)
        raise(LGWebOSError::notPaired);
    QPointer<LGWebOSSession> self(this);
    std::exception_ptr last;
    for (const int port : connectPorts()) {
        const QString scheme = schemeOf(port);
        const QUrl url = tvURL(scheme, m_host, port, QString());
        if (!url.isValid())
            continue;
        try {
            co_await openSocket(url, clientKey, allowPrompt);
            if (!self)
                raise(LGWebOSError::noResponse);
            m_port = port;
            co_return;
        } catch (const Error &error) {
            if (!self)
                throw;
            networkLog().info(QStringLiteral("LG: ") + scheme + u' ' + m_host + u':' + QString::number(port) +
                              QStringLiteral(" failed: ") + error.message());
            last = std::current_exception();
        }
    }
    // Still empty only when no port gave a valid URL, since a skipped port records no error.
    if (!last)
        raise(LGWebOSError::noResponse);
    std::rethrow_exception(last);
}

// Returns when the TV shows its prompt or registers at once, not when the user has answered;
// awaitPairing waits for that.
QCoro::Task<> LGWebOSSession::startPairing() { return connect(std::nullopt, true); }

QCoro::Task<> LGWebOSSession::openSocket(QUrl url, std::optional<QString> clientKey, bool allowPrompt) {
    QPointer<LGWebOSSession> self(this);
    // The new socket replaces the old one for good: the old one is closed, and whatever it still
    // receives (a late "Allow" on an earlier prompt) is never taken for this connection's.
    releaseTVWebSocket(m_task, QWebSocketProtocol::CloseCodeNormal);
    auto trust = std::make_shared<TVTrustDelegate>(m_pinnedFingerprint);
    QWebSocket *socket = makeTVWebSocket(*trust, this);
    // Set before opening, so messages pass the check in receive, and a later openSocket or
    // closeSession shows up as a changed m_task after the wait.
    m_task = socket;
    m_trust = trust;
    // Registration belongs to a connection, so a new socket has to earn it again.
    m_isRegistered = false;
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, socket](const QString &text) { receive(socket, text.toUtf8()); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this, socket](const QByteArray &bytes) { receive(socket, bytes); });

    // Armed before the register message goes out, so a fast TV's prompt or "registered" counts.
    std::optional<QFuture<std::optional<QString>>> prompt;
    if (allowPrompt)
        prompt = awaitRegistration(m_timeouts.prompt, true);
    try {
        co_await openTVWebSocket(socket, url, m_timeouts.request, trust);
    } catch (const Error &) {
        // Only the attempt that still owns m_task may clean up; otherwise it would end the wait of
        // the connection that replaced it.
        if (self && m_task == socket) {
            failRegistration(std::current_exception());
            releaseTVWebSocket(socket, QWebSocketProtocol::CloseCodeNormal);
            m_task = nullptr;
        }
        throw;
    }
    if (!self || m_task != socket)
        raise(LGWebOSError::noResponse);
    // Connected only once the socket is open, so a failed opening is reported by the exception
    // alone and not through socketEnded as well.
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] { socketEnded(socket); });
    if (!sendTextFrame(*socket, QString::fromUtf8(LGWebOSMessages::registerMessage(clientKey))))
        raise(URLError::networkConnectionLost);
    // Without a prompt the caller waits for the answer itself, through awaitRegistration in
    // registerWithStoredKey.
    if (!prompt)
        co_return;
    const std::optional<QString> key = co_await *prompt;
    if (key)
        networkLog().info(QStringLiteral("LG: registered without prompt"));
    else
        networkLog().info(QStringLiteral("LG: waiting for Allow on the TV"));
}

// With promptCounts, the TV's prompt already ends the wait, with no key. Without it, only
// "registered" or a failure does, and a session already registered answers at once with the key it
// holds.
QFuture<std::optional<QString>> LGWebOSSession::awaitRegistration(std::chrono::milliseconds timeout,
                                                                  bool promptCounts) {
    auto waiter = std::make_unique<Registration>();
    QFuture<std::optional<QString>> future = waiter->future();
    if (m_isRegistered && !promptCounts) {
        waiter->succeed(m_receivedKey);
        return future;
    }
    // One wait at a time: one that is replaced ends rather than waiting for ever.
    if (m_registerWaiter)
        m_registerWaiter->fail(noResponse());
    // Lets a timer recognise its own wait: when the timer of wait 4 fires after wait 5 has begun,
    // the numbers differ and wait 5 goes on.
    const int number = ++m_registerWaitID;
    m_registerWaiter = std::move(waiter);
    m_waitingForPrompt = promptCounts;
    PreciseTimer::singleShot(timeout, this, [this, number] {
        if (m_registerWaitID == number)
            failRegistration(noResponse());
    });
    return future;
}

void LGWebOSSession::finishRegistration(std::optional<QString> key) {
    // Taken out of the member first, so a second answer finds no waiter and does nothing.
    const std::unique_ptr<Registration> waiter = std::move(m_registerWaiter);
    if (!waiter)
        return;
    m_waitingForPrompt = false;
    waiter->succeed(std::move(key));
}

// Does nothing without a waiter, which lets closeSession and late timers call it without asking
// first.
void LGWebOSSession::failRegistration(std::exception_ptr error) {
    const std::unique_ptr<Registration> waiter = std::move(m_registerWaiter);
    if (!waiter)
        return;
    m_waitingForPrompt = false;
    waiter->fail(std::move(error));
}

void LGWebOSSession::handleRegistrationReply(const LGWebOSMessages::Reply &reply) {
    if (reply.type == u"registered") {
        const QJsonValue key = reply.payload.value(QStringLiteral("client-key"));
        // A key that could not be kept or sent back (huge, or not printable) is an answer that
        // cannot be used: the registration fails and nothing is kept.
        if (key.isString() && !isUsablePeerSecret(key.toString())) {
            networkLog().error(QStringLiteral("LG: registration failed: ") +
                               errorMessage(URLError::cannotParseResponse));
            failRegistration(std::make_exception_ptr(URLFailure(URLError::cannotParseResponse)));
            return;
        }
        // Set even when nobody is waiting: if the user presses Allow between startPairing and
        // awaitPairing, the later wait sees this flag and ends at once.
        m_isRegistered = true;
        // A "registered" reply without a key leaves an earlier received key in place.
        if (key.isString())
            m_receivedKey = key.toString();
        finishRegistration(m_receivedKey);
    } else if (reply.type == u"response") {
        // Ends only a wait that asked for the prompt. In awaitPairing's wait the prompt is no
        // result, and waiting goes on for "registered".
        if (reply.payload.value(QStringLiteral("pairingType")) == QLatin1String("PROMPT") && m_waitingForPrompt)
            finishRegistration(std::nullopt);
    } else if (reply.type == u"error") {
        const QString message = peerText(reply.error.value_or(QStringLiteral("error")));
        networkLog().error(QStringLiteral("LG: registration failed: ") + message);
        // With a key id, an error is taken as the TV no longer accepting this computer; without
        // one, as a declined pairing, passed on with the TV's message.
        if (m_keyID)
            failRegistration(std::make_exception_ptr(TypedError<LGWebOSError>(LGWebOSError::notPaired)));
        else
            failRegistration(std::make_exception_ptr(TypedError<LGWebOSError>(LGWebOSError::declined, message)));
    }
}

// Needs a connection made by startPairing, as it opens none itself. A missing key or port is
// reported as not paired.
QCoro::Task<LGWebOSSession::Pairing> LGWebOSSession::awaitPairing() {
    QPointer<LGWebOSSession> self(this);
    const std::optional<QString> key = co_await awaitRegistration(m_timeouts.pairing, false);
    if (!self || !key || !m_port)
        raise(LGWebOSError::notPaired);
    std::optional<QString> fingerprint;
    // The fingerprint stays empty when no certificate was seen, as on port 3000, where there is no
    // TLS.
    if (m_trust && m_trust->certificate().read())
        fingerprint = certificateFingerprint(*m_trust->certificate().read());
    networkLog().info(QStringLiteral("LG: paired with ") + m_host + QStringLiteral(" port=") +
                      QString::number(*m_port));
    const Pairing pairing{*key, fingerprint, *m_port};
    co_return pairing;
}

// The first caller does the work, and callers arriving meanwhile wait on its future and get the
// same outcome, so simultaneous requests open one connection and not several.
QCoro::Task<> LGWebOSSession::ensureRegistered() {
    if (m_isRegistered)
        co_return;
    if (m_registration) {
        // Concurrent callers share the registration under way.
        const QFuture<void> running = *m_registration;
        co_await running;
        co_return;
    }
    QPointer<LGWebOSSession> self(this);
    auto shot = std::make_shared<OneShot<void>>();
    m_registration = shot->future();
    std::exception_ptr failure;
    try {
        co_await registerWithStoredKey();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the outcome is published, so a call made after a failure starts a new attempt
    // instead of joining the finished one.
    if (self)
        m_registration.reset();
    if (failure) {
        shot->fail(failure);
        std::rethrow_exception(failure);
    }
    shot->succeed();
}

// Loads the key anew for each attempt. With no key id or no stored key, connect raises notPaired,
// as no prompt is allowed here.
QCoro::Task<> LGWebOSSession::registerWithStoredKey() {
    QPointer<LGWebOSSession> self(this);
    std::optional<QString> key;
    if (m_keyID)
        key = loadTVSecret(*m_keyID);
    co_await connect(key, false);
    if (!self)
        raise(LGWebOSError::noResponse);
    co_await awaitRegistration(m_timeouts.request, false);
}

QCoro::Task<QByteArray> LGWebOSSession::request(QString uri, std::optional<QJsonObject> payload) {
    QPointer<LGWebOSSession> self(this);
    co_await ensureRegistered();
    if (!self || !m_task)
        raise(LGWebOSError::noResponse);
    // The counter is not reset on reconnecting, so "halvorane_7" is not given out again and a late
    // reply cannot reach a newer request.
    const QString id = QStringLiteral("halvorane_") + QString::number(++m_nextID);
    // The entry must exist before the message goes out, because receive drops replies whose id it
    // does not find.
    auto &entry = m_pending[id];
    entry = std::make_unique<OneShot<QByteArray>>();
    const QFuture<QByteArray> answer = entry->future();
    PreciseTimer::singleShot(m_timeouts.request, this, [this, id] { failPending(id, noResponse()); });
    // A failed send resolves the entry instead of throwing here, so the entry is also removed and
    // the error comes out of the wait below.
    if (!sendTextFrame(*m_task, QString::fromUtf8(LGWebOSMessages::requestMessage(id, uri, payload))))
        failPending(id, std::make_exception_ptr(URLFailure(URLError::networkConnectionLost)));

    // From here on only locals are used, since the session may be gone when the answer arrives.
    const QByteArray bytes = co_await answer;
    const LGWebOSMessages::Reply reply = LGWebOSMessages::parseReply(bytes);
    if (const std::optional<QString> message = refusal(reply)) {
        networkLog().error(QStringLiteral("LG: ") + uri + QStringLiteral(" failed: ") + *message);
        raise(LGWebOSError::failed, *message);
    }
    co_return bytes;
}

// Whichever comes first, reply, timeout or close, removes the entry; the others then find nothing,
// so a waiter is resolved only once.
void LGWebOSSession::failPending(const QString &id, std::exception_ptr error) {
    const auto entry = m_pending.find(id);
    if (entry == m_pending.end())
        return;
    const std::unique_ptr<OneShot<QByteArray>> waiter = std::move(entry->second);
    m_pending.erase(entry);
    waiter->fail(std::move(error));
}

void LGWebOSSession::receive(QWebSocket *socket, const QByteArray &bytes) {
    if (socket != m_task)
        return; // a socket this session has let go
    LGWebOSMessages::Reply reply;
    try {
        reply = LGWebOSMessages::parseReply(bytes);
    } catch (const Error &) {
        // An unreadable message is dropped without ending the connection; a request it was meant
        // to answer runs into its timeout.
        return;
    }
    if (reply.id == QLatin1String(LGWebOSMessages::registerID)) {
        handleRegistrationReply(reply);
        return;
    }
    if (!reply.id)
        return;
    const auto entry = m_pending.find(*reply.id);
    if (entry == m_pending.end())
        return; // answered late, after its request gave up
    const std::unique_ptr<OneShot<QByteArray>> waiter = std::move(entry->second);
    m_pending.erase(entry);
    // Passes on the raw bytes even when the TV refused; request decides that after waking.
    waiter->succeed(bytes);
}

void LGWebOSSession::socketEnded(QWebSocket *socket) {
    if (socket != m_task || !m_trust)
        return;
    // Read before closeSession, which releases the socket that the reason is taken from.
    const std::exception_ptr error = webSocketFailure(*socket, *m_trust);
    networkLog().info(QStringLiteral("LG: disconnected from ") + m_host + QStringLiteral(" (") + messageOf(error) +
                      u')');
    closeSession(error);
}

void LGWebOSSession::closeSession(std::exception_ptr error) {
    releaseTVWebSocket(m_task, QWebSocketProtocol::CloseCodeNormal);
    m_task = nullptr;
    m_isRegistered = false;
    // Emptied in one step before the waiters are failed, so the loop runs over a map that nothing
    // else can change.
    auto pending = std::exchange(m_pending, {});
    for (auto &[id, waiter] : pending)
        waiter->fail(error);
    failRegistration(error);
}

// The session can be used again afterwards: the next request finds it unregistered and connects
// anew.
void LGWebOSSession::close() { closeSession(noResponse()); }

QCoro::Task<qint64> LGWebOSSession::readVolume() {
    const QByteArray bytes = co_await request(QStringLiteral("ssap://audio/getVolume"), std::nullopt);
    const std::optional<qint64> level = LGWebOSMessages::volumeLevel(LGWebOSMessages::parseReply(bytes).payload);
    if (!level)
        raise(URLError::cannotParseResponse);
    co_return *level;
}

QCoro::Task<> LGWebOSSession::writeVolume(qint64 volume) {
    const QByteArray bytes = co_await request(QStringLiteral("ssap://audio/setVolume"), volumePayload(volume));
    LGWebOSMessages::parseReply(bytes);
}

// Asks getVolume first and sends getStatus only when that reply holds no mute state; if neither
// does, the result is an error and not a guessed false.
QCoro::Task<bool> LGWebOSSession::readMute() {
    QPointer<LGWebOSSession> self(this);
    const QByteArray volume = co_await request(QStringLiteral("ssap://audio/getVolume"), std::nullopt);
    std::optional<bool> muted = LGWebOSMessages::muteState(LGWebOSMessages::parseReply(volume).payload);
    if (!muted) {
        if (!self)
            raise(LGWebOSError::noResponse);
        const QByteArray status = co_await request(QStringLiteral("ssap://audio/getStatus"), std::nullopt);
        muted = LGWebOSMessages::muteState(LGWebOSMessages::parseReply(status).payload);
    }
    if (!muted)
        raise(URLError::cannotParseResponse);
    co_return *muted;
}

// The reply's content is not needed, since request has already thrown if the TV refused.
QCoro::Task<> LGWebOSSession::writeMute(bool muted) {
    co_await request(QStringLiteral("ssap://audio/setMute"), mutePayload(muted));
}

} // namespace halvorane
