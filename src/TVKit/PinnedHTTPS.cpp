/*
 * Sends one request over a Link, which joins a network manager to the trust object that judges its
 * handshakes. request obtains the link, starts the reply, installs the trust object on it and
 * waits for the body; afterwards it asks the trust object about the certificate before it hands
 * anything out. Pinned links come from a table and are reused, while an unpinned link lives only
 * as long as its request.
 */
#include "TVKit/PinnedHTTPS.h"

#include "Platform/URLError.h"
#include "TVKit/TVError.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <map>

namespace halvorane::PinnedHTTPS {

using namespace std::chrono;

namespace {

// Pinned links by fingerprint; never emptied.
std::map<QString, std::shared_ptr<Link>> &table() {
    static std::map<QString, std::shared_ptr<Link>> links;
    return links;
}

} // namespace

Link::Link(std::optional<QString> pinned) : m_session(new QNetworkAccessManager), m_trust(std::move(pinned)) {
    // request deletes its replies itself, because it still reads the error and status after the
    // body has arrived.
    m_session->setAutoDeleteReplies(false);
    m_session->setProxy(QNetworkProxy::NoProxy); // a TV is on the local network, never behind a proxy
}

Link::~Link() { m_session->deleteLater(); }

std::shared_ptr<Link> link(const std::optional<QString> &pinned) {
    if (!pinned)
        return std::make_shared<Link>(std::nullopt);
    // The first lookup inserts an empty pointer, which is then filled through this reference.
    std::shared_ptr<Link> &kept = table()[*pinned];
    if (!kept)
        kept = std::make_shared<Link>(pinned);
    return kept;
}

qsizetype pinnedLinkCount() { return static_cast<qsizetype>(table().size()); }

QCoro::Task<Reply> request(QNetworkRequest request, QByteArray verb, QByteArray body, std::optional<QString> pinned,
                           milliseconds timeout, HTTPBodyLimit limit) {
    const QString scheme = request.url().scheme();
    if ((scheme != u"https" && scheme != u"http") || request.url().host().isEmpty())
        raise(URLError::badURL);
    // The link stays with this request until its answer is in; an unpinned one ends with it.
    const std::shared_ptr<Link> used = link(pinned);
    static const QSslConfiguration configuration = TVTrustDelegate::sslConfiguration();
    request.setSslConfiguration(configuration);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Zero switches off Qt's own transfer time-out, leaving the limit passed to readReplyBody in
    // charge.
    request.setTransferTimeout(0);
    QNetworkReply *reply = used->session().sendCustomRequest(request, verb, body);
    used->trust().install(reply);
    // Runs on every way out, exceptions included, and before the link is released. The QPointer
    // covers a reply that is already gone.
    const auto release = qScopeGuard([owned = QPointer<QNetworkReply>(reply)] {
        if (owned)
            owned->deleteLater();
    });
    QByteArray data;
    try {
        data = co_await readReplyBody(reply, std::min(timeout, resourceTimeout), limit);
    } catch (const URLFailure &) {
        // A refused certificate surfaces as an ordinary transport failure, so the more precise
        // error is raised first.
        if (used->trust().certificateChanged())
            raise(TVError::certificateChanged);
        throw;
    }
    if (used->trust().certificateChanged())
        raise(TVError::certificateChanged);
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status such as 404 also sets an error in Qt, but it is a valid answer; only an error
    // without a status is raised.
    if (!status.isValid() && reply->error() != QNetworkReply::NoError)
        raise(urlError(reply->error()));
    const std::optional<QSslCertificate> &certificate = used->trust().certificate().read();
    if (!certificate)
        raise(URLError::serverCertificateUntrusted);
    co_return Reply{data, status.isValid() ? status.toInt() : 200, certificateFingerprint(*certificate)};
}

} // namespace halvorane::PinnedHTTPS
