#include "TVKit/TVWebSocket.h"

#include "CoreKit/OneShot.h"
#include "Platform/URLError.h"
#include "TVKit/TVError.h"
#include "TVKit/TVHTTPSession.h"

#include <QCoroFuture>
#include <QTimer>

namespace halvorane {

QWebSocket *makeTVWebSocket(TVTrustDelegate &trust, QObject *parent) {
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent);
    socket->setMaxAllowedIncomingMessageSize(HTTPBodyLimit::defaultBytes);
    socket->setMaxAllowedIncomingFrameSize(HTTPBodyLimit::defaultBytes);
    socket->setSslConfiguration(TVTrustDelegate::sslConfiguration());
    trust.install(socket);
    return socket;
}

QCoro::Task<> openTVWebSocket(QWebSocket *socket, QUrl url, std::chrono::milliseconds timeout,
                              std::shared_ptr<TVTrustDelegate> trust) {
    // The handlers go with this frame; the socket's own users keep theirs.
    QObject scope;
    auto opened = std::make_shared<OneShot<void>>();
    QObject::connect(socket, &QWebSocket::connected, &scope, [opened] { opened->succeed(); });
    QObject::connect(socket, &QWebSocket::disconnected, &scope,
                     [opened, socket, trust] { opened->fail(webSocketFailure(*socket, *trust)); });
    QTimer::singleShot(timeout, &scope,
                       [opened] { opened->fail(std::make_exception_ptr(URLFailure(URLError::timedOut))); });
    socket->open(url);
    co_await opened->future();
}

std::exception_ptr webSocketFailure(const QWebSocket &socket, const TVTrustDelegate &trust) {
    if (trust.certificateChanged())
        return std::make_exception_ptr(TVFailure(TVError::certificateChanged));
    if (socket.closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        return std::make_exception_ptr(URLFailure(URLError::cannotParseResponse));
    const URLError kind = urlError(socket.error());
    return std::make_exception_ptr(URLFailure(kind == URLError::unknown ? URLError::networkConnectionLost : kind));
}

bool sendTextFrame(QWebSocket &socket, const QString &text) {
    return socket.state() == QAbstractSocket::ConnectedState && socket.sendTextMessage(text) > 0;
}

void releaseTVWebSocket(QWebSocket *socket, QWebSocketProtocol::CloseCode code) {
    if (!socket)
        return;
    socket->disconnect();
    if (socket->state() == QAbstractSocket::ConnectedState) {
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close(code);
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        return;
    }
    socket->abort();
    socket->deleteLater();
}

} // namespace halvorane
