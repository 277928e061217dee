#pragma once
// Is a host a TV whose volume the UPnP RenderingControl driver can set? Looks for its device
// description on port 9197 first, then where its answer to a media-renderer search points, and
// makes the chosen-TV record of kind `upnp`. Also whether a renderer answering at another host is
// the chosen one, and where the chosen one answers now.

#include "TVKit/TVDrivers.h"
#include "TVKit/TVIdentity.h"

#include <QCoroTask>
#include <QUrl>
#include <optional>

namespace halvorane {

struct ControlPath {
    int port = 0;
    QString path;

    bool operator==(const ControlPath &) const = default;
};

QCoro::Task<TVIdentity> identifyUPnPTV(QString host, std::optional<QString> bonjourName);
QCoro::Task<TVIdentity> identityFromDescription(QUrl url, QString host, std::optional<QString> bonjourName);
// The record read again at `host`, when its UDN is the chosen one's.
QCoro::Task<TVIdentity> confirmUPnPTV(TVIdentity identity, QString host);
// The host of the media renderer answering a search with the record's UDN, when that is not the
// stored host.
QCoro::Task<std::optional<QString>> relocateUPnPTV(TVIdentity identity);
// The renderer a media-renderer answer describes, when it has a volume service.
QCoro::Task<std::optional<SSDPFinding>> findUPnPRenderer(SSDPSearch::Advertisement answer, DriverProbes *probes);
// The port and path control requests go to; the URL's own host is ignored.
std::optional<ControlPath> controlPathFromURL(const QString &controlURL, int defaultPort);

} // namespace halvorane
