/*
 * Decides by two open ports whether a host offers the remote service, and confirms a moved TV
 * through the family's probes.
 */
#include "TVKit/AndroidTV/AndroidTVIdentification.h"

#include "TVKit/AndroidTV/AndroidTVProbes.h"
#include "TVKit/PortProbe.h"
#include "TVKit/TVError.h"

namespace halvorane {

QCoro::Task<bool> offersAndroidTVRemote(QString host) {
    const QList<quint16> open = co_await PortProbe::openPorts(host, QList<quint16>() << 6466 << 6467);
    // One open port isn't enough.
    co_return open.size() == 2;
}

QCoro::Task<TVIdentifier::Result> identifyAndroidTV(QString host) {
    const bool offered = co_await offersAndroidTVRemote(host);
    if (!offered)
        raise(TVError::noVolumeControl);
    co_return TVIdentifier::NeedsPairing{TVDriverKind::androidTV};
}

QCoro::Task<TVIdentity> confirmAndroidTV(TVIdentity identity, QString host, DriverProbes *probes) {
    co_await AndroidTVProbes::of(probes).confirmAndroidTVRemote(host, identity.udn);
    // Reached only when the probe accepts the fingerprint stored in `udn`; its exception otherwise
    // passes to the caller.
    co_return TVIdentifier::movedTo(identity, host);
}

} // namespace halvorane
