#pragma once
// The compatibility report's survey of the local network: one SSDP search for every device,
// answers grouped per host, descriptions read, and for hosts that look like TVs their control
// ports, Sony REST interface, UPnP volume and web servers probed. Never fails: every unanswered
// step becomes an absent value or an explanatory text.

#include "TVKit/UPnP/UPnPDeviceDescription.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace halvorane {

class DriverProbes;

namespace NetworkTVScan {

struct Host {
    QString address;
    std::optional<QString> server;
    QStringList targets; // distinct ST values in order of arrival, without "uuid:" ones
    std::optional<QUrl> location;
    std::optional<UPnPDeviceDescription> description;
    bool isTVLike = false;
    QList<quint16> openPorts;
    std::optional<QString> sonyREST;
    std::optional<QString> dlnaVolume;
    QMap<quint16, QString> webServers;

    bool operator==(const Host &) const = default;

    QStringList reportLines() const;
    QString title() const;
    bool isTVLikeAnswer() const;
    bool mentionsSony() const;
    QStringList serviceNames() const;
};

// The 17 ports a TV-like host may listen on, with what each means.
const QMap<quint16, QString> &knownTVPorts();
// The known ports plus 80 and 8080, ascending.
const QList<quint16> &probedTVPorts();

// Hosts in order of their first answer, TV-like or not. `probes` must outlive the task.
QCoro::Task<QList<Host>> scan(DriverProbes *probes);
QCoro::Task<QList<Host>> scan();

} // namespace NetworkTVScan
} // namespace halvorane
