/*
 * Parses requests from each socket's own buffer, records them and lets the handler choose what
 * happens to the connection. Data runs from accept() to readFrom(), which cuts complete requests
 * out of the buffer and passes each reply to send() or stream(). Ordinary and cut replies may be
 * delayed by a timer, while silence, closing and streaming take effect at once. The sockets stay
 * children of m_server, where the destructor finds them.
 */
#include "support/FakeHTTPServer.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace halvorane::test {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

FakeHTTPServer::FakeHTTPServer(const QHostAddress &address, quint16 port, const TestCertificate *certificate,
                               QObject *parent)
    : QObject(parent), m_secure(certificate != nullptr) {
    if (certificate) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(certificate->serverConfiguration());
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // This signal comes when a socket is ready in the queue. Over TLS, newConnection can come
    // earlier, while the handshake is still running and there is nothing to take.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    m_server->listen(address, port);
}

// The connections go first, without telling this object, whose members are already going.
FakeHTTPServer::~FakeHTTPServer() {
    for (QTcpSocket *socket : m_server->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
        socket->disconnect(this);
        delete socket;
    }
}

void FakeHTTPServer::accept(QTcpSocket *socket) {
    ++m_connections;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    // Bytes that came before readyRead was connected would otherwise lie unread until more
    // arrived.
    if (socket->bytesAvailable() > 0)
        readFrom(socket);
}

void FakeHTTPServer::readFrom(QTcpSocket *socket) {
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One read may bring part of a request or several at once, so the loop runs until what is left
    // is incomplete and keeps that for the next read.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes below.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        request.secure = m_secure;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a name before the colon are skipped. A repeated header keeps its last
            // value.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // With the blank line at 100 and a Content-Length of 20, the request is complete at 124
        // bytes, 4 of them the separator.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);

        m_requests.append(request);
        emit requestReceived(request);
        const Reply reply = m_handler ? m_handler(request) : Reply{404, {}, {}, Reply::Kind::answer};
        switch (reply.kind) {
        case Reply::Kind::answer:
        case Reply::Kind::cut:
            // Silent, closed and streamed replies do not enter this count.
            m_mostUnanswered = std::max(m_mostUnanswered, ++m_unanswered);
            if (m_delay.count() == 0)
                send(socket, reply);
            else
                QTimer::singleShot(answerDelay(), socket, [this, socket, reply] { send(socket, reply); });
            // The connection is to close after a cut reply, so requests left in the buffer get no
            // answer.
            if (reply.kind == Reply::Kind::cut)
                return;
            break;
        case Reply::Kind::silence: break;
        // abort() can report the disconnection before it returns, and that removes the entry
        // `buffer` refers to, so the loop must not go on.
        case Reply::Kind::close: socket->abort(); return;
        case Reply::Kind::streamed: stream(socket, reply); return;
        }
    }
}

// In turn, each answer is due one delay after the later of now and the previous due time. With a
// delay of 100 ms, requests at 0 and 30 are due at 100 and 200, so the second waits 170; one at
// 500 waits just 100. Rounding up keeps an answer from being early.
std::chrono::milliseconds FakeHTTPServer::answerDelay() {
    if (!m_answersInTurn)
        return m_delay;
    const auto now = std::chrono::steady_clock::now();
    m_lastAnswer = std::max(now, m_lastAnswer) + m_delay;
    return std::chrono::ceil<std::chrono::milliseconds>(m_lastAnswer - now);
}

void FakeHTTPServer::send(QTcpSocket *socket, const Reply &reply) {
    --m_unanswered;
    // A delayed answer may find that the client has already gone.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    if (reply.kind != Reply::Kind::cut) {
        socket->write(head + reply.body);
        return;
    }
    // The header above announced the full size: a body of 100 bytes cut at 40 announces 100 and
    // sends 40.
    socket->write(head + reply.body.left(reply.sentBytes));
    socket->disconnectFromHost(); // once the bytes are out
}

// Writes a piece whenever the socket has little left to send, so the server itself holds little.
void FakeHTTPServer::stream(QTcpSocket *socket, const Reply &reply) {
    const StreamedBody body = reply.streamedBody;
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + reply.contentType + "\r\n";
    head += body.announcedLength ? "Content-Length: " + QByteArray::number(*body.announcedLength) + "\r\n"
                                 : QByteArray("Transfer-Encoding: chunked\r\n");
    socket->write(head + "\r\n");
    const bool chunked = !body.announcedLength;
    // Shared because each signal connection holds its own copy of `feed`, and all must count down
    // the same remainder. An empty optional means endless.
    auto left = std::make_shared<std::optional<qint64>>(body.length);
    auto *secure = qobject_cast<QSslSocket *>(socket);
    const auto feed = [this, socket, secure, chunked, left] {
        constexpr qint64 piece = 64 * 1024;
        // Tops the socket up to about 256 KiB. Over TLS, bytes already encrypted but not yet sent
        // have left bytesToWrite(), so they are added.
        while (socket->bytesToWrite() + (secure ? secure->encryptedBytesToWrite() : 0) < 4 * piece &&
               (!*left || **left > 0)) {
            const qint64 size = *left ? std::min(piece, **left) : piece;
            const QByteArray filler(size, ' ');
            // A chunk starts with its size in hexadecimal: a full piece of 65536 bytes is headed
            // "10000".
            socket->write(chunked ? QByteArray::number(size, 16) + "\r\n" + filler + "\r\n" : filler);
            m_bytesStreamed += size;
            if (*left)
                **left -= size;
            if (*left && **left == 0 && chunked)
                socket->write("0\r\n\r\n");
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, this, feed);
    if (secure)
        connect(secure, &QSslSocket::encryptedBytesWritten, this, feed);
    feed();
}

} // namespace halvorane::test
