#pragma once
// The one pinning rule for TLS links and HTTPS/WebSocket sessions to TVs. A TV presents a
// self-signed certificate, so no authority is asked: a pinned connection accepts exactly the
// certificate whose fingerprint was stored at pairing, an unpinned one accepts any and records it.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <optional>

class QNetworkReply;
class QWebSocket;

namespace halvorane {

// "sha256:" followed by the lower-case hexadecimal SHA-256 of the certificate's DER bytes.
QString certificateFingerprint(const QSslCertificate &certificate);

// The server certificate seen during the last TLS handshake; empty until one was seen.
class PeerCertificate {
public:
    void store(QSslCertificate certificate) { m_certificate = std::move(certificate); }
    const std::optional<QSslCertificate> &read() const { return m_certificate; }

private:
    std::optional<QSslCertificate> m_certificate;
};

// The trust decision of one HTTPS or WebSocket session to a TV. Install it on each reply or
// socket of that session, and build the session's TLS settings from `sslConfiguration`: without
// trust anchors every handshake reaches the pin check before any request byte is sent.
class TVTrustDelegate {
public:
    explicit TVTrustDelegate(std::optional<QString> pinned) : m_pinned(std::move(pinned)) {}

    const std::optional<QString> &pinned() const { return m_pinned; }
    // The last certificate any handshake of the session presented.
    const PeerCertificate &certificate() const { return m_certificate; }
    // True when a pin is set and the last certificate seen is another one.
    bool certificateChanged() const;

    // The TLS settings of a connection this delegate decides for.
    static QSslConfiguration sslConfiguration();
    // One handshake's decision: records the chain's leaf and answers whether to go on.
    bool accepts(const QList<QSslCertificate> &chain);
    // Decides the handshakes of a reply or socket made with `sslConfiguration`.
    void install(QNetworkReply *reply);
    void install(QWebSocket *socket);

private:
    std::optional<QString> m_pinned;
    PeerCertificate m_certificate;
};

} // namespace halvorane
