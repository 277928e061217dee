/*
 * Plays a TV's side of a JSON protocol over WebSockets, on a TLS and a plain port, with a third
 * server for pointer sockets. Each text frame goes to receive(), which hands register messages to
 * the pairing code and requests to the answer lookup; both reply through send(). A connection is
 * known by its number, the index of its entries in m_sockets and m_connections, which stay in
 * place when it closes. Requests are answered whether or not the connection has registered.
 */
#include "support/FakeLGTV.h"

#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>

namespace halvorane::test {

namespace {

QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Marks a payload as successful, replacing any returnValue it already has.
QJsonObject ok(QJsonObject payload = {}) {
    payload.insert(QStringLiteral("returnValue"), true);
    return payload;
}

} // namespace

FakeLGTV::FakeLGTV(const TestCertificate &certificate, const QHostAddress &address, quint16 secure, quint16 plain,
                   QObject *parent)
    : QObject(parent), m_address(address), m_secure(QStringLiteral("fake LG"), QWebSocketServer::SecureMode),
      m_plain(QStringLiteral("fake LG"), QWebSocketServer::NonSecureMode),
      m_pointer(QStringLiteral("fake LG pointer"), QWebSocketServer::SecureMode) {
    m_secure.setSslConfiguration(certificate.serverConfiguration());
    m_pointer.setSslConfiguration(certificate.serverConfiguration());
    for (QWebSocketServer *server : {&m_secure, &m_plain}) {
        connect(server, &QWebSocketServer::newConnection, this, [this, server] { accept(server); });
    }
    m_secure.listen(address, secure);
    m_plain.listen(address, plain);
    // Port 0 lets the system pick a free one, so a client has to learn it from the
    // getPointerInputSocket answer.
    m_pointer.listen(address, 0);
    connect(&m_pointer, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_pointer.nextPendingConnection()) {
            // Moved from the server to this object, because dropPointerSockets() and the
            // destructor look for sockets among its children.
            socket->setParent(this);
            if (!pointerAccepts) {
                socket->abort();
                continue;
            }
            ++m_pointerConnections;
            // The name sets pointer sockets apart from the others for dropPointerSockets().
            socket->setObjectName(QStringLiteral("pointer"));
            connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &frame) {
                m_pointerFrames.append(frame);
                emit pointerFrameReceived(frame);
            });
            connect(socket, &QWebSocket::disconnected, this, [this] {
                if (!m_dropping)
                    ++m_pointerClosures;
            });
        }
    });
}

FakeLGTV::~FakeLGTV() {
    // The child sockets are destroyed by the QObject base, after this class's members. Without the
    // disconnect, their closing could run the lambdas above on lists that no longer exist.
    for (QWebSocket *socket : findChildren<QWebSocket *>())
        socket->disconnect(this);
}

void FakeLGTV::dropPointerSockets() {
    // abort() can report the disconnection before it returns. The flag keeps such closures out of
    // m_pointerClosures, which counts those the test did not cause here.
    m_dropping = true;
    for (QWebSocket *socket : findChildren<QWebSocket *>(QStringLiteral("pointer"))) {
        socket->abort();
        socket->deleteLater();
    }
    m_dropping = false;
}

// Stops new connections on the port; sockets already accepted stay open.
void FakeLGTV::closePort(quint16 port) {
    if (port == m_secure.serverPort())
        m_secure.close();
    if (port == m_plain.serverPort())
        m_plain.close();
}

void FakeLGTV::accept(QWebSocketServer *server) {
    while (QWebSocket *socket = server->nextPendingConnection()) {
        socket->setParent(this);
        // Taken before the append, so it is the index the socket is about to get.
        const int number = m_sockets.size();
        m_sockets.append(socket);
        m_connections.append(Connection{server->serverPort(), {}, std::nullopt});
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, number](const QString &text) { receive(number, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, number, socket] {
            m_connections[number].closeCode = socket->closeCode();
            // Otherwise a later allow() would still add issuedKey to the known keys for a client
            // that has gone.
            m_prompting.removeAll(number);
            emit connectionClosed(number);
        });
    }
}

