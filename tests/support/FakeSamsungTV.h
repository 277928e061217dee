#pragma once
// A Samsung TV on loopback: the remote-control channel over a secure WebSocket (8002) with its
// pairing (the Allow prompt, a token, refusals, other events first, silence, hostile messages) and
// the HTTP interface on 8001 (description, apps) and 8080 (Netflix). Everything it receives is
// recorded.

#include "support/TestCertificate.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocketServer>
#include <optional>

class QTcpSocket;
class QWebSocket;

namespace halvorane::test {

class FakeSamsungTV : public QObject {
    Q_OBJECT
public:
    // How the TV answers a connection without a token it knows.
    enum class Pairing { prompt, refuse, timeOut, silent };

    struct Connection {
        QUrl url; // the request's URL: its query holds the name and the token
        QStringList frames;
        std::optional<int> closeCode; // how the computer closed it
    };
    struct HTTPRequest {
        QByteArray method;
        QByteArray path;
        quint16 port = 0;
    };
    struct HTTPReply {
        int status = 200;
        QByteArray body;
        bool silent = false;
    };

    static constexpr quint16 remotePort = 8002;

    explicit FakeSamsungTV(const TestCertificate &certificate, const QHostAddress &address = QHostAddress::LocalHost,
                           QObject *parent = nullptr);
    ~FakeSamsungTV() override;

    QString host() const { return m_address.toString(); }
    bool isListening() const { return m_remote.isListening(); }
    // The TV presents another certificate from now on (as after a reset).
    void setCertificate(const TestCertificate &certificate);

    Pairing pairing = Pairing::prompt;
    QString issuedToken = QStringLiteral("11223344");
    QStringList knownTokens;
    // A known token is answered with the token in "data" (some TVs leave it out).
    bool connectCarriesToken = true;
    // Sent before the answer on every connection.
    QList<QByteArray> prelude;
    // Sent in place of the answer, when set.
    std::optional<QByteArray> rawAnswer;
    // The user's answer on every connection waiting at the prompt.
    void allow();
    void refuse();

    QList<Connection> connections() const { return m_connections; }
    // The "params" objects of the remote-control messages received, in order.
    QList<QJsonObject> commands() const;

    void setHTTPReply(const QByteArray &path, HTTPReply reply) { m_httpReplies.insert(path, reply); }
    QList<HTTPRequest> httpRequests() const { return m_httpRequests; }
    static QByteArray defaultDescription();

signals:
    void frameReceived(const QString &text);
    void connectionOpened();

private:
    void accept();
    void answer(int connection);
    void send(int connection, const QByteArray &bytes);
    void serveHTTP(QTcpServer *server);
    void readHTTP(QTcpSocket *socket, quint16 port);

    QHostAddress m_address;
    QWebSocketServer m_remote;
    QTcpServer m_info;    // 8001
    QTcpServer m_netflix; // 8080
    QList<QWebSocket *> m_sockets;
    QList<Connection> m_connections;
    QList<int> m_prompting;
    QHash<QByteArray, HTTPReply> m_httpReplies;
    QList<HTTPRequest> m_httpRequests;
    QHash<QTcpSocket *, QByteArray> m_httpBuffers;
};

} // namespace halvorane::test
