/*
 * Identifies by open ports alone, without a WebSocket exchange, and confirms a moved TV by making
 * a real request to it.
 */
#include "TVKit/LGWebOS/LGWebOSIdentification.h"

#include "TVKit/LGWebOS/LGWebOSProbes.h"
#include "TVKit/PortProbe.h"
#include "TVKit/TVError.h"

namespace halvorane {

QCoro::Task<TVIdentifier::Result> identifyLGWebOSTV(QString host) {
    const QList<quint16> open = co_await PortProbe::openPorts(host, QList<quint16>() << 3001 << 3000);
    if (open.isEmpty())
        raise(TVError::noVolumeControl);
    co_return TVIdentifier::NeedsPairing{TVDriverKind::lgWebOS};
}

QCoro::Task<TVIdentity> confirmLGWebOSTV(TVIdentity identity, QString host, DriverProbes *probes) {
    // The volume itself is discarded: getting past this call without an exception is the
    // confirmation.
    co_await LGWebOSProbes::of(probes).readLGVolume(TVIdentifier::movedTo(identity, host));
    co_return TVIdentifier::movedTo(identity, host);
}

} // namespace halvorane
