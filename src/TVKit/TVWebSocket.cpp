#include "TVKit/TVWebSocket.h"

#include "CoreKit/OneShot.h"
#include "CoreKit/PreciseTimer.h"
#include "Platform/URLError.h"
#include "TVKit/TVError.h"
#include "TVKit/TVHTTPSession.h"

#include <QCoroFuture>
#include <QNetworkProxy>

namespace halvorane {

QWebSocket *makeTVWebSocket(TVTrustDelegate &trust, QObject *parent) {
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent);
    socket->setMaxAllowedIncomingMessageSize(HTTPBodyLimit::defaultBytes);
    socket->setMaxAllowedIncomingFrameSize(HTTPBodyLimit::defaultBytes);
    socket->setSslConfiguration(TVTrustDelegate::sslConfiguration());
    socket->setProxy(QNetworkProxy::NoProxy); // a TV is on the local network, never behind a proxy
    trust.install(socket);
    return socket;
}

QCoro::Task<> openTVWebSocket(QWebSocket *socket, QUrl url, std::chrono::milliseconds timeout,
                              std::shared_ptr<TVTrustDelegate> trust) {
    // The handlers go with this frame; the socket's own users keep theirs.
    QObject scope;
    auto opened = std::make_shared<OneShot<void>>();
    QObject::connect(socket, &QWebSocket::connected, &scope, [opened] { opened->succeed(); });
    const auto failed = [opened, socket, trust] { opened->fail(webSocketFailure(*socket, *trust)); };
    // A refused connection or handshake reports its error, sometimes after the disconnection and
    // sometimes without one: the error, when there is one, is the failure.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &scope, failed);
    QObject::connect(socket, &QWebSocket::disconnected, &scope, failed, Qt::QueuedConnection);
    PreciseTimer::singleShot(timeout, &scope,
                             [opened] { opened->fail(std::make_exception_ptr(URLFailure(URLError::timedOut))); });
    socket->open(url);
    co_await opened->future();
}

std::exception_ptr webSocketFailure(const QWebSocket &socket, const TVTrustDelegate &trust) {
    if (trust.certificateChanged())
        return std::make_exception_ptr(TVFailure(TVError::certificateChanged));
    // A message over the limit is cut off with 1009; the rest of its frames then break the protocol
    // (1002), as would a TV that sends no valid WebSocket frames or text (1007).
    switch (socket.closeCode()) {
    case QWebSocketProtocol::CloseCodeTooMuchData:
    case QWebSocketProtocol::CloseCodeProtocolError:
    case QWebSocketProtocol::CloseCodeWrongDatatype:
        return std::make_exception_ptr(URLFailure(URLError::cannotParseResponse));
    default: break;
    }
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
