/*
 * Sends keys and typed text to a Samsung TV over a web socket kept open between keys, and opens
 * apps and reads the device description over plain HTTP. sendRemoteKey uses the open channel or
 * has connect make one: connect probes the port, waits in awaitAnswer for the TV's verdict and
 * lets handleAnswer update the stored pairing. m_task and m_trust are set together once the TV has
 * allowed the channel, and closeRemote clears both. The driver may be destroyed during a wait, so
 * sendRemoteKey and connect check a QPointer before they touch members again.
 */
#include "TVKit/Samsung/SamsungRemote.h"

#include "CoreKit/OneShot.h"
#include "CoreKit/PreciseTimer.h"
#include "Platform/Error.h"
#include "Platform/JSONError.h"
#include "Platform/URLError.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/PeerText.h"
#include "TVKit/PortProbe.h"
#include "TVKit/Samsung/SamsungRemoteError.h"
#include "TVKit/TVHTTPSession.h"
#include "TVKit/TVTrustDelegate.h"
#include "TVKit/TVURL.h"
#include "TVKit/TVWebSocket.h"

#include <QCoroFuture>
#include <QJsonObject>
#include <QWebSocket>

namespace halvorane {

namespace {

using namespace std::chrono_literals;

// A missing or non-string field becomes "?", so a description that lacks one is still usable.
QString infoString(const QJsonObject &device, const QString &key) {
    const QJsonValue value = device.value(key);
    return value.isString() ? value.toString() : QStringLiteral("?");
}

// The description's "device" object; throws when the body has none.
SamsungInfo samsungInfo(const QByteArray &body) {
    const QJsonObject top = parseJSON(body).object();
    const QJsonValue device = top.value(QStringLiteral("device"));
    if (top.isEmpty() || !device.isObject())
        raise(URLError::cannotParseResponse);
    const QJsonObject object = device.toObject();
    return {infoString(object, QStringLiteral("modelName")), infoString(object, QStringLiteral("name")),
            infoString(object, QStringLiteral("networkType"))};
}

} // namespace

SamsungRemote::SamsungRemote(QString host, QString tvID) : m_host(std::move(host)), m_tvID(std::move(tvID)) {
    // Single shot: the timer closes the channel once, and the next sent message starts it again.
    m_idleClose.setSingleShot(true);
    QObject::connect(&m_idleClose, &QTimer::timeout, this, &SamsungRemote::closeRemote);
}

SamsungRemote::~SamsungRemote() { closeRemote(); }

// True only when this key's connection brought a token that differs from the stored one. App
// launches go over HTTP and leave the channel and its idle timer alone; a key with no message for
// this TV gives false without connecting.
QCoro::Task<bool> SamsungRemote::sendRemoteKey(TVRemoteKey key) {
    if (const auto app = key.appValue()) {
        co_await openApp(*app);
        co_return false;
    }
    QByteArray message;
    const QString description = key.description();
    if (const auto text = key.textValue())
        message = samsungTextMessage(*text);
    else if (key.plainKey() == TVRemoteKey::Plain::textEnd)
        message = samsungTextEndMessage();
    else if (const auto code = key.keyName())
        message = samsungKeyMessage(*code);
    else
        co_return false;
    const QString frame = QString::fromUtf8(message);

    QPointer<SamsungRemote> self(this);
    // Stopped so that the idle close cannot fire while this key is on its way; scheduleIdleClose
    // starts the timer again after the send.
    m_idleClose.stop();
    bool granted = false;
    if (!m_task || !sendTextFrame(*m_task, frame)) {
        // No channel, or one that failed: one new connection and one more send.
        closeRemote();
        // This can last as long as the user takes to answer on the TV, so the driver may be gone
        // afterwards; `self` is checked before m_task is read.
        granted = co_await connect();
        if (!self)
            raise(SamsungRemoteError::noResponse);
        // A second failure is final: a key is tried at most twice, with one new connection.
        if (!m_task || !sendTextFrame(*m_task, frame))
            raise(URLError::networkConnectionLost);
    }
    scheduleIdleClose(description);
    co_return granted;
}

void SamsungRemote::scheduleIdleClose(const QString &description) {
    networkLog().info(QStringLiteral("Samsung remote: ") + description + QStringLiteral(" sent to ") + m_host);
    PreciseTimer::start(m_idleClose, m_timeouts.idleClose);
}

// Also runs with no channel open, from the destructor and before a first connection, so
// releaseTVWebSocket must accept a null m_task. The socket is released before the trust delegate
// it was made with.
void SamsungRemote::closeRemote() {
    m_idleClose.stop();
    releaseTVWebSocket(m_task, QWebSocketProtocol::CloseCodeNormal);
    m_task = nullptr;
    m_trust.reset();
}

QCoro::Task<bool> SamsungRemote::connect() {
    QPointer<SamsungRemote> self(this);
    const std::optional<SamsungPairing> stored = loadSamsungPairing(m_tvID);
    std::optional<QString> storedToken;
    if (stored)
        storedToken = stored->token;
    // Built first: a host that could change where the request goes is never probed either.
    const std::optional<QUrl> url = samsungSocketURL(m_host, clientAppName(), storedToken);
    if (!url)
        raise(URLError::badURL);
    // A TV that is off or unreachable fails here, before a socket is made and the long wait for an
    // answer begins.
    const bool open = co_await PortProbe::isOpen(m_host, 8002);
    if (!self || !open)
        raise(SamsungRemoteError::noResponse);

    std::optional<QString> pin;
    // With a stored pairing the delegate gets the fingerprint saved earlier; on a first pairing
    // there is none to compare with.
    if (stored)
        pin = stored->certificate;
    auto trust = std::make_shared<TVTrustDelegate>(pin);
    QWebSocket *socket = makeTVWebSocket(*trust, this);
    if (!storedToken)
        networkLog().info(QStringLiteral("Samsung remote: pairing with ") + m_host +
                          QStringLiteral(", waiting for Allow on the TV"));
    std::optional<Answer> answer;
    // The failure is kept and dealt with after the block, so that the check for a destroyed driver
    // comes first on success and failure alike.
    std::exception_ptr failure;
    try {
        answer = co_await awaitAnswer(socket, *url, trust);
        // Inside the try block, so that a refusal by the TV releases the socket just as a failed
        // connection does.
        if (self)
            handleAnswer(*answer, stored, trust->certificate().read());
    } catch (const Error &) {
        failure = std::current_exception();
    }
    if (!self)
        raise(SamsungRemoteError::noResponse);
    if (failure) {
        // The socket is not in m_task yet, so closeRemote would not release it.
        releaseTVWebSocket(socket, QWebSocketProtocol::CloseCodeGoingAway);
        // A changed certificate takes precedence over whatever error the broken handshake
        // produced, so the caller learns the real cause.
        if (trust->certificateChanged())
            raise(SamsungRemoteError::certificateChanged);
        std::rethrow_exception(failure);
    }
    m_task = socket;
    m_trust = trust;
    // With no stored token an answer carrying "a" gives true; with "a" stored, the same answer
    // gives false, as does one without a token.
    co_return answer->token && (!storedToken || *storedToken != *answer->token);
}

QCoro::Task<SamsungRemote::Answer> SamsungRemote::awaitAnswer(QWebSocket *socket, QUrl url,
                                                              std::shared_ptr<TVTrustDelegate> trust) {
    // The handlers go with this frame; the channel, once answered, is the driver's.
    QObject scope;
    // Shared by the handlers below; the first to finish it decides the result, whether that is an
    // event, a disconnect or the time-out.
    auto answered = std::make_shared<OneShot<Answer>>();
    const QString host = m_host;
    const auto noAnswer = [answered, host](const QString &why) {
        // Without this check, a disconnect after the verdict would log a false "no answer".
        if (answered->isDone())
            return;
        networkLog().info(QStringLiteral("Samsung remote: no answer from ") + host + QStringLiteral(": ") + why);
        answered->fail(std::make_exception_ptr(TypedError<SamsungRemoteError>(SamsungRemoteError::noResponse)));
    };
    const auto receive = [answered](const QByteArray &bytes) {
        if (answered->isDone())
            return;
        SamsungEvent event;
        try {
            event = parseSamsungEvent(bytes);
        } catch (const Error &) {
            // An event that cannot be read ends the wait with the parser's own error, not with
            // noResponse.
            answered->fail(std::current_exception());
            return;
        }
        if (samsungAnswerEvents().contains(event.event)) {
            answered->succeed(Answer{event.event, event.token});
            return;
        }
        networkLog().info(QStringLiteral("Samsung remote: ") + peerText(event.event));
    };
    QObject::connect(socket, &QWebSocket::textMessageReceived, &scope,
                     [receive](const QString &text) { receive(text.toUtf8()); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, &scope, receive);
    QObject::connect(socket, &QWebSocket::disconnected, &scope,
                     [noAnswer, socket, trust] { noAnswer(messageOf(webSocketFailure(*socket, *trust))); });
    // The watchdog covers the handshake and the user's answer on the TV.
    PreciseTimer::singleShot(m_timeouts.answer, &scope, [noAnswer] { noAnswer(errorMessage(URLError::timedOut)); });
    try {
        co_await openTVWebSocket(socket, url, m_timeouts.answer, trust);
    } catch (const Error &error) {
        // Does nothing if a handler has already settled the result. Otherwise it fails the
        // one-shot, so the await below cannot hang after a failed opening.
        noAnswer(error.message());
    }
    const Answer answer = co_await answered->future();
    co_return answer;
}

void SamsungRemote::handleAnswer(const Answer &answer, const std::optional<SamsungPairing> &stored,
                                 const std::optional<QSslCertificate> &certificate) {
    if (answer.event != u"ms.channel.connect") {
        networkLog().error(QStringLiteral("Samsung remote: not allowed (") + answer.event + u')');
        // Drops the token but keeps the certificate: the next connection asks for permission
        // afresh and still expects the same TV.
        if (stored)
            saveSamsungPairing(m_tvID, std::nullopt, stored->certificate);
        raise(SamsungRemoteError::notAllowed);
    }
    if (!certificate)
        return;
    // An answer may come without a token; the stored one is then kept instead of being erased by
    // the save.
    std::optional<QString> token = answer.token;
    if (!token && stored)
        token = stored->token;
    const SamsungPairing pairing{token, certificateFingerprint(*certificate)};
    // Written only on a change, so a reconnection with the same token and certificate leaves the
    // keychain alone.
    if (stored != pairing)
        saveSamsungPairing(m_tvID, pairing.token, pairing.certificate);
}

QCoro::Task<> SamsungRemote::openApp(TVApp app) {
    const QString name = TVAppInfo::caseName(app);
    // Copied because the driver may be gone after the await; from there on only locals are used.
    const QString host = m_host;
    const std::optional<QUrl> url = samsungAppURL(app, host);
    if (!url)
        raise(URLError::badURL);
    TVHTTPSession::Reply reply;
    try {
        reply = co_await TVHTTPSession::shared().send(QNetworkRequest(*url), QByteArrayLiteral("POST"), QByteArray(),
                                                      appLaunchTimeout);
    } catch (const Error &error) {
        networkLog().info(QStringLiteral("Samsung app ") + name + QStringLiteral(": no answer from ") + host +
                          QStringLiteral(": ") + error.message());
        raise(SamsungRemoteError::noResponse);
    }
    // A reply without a status counts as 0, falls outside 200 to 299 and is reported as
    // appNotOpened.
    const int status = reply.status.value_or(0);
    if (status < 200 || status > 299) {
        networkLog().error(QStringLiteral("Samsung app ") + name + QStringLiteral(": HTTP ") + QString::number(status));
        raise(SamsungRemoteError::appNotOpened);
    }
    networkLog().info(QStringLiteral("Samsung app ") + name + QStringLiteral(": opened on ") + host);
}

QCoro::Task<SamsungInfo> fetchSamsungInfo(QString host) {
    const QUrl url = tvURL(QStringLiteral("http"), host, 8001, QStringLiteral("/api/v2/"));
    if (!url.isValid())
        raise(URLError::badURL);
    // Gives up after 2 s. Unlike in openApp, a network error reaches the caller unchanged.
    const TVHTTPSession::Reply reply = co_await TVHTTPSession::shared().get(url, 2000ms);
    const SamsungInfo info = samsungInfo(reply.body);
    co_return info;
}

} // namespace halvorane