void FakeLGTV::receive(int connection, const QString &text) {
    // Recorded before parsing, so malformed frames are kept too. They parse to an empty object,
    // match neither type and get no answer.
    m_connections[connection].frames.append(text);
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    if (message.value(QStringLiteral("type")) == QLatin1String("register"))
        answerRegister(connection, message);
    else if (message.value(QStringLiteral("type")) == QLatin1String("request"))
        answerRequest(connection, message);
}

void FakeLGTV::answerRegister(int connection, const QJsonObject &message) {
    ++m_registerMessages;
    // A TV answers with the id the client gave its register message, whatever it is.
    m_registerIDs[connection] = message.value(QStringLiteral("id")).toString();
    emit registerReceived();
    const QJsonValue key = message.value(QStringLiteral("payload")).toObject().value(QStringLiteral("client-key"));
    // A known key registers at once whatever the mode, even refuse. With promptsForKnownKeys set,
    // it is treated like a new one.
    if (key.isString() && knownKeys.contains(key.toString()) && !promptsForKnownKeys) {
        send(connection, compact({{"type", "registered"},
                                  {"id", registerID(connection)},
                                  {"payload", QJsonObject{{"client-key", key.toString()}}}}));
        return;
    }
    // A mode set for the connection's port goes before the general one.
    const Registration mode = m_registrationByPort.value(m_connections[connection].port, m_registration);
    const QByteArray prompt =
        compact({{"type", "response"}, {"id", registerID(connection)}, {"payload", ok({{"pairingType", "PROMPT"}})}});
    switch (mode) {
    case Registration::prompt:
        send(connection, prompt);
        // Remembered so that allow() can complete the pairing. With promptOnly the client sees the
        // same prompt, but allow() does not answer it.
        m_prompting.append(connection);
        break;
    case Registration::promptOnly: send(connection, prompt); break;
    case Registration::atOnce: sendRegistered(connection); break;
    case Registration::refuse:
        send(connection,
             compact({{"type", "error"}, {"id", registerID(connection)}, {"error", "403 User denied access"}}));
        break;
    case Registration::silent: break;
    }
}

QString FakeLGTV::registerID(int connection) const {
    return m_registerIDs.value(connection, QStringLiteral("register_0"));
}

void FakeLGTV::sendRegistered(int connection) {
    // From now on a client that registers with this key is accepted without a prompt.
    knownKeys.append(issuedKey);
    send(connection, compact({{"type", "registered"},
                              {"id", registerID(connection)},
                              {"payload", QJsonObject{{"client-key", issuedKey}}}}));
}

void FakeLGTV::allow() {
    // The list is emptied before sending, so each prompt is answered once and a connection that
    // closes meanwhile cannot disturb the loop.
    for (const int connection : std::exchange(m_prompting, {}))
        sendRegistered(connection);
}

void FakeLGTV::sendToAll(const QByteArray &bytes) {
    for (int connection = 0; connection < m_sockets.size(); ++connection)
        send(connection, bytes);
}

// Without an answer, the URI goes back to its default one.
void FakeLGTV::setStanding(const QString &uri, std::optional<Answer> answer) {
    if (answer)
        m_standing.insert(uri, *answer);
    else
        m_standing.remove(uri);
}

QStringList FakeLGTV::uris() const {
    QStringList all;
    for (const QJsonObject &request : m_requests)
        all.append(request.value(QStringLiteral("uri")).toString());
    return all;
}

