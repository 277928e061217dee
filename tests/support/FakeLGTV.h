#pragma once
// An LG webOS TV on loopback: SSAP over a secure WebSocket (3001) and a plain one (3000), the
// registration with its PROMPT and "registered" answers, the audio, launcher, IME, input and
// pointer-socket services, and the pointer-input socket (a third server) that records the button
// frames it gets. Replies can be scripted per uri (refusals, silence, late answers, raw bytes).
// Every request message and every frame is recorded.

#include "support/TestCertificate.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QWebSocketServer>
#include <chrono>
#include <memory>
#include <optional>

class QWebSocket;

namespace halvorane::test {

class FakeLGTV : public QObject {
    Q_OBJECT
public:
    // How the TV answers a register message that carries no key it knows.
    enum class Registration {
        prompt,    // PROMPT, then "registered" once the test calls allow()
        atOnce,    // "registered" with a new key straight away
        refuse,    // an "error" reply
        silent,    // nothing at all
        promptOnly // PROMPT, and never anything more
    };

    struct Answer {
        QJsonObject payload;
        QString type = QStringLiteral("response");
        std::optional<QString> error; // the "error" member
        bool silent = false;          // no reply at all
        std::chrono::milliseconds delay{0};
        std::optional<QByteArray> raw; // these bytes in place of a reply
    };

    struct Connection {
        quint16 port = 0;
        QStringList frames;
        std::optional<int> closeCode; // the code the computer closed with, once closed
    };

    static constexpr quint16 securePort = 3001;
    static constexpr quint16 plainPort = 3000;
    static inline const QString pointerPath = QStringLiteral("/resources/f00d/netinput.pointer.sock");

    // Servers at the (loopback) address; the secure one (and a secure pointer socket) with the
    // certificate. Ports of 0 pick free ones.
    explicit FakeLGTV(const TestCertificate &certificate, const QHostAddress &address = QHostAddress::LocalHost,
                      quint16 secure = securePort, quint16 plain = plainPort, QObject *parent = nullptr);
    ~FakeLGTV() override;

    QString host() const { return m_address.toString(); }
    quint16 secureServerPort() const { return m_secure.serverPort(); }
    quint16 plainServerPort() const { return m_plain.serverPort(); }
    // Stops one of the two ports accepting connections.
    void closePort(quint16 port);

    void setRegistration(Registration mode) { m_registration = mode; }
    // Per port, over `setRegistration`.
    void setRegistration(quint16 port, Registration mode) { m_registrationByPort[port] = mode; }
    QString issuedKey = QStringLiteral("fake-client-key");
    QStringList knownKeys;
    // With a known key the TV shows its prompt anyway (a TV whose pairing was removed on it).
    bool promptsForKnownKeys = false;
    // The user's answer: "registered" on every connection with a prompt open.
    void allow();
    // Sends these bytes on every open SSAP connection.
    void sendToAll(const QByteArray &bytes);
    // Sends "registered" with the key on one connection, answered or not.
    void sendRegistered(int connection);

    void script(const QString &uri, Answer answer) { m_scripted[uri].append(std::move(answer)); }
    void setStanding(const QString &uri, std::optional<Answer> answer);

    // Time between a request's arrival and its reply where the answer sets none (a slow TV).
    std::chrono::milliseconds answerDelay{0};
    qint64 volume = 12;
    bool muted = false;
    QJsonArray inputs;
    QString foregroundApp = QStringLiteral("com.webos.app.livetv");
    // The "socketPath" the TV hands out; by default a wss address at another loopback host.
    std::optional<QString> pointerSocketPath;
    bool pointerAccepts = true;

    QList<Connection> connections() const { return m_connections; }
    // The request messages received, in order, as parsed JSON.
    QList<QJsonObject> requests() const { return m_requests; }
    QStringList uris() const;
    int registerMessages() const { return m_registerMessages; }
    QStringList pointerFrames() const { return m_pointerFrames; }
    int pointerConnections() const { return m_pointerConnections; }
    // Pointer sockets the computer closed.
    int pointerClosures() const { return m_pointerClosures; }
    // The TV drops every open pointer socket.
    void dropPointerSockets();
    quint16 pointerPort() const { return m_pointer.serverPort(); }

signals:
    void requestReceived(const QJsonObject &message);
    void registerReceived();
    void pointerFrameReceived(const QString &frame);
    void connectionClosed(int connection);

private:
    void accept(QWebSocketServer *server);
    void receive(int connection, const QString &text);
    void answerRegister(int connection, const QJsonObject &message);
    void answerRequest(int connection, const QJsonObject &message);
    // The id of the connection's register message ("register_0" before there is one).
    QString registerID(int connection) const;
    Answer defaultAnswer(const QString &uri, const QJsonObject &payload);
    void send(int connection, const QByteArray &bytes);
    QByteArray reply(const QString &id, const Answer &answer) const;

    QHostAddress m_address;
    QWebSocketServer m_secure;
    QWebSocketServer m_plain;
    QWebSocketServer m_pointer;
    QList<QWebSocket *> m_sockets; // by connection number
    QList<Connection> m_connections;
    QList<int> m_prompting;
    QHash<int, QString> m_registerIDs;
    Registration m_registration = Registration::prompt;
    QMap<quint16, Registration> m_registrationByPort;
    QHash<QString, QList<Answer>> m_scripted;
    QHash<QString, Answer> m_standing;
    QList<QJsonObject> m_requests;
    int m_registerMessages = 0;
    QStringList m_pointerFrames;
    int m_pointerConnections = 0;
    int m_pointerClosures = 0;
    bool m_dropping = false;
};

} // namespace halvorane::test
