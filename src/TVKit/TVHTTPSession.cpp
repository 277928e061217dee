#include "TVKit/TVHTTPSession.h"

#include "CoreKit/PreciseTimer.h"
#include "Platform/NetworkReachability.h"
#include "Platform/URLError.h"
#include "TVKit/NetworkLog.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <memory>

namespace halvorane {

using namespace std::chrono;

namespace {
// What the reply buffers before the session takes it.
constexpr qint64 readChunkSize = 64 * 1024;
} // namespace

TVHTTPSession::TVHTTPSession(NetworkReachability &reachability, QObject *parent)
    : QObject(parent), m_reachability(reachability) {
    m_manager.setAutoDeleteReplies(false);
    // TVs are on the local network: a desktop proxy (set for the internet) never carries their
    // traffic, and no request waits for the system's proxy lookup.
    m_manager.setProxy(QNetworkProxy::NoProxy);
}

TVHTTPSession &TVHTTPSession::shared() {
    static TVHTTPSession session(NetworkReachability::system());
    return session;
}

QCoro::Task<bool> TVHTTPSession::waitForRoute(QHostAddress address, steady_clock::time_point deadline) {
    QPointer<TVHTTPSession> self(this);
    while (!m_reachability.hasRoute(address)) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left <= milliseconds::zero())
            co_return false;
        co_await qCoro(&m_reachability, &NetworkReachability::changed, left);
        if (!self)
            co_return false;
    }
    co_return true;
}

QCoro::Task<TVHTTPSession::Reply> TVHTTPSession::send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                                      milliseconds timeout, HTTPBodyLimit limit) {
    // Plain HTTP only: a URL from outside (an SSDP location) must not read files or reach other schemes.
    if (request.url().scheme() != u"http" || request.url().host().isEmpty())
        raise(URLError::badURL);
    const auto deadline = steady_clock::now() + m_resourceLimit;
    const QString host = request.url().host();
    const QHostAddress address(host);
    QPointer<TVHTTPSession> self(this);
    bool waited = false;
    for (;;) {
        // The caller's time-out, never beyond the session's limit.
        const auto left = std::max(duration_cast<milliseconds>(deadline - steady_clock::now()), milliseconds(1));
        std::optional<Reply> reply;
        try {
            reply = co_await exchange(request, verb, body, std::min(timeout, left), limit);
        } catch (const URLFailure &failure) {
            // Only a connection that failed for want of a route waits for the network.
            if (!self || failure.kind() == URLError::timedOut || address.isNull() || m_reachability.hasRoute(address))
                throw;
        }
        if (reply)
            co_return std::move(*reply);
        if (!waited)
            networkLog().info(QStringLiteral("TV request waiting for the network: ") + host);
        waited = true;
        const bool routed = co_await waitForRoute(address, deadline);
        if (!self)
            raise(URLError::cancelled);
        if (!routed)
            raise(URLError::timedOut);
    }
}

QCoro::Task<TVHTTPSession::Reply> TVHTTPSession::exchange(QNetworkRequest request, QByteArray verb, QByteArray body,
                                                          milliseconds timeout, HTTPBodyLimit limit) {
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(0);
    QNetworkReply *reply = verb == "GET"    ? m_manager.get(request)
                           : verb == "POST" ? m_manager.post(request, body)
                                            : m_manager.sendCustomRequest(request, verb, body);
    // Deleted later (the coroutine resumes inside the reply's own signal), unless the manager took it.
    const auto release = qScopeGuard([owned = QPointer<QNetworkReply>(reply)] {
        if (owned)
            owned->deleteLater();
    });
    QPointer<TVHTTPSession> self(this);
    const QByteArray received = co_await readReplyBody(reply, timeout, limit);
    if (!self)
        raise(URLError::cancelled); // the session's manager took its replies with it
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            raise(urlError(reply->error()));
        co_return Reply{std::nullopt, received, std::nullopt};
    }
    const QByteArray server = reply->rawHeader("Server"); // looked up without regard to case
    co_return Reply{status.toInt(), received, reply->hasRawHeader("Server") ? std::optional(server) : std::nullopt};
}

QCoro::Task<QByteArray> readReplyBody(QNetworkReply *reply, milliseconds timeout, HTTPBodyLimit limit) {
    // The body read so far and why the reply was aborted, if it was; the handlers outlive this
    // frame, so they share it.
    enum class Abort { none, timedOut, tooLarge };
    struct Transfer {
        QByteArray body;
        Abort aborted = Abort::none;
    };
    auto transfer = std::make_shared<Transfer>();
    const auto abort = [reply, transfer](Abort why) {
        transfer->aborted = why;
        reply->abort(); // finishes the reply at once; nothing after this may touch the frame
    };
    PreciseTimer::singleShot(timeout, reply, [abort] { abort(Abort::timedOut); });
    // An announced length over the limit ends the reply before its body comes; otherwise the body
    // is taken as it arrives (the reply's own buffer stays small) and ends the reply once it has
    // passed the limit.
    reply->setReadBufferSize(readChunkSize);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, abort, bytes = limit.bytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > bytes)
            abort(Abort::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, abort, bytes = limit.bytes] {
        transfer->body += reply->readAll();
        if (transfer->body.size() > bytes)
            abort(Abort::tooLarge);
    });
    co_await reply;

    if (transfer->aborted == Abort::timedOut)
        raise(URLError::timedOut);
    if (transfer->aborted == Abort::tooLarge)
        std::rethrow_exception(limit.tooLarge);
    // A link that failed, even after the answer began (closed before the announced length), gave
    // no answer: what came of the body is not taken for the whole. Qt numbers these errors below 100.
    if (reply->error() != QNetworkReply::NoError && reply->error() <= QNetworkReply::UnknownNetworkError)
        raise(urlError(reply->error()));
    co_return transfer->body + reply->readAll();
}

QCoro::Task<TVHTTPSession::Reply> TVHTTPSession::get(QUrl url, milliseconds timeout, HTTPBodyLimit limit) {
    return send(QNetworkRequest(url), QByteArrayLiteral("GET"), {}, timeout, std::move(limit));
}

QCoro::Task<TVHTTPSession::Reply> TVHTTPSession::send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                                      milliseconds timeout) {
    const HTTPBodyLimit standard;
    return send(std::move(request), std::move(verb), std::move(body), timeout, standard);
}

QCoro::Task<TVHTTPSession::Reply> TVHTTPSession::get(QUrl url, milliseconds timeout) {
    const HTTPBodyLimit standard;
    return get(std::move(url), timeout, standard);
}

} // namespace halvorane