// Picks the answer in the order scripted, standing, default. With two scripted answers and a
// standing one for a URI, the first two requests use up the scripted ones and the third gets the
// standing one. Only the default changes the TV's state: a setVolume with a scripted answer leaves
// `volume` as it was.
void FakeLGTV::answerRequest(int connection, const QJsonObject &message) {
    m_requests.append(message);
    emit requestReceived(message);
    const QString uri = message.value(QStringLiteral("uri")).toString();
    const QString id = message.value(QStringLiteral("id")).toString();
    Answer answer;
    if (!m_scripted.value(uri).isEmpty())
        answer = m_scripted[uri].takeFirst();
    else if (m_standing.contains(uri))
        answer = m_standing.value(uri);
    else
        answer = defaultAnswer(uri, message.value(QStringLiteral("payload")).toObject());
    // Zero means no delay of its own, so such an answer takes the general one.
    if (answer.delay.count() == 0)
        answer.delay = answerDelay;
    // The request is already recorded and a scripted answer used up, even though nothing is sent.
    if (answer.silent)
        return;
    // A raw answer replaces the whole message, including the id, so the client may be unable to
    // match it to its request.
    const QByteArray bytes = answer.raw.value_or(reply(id, answer));
    if (answer.delay.count() == 0) {
        send(connection, bytes);
        return;
    }
    // Captures the number and not the socket, so send() checks the connection again when the timer
    // fires.
    QTimer::singleShot(answer.delay, this, [this, connection, bytes] { send(connection, bytes); });
}

// Reads and writes the same state, so setVolume with 12 makes the next getVolume report 12.
// Launching an application or switching the input is merely acknowledged: foregroundApp stays as
// the test set it.
FakeLGTV::Answer FakeLGTV::defaultAnswer(const QString &uri, const QJsonObject &payload) {
    Answer answer;
    if (uri == u"ssap://audio/getVolume") {
        answer.payload = ok({{"volume", volume}, {"muted", muted}, {"scenario", "mastervolume_tv_speaker"}});
    } else if (uri == u"ssap://audio/getStatus") {
        // The field is "mute" here but "muted" in getVolume.
        answer.payload = ok({{"volume", volume}, {"mute", muted}});
    } else if (uri == u"ssap://audio/setVolume") {
        // Stored without a range check; a missing or non-numeric volume becomes 0.
        volume = payload.value(QStringLiteral("volume")).toInteger();
        answer.payload = ok();
    } else if (uri == u"ssap://audio/setMute") {
        muted = payload.value(QStringLiteral("mute")).toBool();
        answer.payload = ok();
    } else if (uri == u"ssap://tv/getExternalInputList") {
        answer.payload = ok({{"devices", inputs}});
    } else if (uri == u"ssap://com.webos.applicationManager/getForegroundAppInfo") {
        answer.payload = ok({{"appId", foregroundApp}, {"windowId", ""}, {"processId", ""}});
    } else if (uri == u"ssap://tv/switchInput") {
        answer.payload = ok();
    } else if (uri == u"ssap://com.webos.service.networkinput/getPointerInputSocket") {
        // A path set by the test replaces the whole address, not just its last part.
        const QString path =
            pointerSocketPath.value_or(QStringLiteral("wss://127.0.0.9:%1%2").arg(pointerPort()).arg(pointerPath));
        answer.payload = ok({{"socketPath", path}});
    } else if (uri == u"ssap://system.launcher/launch") {
        answer.payload = ok({{"id", payload.value(QStringLiteral("id"))}, {"sessionId", "c2Vzc2lvbg=="}});
    } else if (uri.startsWith(QStringLiteral("ssap://com.webos.service.ime/"))) {
        answer.payload = ok();
    } else {
        // Any other URI gets an error, so a request the test did not foresee shows up as a failure
        // and not as silence.
        answer.type = QStringLiteral("error");
        answer.error = QStringLiteral("404 no such service or method");
    }
    return answer;
}

QByteArray FakeLGTV::reply(const QString &id, const Answer &answer) const {
    QJsonObject message{{"type", answer.type}, {"id", id}, {"payload", answer.payload}};
    // The error text is added beside the payload, which is sent even when empty.
    if (answer.error)
        message.insert(QStringLiteral("error"), *answer.error);
    return compact(message);
}

void FakeLGTV::send(int connection, const QByteArray &bytes) {
    // A number out of range gives null, and a closed socket fails the state check, so delayed
    // answers and sendToAll() need no check of their own.
    QWebSocket *socket = m_sockets.value(connection);
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->sendTextMessage(QString::fromUtf8(bytes));
}

} // namespace halvorane::test
