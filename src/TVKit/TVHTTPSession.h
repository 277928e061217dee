#pragma once
// The one HTTP session for plain requests to TVs (UPnP descriptions and SOAP, Roku, Samsung, Sony,
// discovery), over one QNetworkAccessManager so connections to a TV are kept open and reused.
// A request is always sent; only when its connection fails because no route leads to the TV does it
// wait for the network (logged once) and try again. The whole request, waiting included, is limited
// to 15 s, and each caller gives its own time-out for the exchange. No proxy is ever used. Main thread only.

#include "Platform/URLError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <chrono>
#include <exception>
#include <optional>

namespace halvorane {

class NetworkReachability;

// How large the body of a reply to a TV request may be, and the error a larger one fails with: the
// caller's own parse error. The reply is aborted as soon as its announced length or the bytes
// received pass the limit, so a peer cannot make the program hold more.
struct HTTPBodyLimit {
    // Unless a caller needs more: a device description or a SOAP reply is a few kilobytes.
    static constexpr qint64 defaultBytes = 1024 * 1024;

    qint64 bytes = defaultBytes;
    std::exception_ptr tooLarge = std::make_exception_ptr(URLFailure(URLError::cannotParseResponse));
};

// Waits for a reply under way and hands back its body, ending it as `timedOut` once the time-out has
// passed and with the limit's error once its body passes the limit. A link that fails, before or
// during the body (closed before the announced length), throws its `URLFailure`: a body cut short is
// no answer. Every TV reply is read through it: this session's, and those of sessions of their own
// (pinned HTTPS). The caller owns the reply and reads its status and its other errors afterwards.
QCoro::Task<QByteArray> readReplyBody(QNetworkReply *reply, std::chrono::milliseconds timeout, HTTPBodyLimit limit);

class TVHTTPSession : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds resourceTimeout{15000};

    struct Reply {
        std::optional<int> status; // none when the answer was not HTTP
        QByteArray body;
        std::optional<QByteArray> server; // the "Server" header of an HTTP answer
    };

    explicit TVHTTPSession(NetworkReachability &reachability, QObject *parent = nullptr);

    // The program's session, made on first use.
    static TVHTTPSession &shared();

    // Sends one request (http URLs with a host only; others fail with `badURL`). An HTTP answer of any status is a
    // reply; a transport failure throws a `URLFailure` (`timedOut` when the caller's time-out or the session's limit
    // runs out), and a body larger than the limit throws the limit's error.
    QCoro::Task<Reply> send(QNetworkRequest request, QByteArray verb, QByteArray body,
                            std::chrono::milliseconds timeout, HTTPBodyLimit limit);
    QCoro::Task<Reply> get(QUrl url, std::chrono::milliseconds timeout, HTTPBodyLimit limit);
    // The same with the default limit. (Not default arguments: g++ 12 destroys a coroutine's
    // defaulted class argument twice.)
    QCoro::Task<Reply> send(QNetworkRequest request, QByteArray verb, QByteArray body,
                            std::chrono::milliseconds timeout);
    QCoro::Task<Reply> get(QUrl url, std::chrono::milliseconds timeout);

    // The limit of a whole request; the product's is `resourceTimeout` (tests shorten it).
    void setResourceLimit(std::chrono::milliseconds limit) { m_resourceLimit = limit; }

private:
    // One request and its reply; a transport failure throws.
    QCoro::Task<Reply> exchange(QNetworkRequest request, QByteArray verb, QByteArray body,
                                std::chrono::milliseconds timeout, HTTPBodyLimit limit);
    // Waits until the address has a route or the deadline passes; false when none came.
    QCoro::Task<bool> waitForRoute(QHostAddress address, std::chrono::steady_clock::time_point deadline);

    NetworkReachability &m_reachability;
    QNetworkAccessManager m_manager;
    std::chrono::milliseconds m_resourceLimit = resourceTimeout;
};

} // namespace halvorane
