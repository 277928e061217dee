/*
 * Serves one prepared HTTP response per TLS connection, built from the public fields at the moment
 * the request's headers are complete, so a test sets them before its client asks.
 */
#include "support/FakeUpdateFeed.h"

#include <QSslSocket>

namespace halvorane::test {

FakeUpdateFeed::FakeUpdateFeed(const TestCertificate &identity) {
    m_server.setSslConfiguration(identity.serverConfiguration());
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *next = m_server.nextPendingConnection()) {
            auto *socket = static_cast<QSslSocket *>(next);
            connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
                // Headers may arrive in pieces. Peeking leaves them buffered, so the next
                // readyRead sees them from the start again, and the property stops later data from
                // causing a second answer.
                if (socket->property("answered").toBool() || !socket->peek(64 * 1024).contains("\r\n\r\n"))
                    return;
                socket->setProperty("answered", true);
                answer(socket);
            });
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    m_server.listen(QHostAddress::LocalHost);
}

QUrl FakeUpdateFeed::url() const {
    return QUrl(QStringLiteral("https://localhost:%1/feed.json").arg(m_server.serverPort()));
}

QSslConfiguration FakeUpdateFeed::clientConfiguration(const TestCertificate &identity) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({identity.certificate});
    return configuration;
}

void FakeUpdateFeed::answer(QSslSocket *socket) {
    ++requests;
    const qint64 length = announcedLength >= 0 ? announcedLength : body.size();
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Type: application/json\r\n" +
                  "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" + body);
    // With an announced length the connection stays open: for 10 bytes sent of 1000 announced, the
    // client goes on waiting for the other 990.
    if (announcedLength < 0)
        socket->disconnectFromHost();
}

} // namespace halvorane::test
