#include "TVKit/TVHTTPSession.h"

#include "Platform/NetworkReachability.h"
#include "Platform/URLError.h"
#include "TVKit/NetworkLog.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <memory>

namespace halvorane {

using namespace std::chrono;

TVHTTPSession::TVHTTPSession(NetworkReachability &reachability, QObject *parent)
    : QObject(parent), m_reachability(reachability) {
    m_manager.setAutoDeleteReplies(false);
}

TVHTTPSession &TVHTTPSession::shared() {
    static TVHTTPSession session(NetworkReachability::system());
    return session;
}

QCoro::Task<bool> TVHTTPSession::waitForNetwork(QUrl url, steady_clock::time_point deadline) {
    if (m_reachability.isOnline())
        co_return true;
    const QString host = url.host();
    networkLog().info(QStringLiteral("TV request waiting for the network: ") +
                      (host.isEmpty() ? QStringLiteral("unknown host") : host));
    QPointer<TVHTTPSession> self(this);
    while (!m_reachability.isOnline()) {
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
                                                      milliseconds timeout) {
    // Plain HTTP only: a URL from outside (an SSDP location) must not read files or reach other schemes.
    if (request.url().scheme() != u"http")
        raise(URLError::badURL);
    const auto deadline = steady_clock::now() + m_resourceLimit;
    QPointer<TVHTTPSession> self(this);
    const bool online = co_await waitForNetwork(request.url(), deadline);
    if (!self)
        raise(URLError::cancelled);
    if (!online)
        raise(URLError::timedOut);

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

    // The caller's time-out, never beyond the session's limit; an aborted reply reads as timed out.
    auto timedOut = std::make_shared<bool>(false);
    const auto left = std::max(duration_cast<milliseconds>(deadline - steady_clock::now()), milliseconds(1));
    QTimer::singleShot(std::min(timeout, left), reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    co_await reply;
    if (!self)
        raise(URLError::cancelled); // the session's manager took its replies with it

    if (*timedOut)
        raise(URLError::timedOut);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            raise(urlError(reply->error()));
        co_return Reply{std::nullopt, reply->readAll(), std::nullopt};
    }
    const QByteArray server = reply->rawHeader("Server"); // looked up without regard to case
    co_return Reply{status.toInt(), reply->readAll(),
                    reply->hasRawHeader("Server") ? std::optional(server) : std::nullopt};
}

QCoro::Task<TVHTTPSession::Reply> TVHTTPSession::get(QUrl url, milliseconds timeout) {
    co_return co_await send(QNetworkRequest(url), QByteArrayLiteral("GET"), {}, timeout);
}

} // namespace halvorane
