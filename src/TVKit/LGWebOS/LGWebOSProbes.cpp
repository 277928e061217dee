/*
 * Finds out whether a TV still accepts this computer by reading the volume once through a session
 * of its own, apart from the shared one.
 */
#include "TVKit/LGWebOS/LGWebOSProbes.h"

#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/TVIdentity.h"

namespace halvorane {

QCoro::Task<> LGWebOSProbes::readLGVolume(TVIdentity identity) {
    LGWebOSSession session(identity.host, identity.pinnedCertificate, identity.udn);
    co_await session.readVolume();
    session.close();
}

LGWebOSProbes &LGWebOSProbes::of(const DriverProbes *probes) {
    return dynamic_cast<LGWebOSProbes &>(probes->of(TVDriverKind::lgWebOS));
}

} // namespace halvorane
