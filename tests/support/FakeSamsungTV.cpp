/*
 * Runs three servers on one address: a secure WebSocket for the remote channel and two plain HTTP
 * ones for the description and app requests. A new socket gets a number, is recorded, and is then
 * answered by its token or by the pairing mode; an open prompt waits in m_prompting until allow or
 * refuse settles it. HTTP requests are gathered per socket, recorded, answered once and closed,
 * unless the reply is scripted to be silent.
 */
#include "support/FakeSamsungTV.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

namespace halvorane::test {

namespace {

QByteArray channelEvent(const QString &name, const QJsonObject &data = {}) {
    return QJsonDocument(QJsonObject{{"event", name}, {"data", data}}).toJson(QJsonDocument::Compact);
}

// Without a token the member is left out altogether, not sent as null.
QByteArray connectEvent(const std::optional<QString> &token) {
    QJsonObject data{{"id", "f00d"}, {"clients", QJsonArray()}};
    if (token)
        data.insert("token", *token);
    return channelEvent("ms.channel.connect", data);
}

} // namespace

FakeSamsungTV::FakeSamsungTV(const TestCertificate &certificate, const QHostAddress &address, QObject *parent)
    : QObject(parent), m_address(address), m_remote(QStringLiteral("fake Samsung"), QWebSocketServer::SecureMode) {
    m_remote.setSslConfiguration(certificate.serverConfiguration());
    connect(&m_remote, &QWebSocketServer::newConnection, this, &FakeSamsungTV::accept);
    m_remote.listen(address, remotePort);
    serveHTTP(&m_info);
    serveHTTP(&m_netflix);
    m_info.listen(address, 8001);
    m_netflix.listen(address, 8080);
}

FakeSamsungTV::~FakeSamsungTV() {
    // The servers (members) close their sockets after this object's lists are gone.
    for (QWebSocket *socket : findChildren<QWebSocket *>())
        socket->disconnect(this);
}

// Listens again on the same address and port, so a client that reconnects there meets the new
// certificate.
void FakeSamsungTV::setCertificate(const TestCertificate &certificate) {
    m_remote.close();
    m_remote.setSslConfiguration(certificate.serverConfiguration());
    m_remote.listen(m_address, remotePort);
}

void FakeSamsungTV::accept() {
    while (QWebSocket *socket = m_remote.nextPendingConnection()) {
        socket->setParent(this);
        // The number indexes both lists and is kept by the handlers below, so entries must stay in
        // place even after a socket closes.
        const int number = m_sockets.size();
        m_sockets.append(socket);
        m_connections.append(Connection{socket->requestUrl(), {}, std::nullopt});
        connect(socket, &QWebSocket::textMessageReceived, this, [this, number](const QString &text) {
            m_connections[number].frames.append(text);
            emit frameReceived(text);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, number, socket] {
            m_connections[number].closeCode = socket->closeCode();
            // A closed connection no longer counts as prompting, so a later allow() does not learn
            // the token on its account.
            m_prompting.removeAll(number);
        });
        // Emitted before the answer, so a directly connected slot can still change how this
        // connection is answered.
        emit connectionOpened();
        answer(number);
    }
}

void FakeSamsungTV::answer(int connection) {
    for (const QByteArray &bytes : prelude)
        send(connection, bytes);
    // Takes the place of the token check and the pairing mode, so no prompt is opened either.
    if (rawAnswer) {
        send(connection, *rawAnswer);
        return;
    }
    // Decoded in full, so a token sent as a%2Bb matches a+b in knownTokens.
    const QString token = QUrlQuery(m_connections[connection].url).queryItemValue("token", QUrl::FullyDecoded);
    if (knownTokens.contains(token)) {
        send(connection, connectEvent(connectCarriesToken ? std::optional(token) : std::nullopt));
        return;
    }
    switch (pairing) {
    case Pairing::prompt: m_prompting.append(connection); break;
    case Pairing::refuse: send(connection, channelEvent("ms.channel.unauthorized")); break;
    case Pairing::timeOut: send(connection, channelEvent("ms.channel.timeOut")); break;
    case Pairing::silent: break;
    }
}

void FakeSamsungTV::allow() {
    // The list is emptied before anything is sent, so a prompt is answered once. Two open prompts
    // add issuedToken twice, which the contains check does not mind.
    for (const int connection : std::exchange(m_prompting, {})) {
        knownTokens.append(issuedToken);
        send(connection, connectEvent(issuedToken));
    }
}

void FakeSamsungTV::refuse() {
    for (const int connection : std::exchange(m_prompting, {}))
        send(connection, channelEvent("ms.channel.unauthorized"));
}

void FakeSamsungTV::send(int connection, const QByteArray &bytes) {
    // A number out of range gives null here, and a socket that is closing or closed is skipped.
    QWebSocket *socket = m_sockets.value(connection);
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->sendTextMessage(QString::fromUtf8(bytes));
}

QList<QJsonObject> FakeSamsungTV::commands() const {
    QList<QJsonObject> all;
    // Grouped by connection, not by arrival across connections. A frame that is not JSON or has no
    // params gives an empty object, so the result has one entry per frame.
    for (const Connection &connection : m_connections)
        for (const QString &frame : connection.frames)
            all.append(QJsonDocument::fromJson(frame.toUtf8()).object().value("params").toObject());
    return all;
}

QByteArray FakeSamsungTV::defaultDescription() {
    return R"({"device":{"modelName":"QE55Q80TATXXU","name":"[TV] Samsung Q80 Series","networkType":"wired",)"
           R"("type":"Samsung SmartTV"},"id":"uuid:f00d","name":"[TV] Samsung Q80 Series","type":"Samsung SmartTV"})";
}

void FakeSamsungTV::serveHTTP(QTcpServer *server) {
    connect(server, &QTcpServer::newConnection, this, [this, server] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            socket->setParent(this);
            const quint16 port = server->serverPort();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, port] { readHTTP(socket, port); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void FakeSamsungTV::readHTTP(QTcpSocket *socket, quint16 port) {
    // A request can arrive in pieces, so they are joined per socket and nothing is answered until
    // the blank line that ends the headers.
    QByteArray &buffer = m_httpBuffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    // This ends the life of the buffer reference, so the request line has to be copied out first.
    m_httpBuffers.remove(socket);
    const HTTPRequest request{requestLine.value(0), requestLine.value(1), port};
    m_httpRequests.append(request);
    HTTPReply reply;
    // A scripted reply wins over the built-in ones. Without one, a POST to an unknown path gets an
    // empty JSON object and a GET gets a 404.
    if (m_httpReplies.contains(request.path))
        reply = m_httpReplies.value(request.path);
    else if (request.path == "/api/v2/")
        reply.body = defaultDescription();
    else if (request.method == "POST")
        reply.body = "{}";
    else
        reply.status = 404;
    // The request is already recorded; the socket stays open and the client is left waiting.
    if (reply.silent)
        return;
    socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\nContent-Type: application/json\r\n" +
                  "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                  reply.body);
    // Bytes still waiting to be written go out before the socket closes.
    socket->disconnectFromHost();
}

} // namespace halvorane::test
