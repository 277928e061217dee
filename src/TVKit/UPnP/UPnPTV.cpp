/*
 * Turns a host into a chosen-TV record by reading a UPnP device description and taking the address
 * of its volume service from it. identifyUPnPTV chooses which description to read and
 * identityFromDescription reads it; confirmUPnPTV runs the same path again and then compares UDNs.
 * Relocation and discovery start from search answers instead. Nothing is kept between calls, and
 * failures travel as thrown errors, except that discovery turns an unreadable description into an
 * empty result.
 */
#include "TVKit/UPnP/UPnPTV.h"

#include "Platform/URLError.h"
#include "TVKit/HostText.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/PeerText.h"
#include "TVKit/PortProbe.h"
#include "TVKit/SSDPSearch.h"
#include "TVKit/TVError.h"
#include "TVKit/TVIdentifier.h"
#include "TVKit/TVURL.h"
#include "TVKit/UPnP/UPnPDeviceDescription.h"

#include <exception>

namespace halvorane {

namespace {
constexpr quint16 descriptionPort = 9197;
// Ends before the version number, so the text itself is not tied to one version of the service.
const QString renderingControlPrefix = QStringLiteral("urn:schemas-upnp-org:service:RenderingControl:");
} // namespace

// Accepts an absolute URL, a rooted path or a bare relative path. With defaultPort 9197, both
// "/ctl" and "ctl" give port 9197 and "/ctl", while an absolute URL with port 8080 and path "/ctl"
// gives 8080 and "/ctl". Empty text, an invalid URL or one without a path gives nullopt.
std::optional<ControlPath> controlPathFromURL(const QString &controlURL, int defaultPort) {
    if (controlURL.startsWith(QLatin1String("http://")) || controlURL.startsWith(QLatin1String("https://"))) {
        const QUrl url(controlURL, QUrl::StrictMode);
        if (!url.isValid() || url.path(QUrl::FullyDecoded).isEmpty())
            return std::nullopt;
        return ControlPath{url.port(defaultPort), url.path(QUrl::FullyDecoded)};
    }
    if (controlURL.isEmpty())
        return std::nullopt;
    if (controlURL.startsWith(QLatin1Char('/')))
        return ControlPath{defaultPort, controlURL};
    return ControlPath{defaultPort, QLatin1Char('/') + controlURL};
}

QCoro::Task<TVIdentity> identityFromDescription(QUrl url, QString host, std::optional<QString> bonjourName) {
    const UPnPDeviceDescription description = co_await fetchDeviceDescription(url);
    const auto controlURL = description.controlURLForService(renderingControlPrefix);
    if (!controlURL)
        raise(TVError::noVolumeControl);
    // A control URL without a port inherits the port the description was read from, and 80 applies
    // when that URL names none either.
    const auto control = controlPathFromURL(*controlURL, url.port(80));
    if (!control)
        raise(TVError::noVolumeControl);
    TVIdentity identity;
    identity.udn = description.udn;
    identity.friendlyName = description.friendlyName;
    identity.manufacturer = description.manufacturer;
    identity.modelName = description.modelName;
    identity.host = host;
    identity.controlPort = control->port;
    identity.renderingControlPath = control->path;
    identity.bonjourName = bonjourName;
    identity.driver = TVDriverKind::upnp;
    networkLog().info(QStringLiteral("Identified TV: ") + identity.tvDisplayName() + QLatin1Char(' ') +
                      description.modelName + QStringLiteral(" (") + description.manufacturer +
                      QStringLiteral(") host=") + host + QStringLiteral(" udn=") + peerText(description.udn) +
                      QStringLiteral(" driver=upnp control=") + QString::number(control->port) +
                      peerText(control->path));
    co_return identity;
}

QCoro::Task<TVIdentity> identifyUPnPTV(QString host, std::optional<QString> bonjourName) {
    const QString h = trimmingWhitespace(host);
    const QUrl fixedURL = tvURL(QStringLiteral("http"), h, descriptionPort, QStringLiteral("/dmr"));
    if (!fixedURL.isValid())
        raise(URLError::badURL);

    // Holds the error to end with, so the rethrow at the bottom has one on every path. A closed
    // port and no matching search answer leave noVolumeControl; a failed read at the fixed address
    // replaces it.
    std::exception_ptr pending = std::make_exception_ptr(TypedError<TVError>(TVError::noVolumeControl));
    std::optional<QUrl> tried;
    if (!(co_await PortProbe::openPorts(h, QList<quint16>() << descriptionPort)).isEmpty()) {
        try {
            // Awaiting inside the try block is what lets the catch below see a failed read and go
            // on to the search.
            co_return co_await identityFromDescription(fixedURL, h, bonjourName);
        } catch (...) {
            pending = std::current_exception();
            // Remembered so that a search answer pointing at this same URL does not repeat the
            // read that just failed.
            tried = fixedURL;
        }
    }
    for (const SSDPSearch::Reply &reply : co_await SSDPSearch::searchMediaRenderers()) {
        // The first answer from this host with a new location decides: an error from reading it
        // goes straight to the caller and later answers are not tried.
        if (reply.host == h && reply.location != tried)
            co_return co_await identityFromDescription(reply.location, h, bonjourName);
    }
    std::rethrow_exception(pending);
}

QCoro::Task<TVIdentity> confirmUPnPTV(TVIdentity identity, QString host) {
    // The Bonjour name is handed over from the old record, because the device description does not
    // supply it.
    TVIdentity found = co_await identifyUPnPTV(host, identity.bonjourName);
    TVIdentifier::requireSameTV(found.udn, identity.udn);
    co_return found;
}

QCoro::Task<std::optional<QString>> relocateUPnPTV(TVIdentity identity) {
    const QList<SSDPSearch::Reply> replies = co_await SSDPSearch::searchMediaRenderers();
    for (const SSDPSearch::Reply &reply : replies)
        if (reply.udn == identity.udn)
            co_return TVIdentifier::movedHost(reply.host, identity.host);
    co_return std::nullopt;
}

namespace {
SSDPFinding rendererFinding(const UPnPDeviceDescription &description, const QUrl &location) {
    return SSDPFinding{description.friendlyName, QStringLiteral("SSDP found: ") + description.friendlyName +
                                                     QStringLiteral(" (") + description.manufacturer +
                                                     QStringLiteral(") → ") + peerText(location.toString())};
}
} // namespace

QCoro::Task<std::optional<SSDPFinding>> findUPnPRenderer(SSDPSearch::Advertisement answer, DriverProbes *) {
    const std::optional<SSDPSearch::Reply> reply = SSDPSearch::mediaRendererReply(answer);
    if (!reply)
        co_return std::nullopt;
    std::optional<UPnPDeviceDescription> description;
    // A description that cannot be read drops this one renderer instead of failing the discovery;
    // exceptions of other types still pass through.
    try {
        description = co_await fetchDeviceDescription(reply->location);
    } catch (const Error &) {
    }
    if (!description || !description->controlURLForService(renderingControlPrefix))
        co_return std::nullopt;
    co_return rendererFinding(*description, reply->location);
}

} // namespace halvorane
