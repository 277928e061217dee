#pragma once
// HTTPS requests to TVs that present self-signed certificates (Sony BRAVIA sets). The first answer
// records the certificate's fingerprint; every later request pinned to it accepts exactly that
// certificate. One session (a QNetworkAccessManager with its trust decision) per pinned
// fingerprint lives for the rest of the process, so its connections are reused; an unpinned request
// gets a session of its own for that one request. Main thread only.

#include "TVKit/TVHTTPSession.h"
#include "TVKit/TVTrustDelegate.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace halvorane::PinnedHTTPS {

// The limit of one request, waiting for the network included.
inline constexpr std::chrono::milliseconds resourceTimeout = TVHTTPSession::resourceTimeout;

// One session and the trust decision of its handshakes.
class Link {
public:
    explicit Link(std::optional<QString> pinned);
    ~Link();
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    QNetworkAccessManager &session() const { return *m_session; }
    TVTrustDelegate &trust() { return m_trust; }

private:
    QNetworkAccessManager *m_session; // deleted later: a reply of it may be signalling
    TVTrustDelegate m_trust;
};

struct Reply {
    QByteArray data;
    int status = 200;    // the HTTP status, 200 when the answer was not HTTP
    QString fingerprint; // of the certificate the TV presented
};

// The kept link of a fingerprint (made on first use), or a new unpinned one that nobody keeps.
std::shared_ptr<Link> link(const std::optional<QString> &pinned);
// How many pinned links the table holds.
qsizetype pinnedLinkCount();

// Sends one request (http or https URLs with a host; others fail with `badURL`) and waits at most
// `timeout` for its answer, reading at most `limit` bytes. Fails with `TVError::certificateChanged`
// when the TV presented a certificate other than the pinned one, with
// `URLError::serverCertificateUntrusted` when no certificate was seen at all, else with the
// transport's `URLFailure`. Any HTTP status is a reply.
QCoro::Task<Reply> request(QNetworkRequest request, QByteArray verb, QByteArray body, std::optional<QString> pinned,
                           std::chrono::milliseconds timeout, HTTPBodyLimit limit);

} // namespace halvorane::PinnedHTTPS
