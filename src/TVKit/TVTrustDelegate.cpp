#include "TVKit/TVTrustDelegate.h"

#include "TVKit/NetworkLog.h"

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QWebSocket>

namespace halvorane {

QString certificateFingerprint(const QSslCertificate &certificate) {
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex());
}

bool TVTrustDelegate::certificateChanged() const {
    const std::optional<QSslCertificate> &seen = m_certificate.read();
    return m_pinned && seen && certificateFingerprint(*seen) != *m_pinned;
}

QSslConfiguration TVTrustDelegate::sslConfiguration() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // No trust anchors (and no loading of the system's on demand): no chain ever verifies, so
    // every handshake is decided by `accepts`, before any application data is sent.
    configuration.setCaCertificates({});
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

bool TVTrustDelegate::accepts(const QList<QSslCertificate> &chain) {
    if (chain.isEmpty() || chain.first().isNull())
        return false;
    m_certificate.store(chain.first());
    if (certificateChanged()) {
        networkLog().error(QStringLiteral("TV certificate doesn't match the paired one"));
        return false;
    }
    return true;
}

void TVTrustDelegate::install(QNetworkReply *reply) {
    // Exactly these errors are ignored, not all: the manager keeps the decision for later
    // connections of the same channel, and a TV presenting another certificate there raises other
    // errors, which come back here.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [this, reply](const QList<QSslError> &errors) {
        if (accepts(reply->sslConfiguration().peerCertificateChain()))
            reply->ignoreSslErrors(errors);
    });
}

void TVTrustDelegate::install(QWebSocket *socket) {
    QObject::connect(socket, &QWebSocket::sslErrors, socket, [this, socket] {
        if (accepts(socket->sslConfiguration().peerCertificateChain()))
            socket->ignoreSslErrors();
    });
}

} // namespace halvorane
