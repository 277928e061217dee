/*
 * Picks the driver object for a TV by the kind in its record. The two switches complement each
 * other: a kind that gets a real driver from one gets the fallback from the other. The fallbacks
 * differ, being an object that refuses each operation for absolute volume but a null pointer for
 * volume keys, so callers of makeVolumeKeyControl must test the result.
 */
#include "TVKit/VolumeDriverFactories.h"

#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/Roku/RokuRemote.h"
#include "TVKit/Sony/SonyBraviaControl.h"
#include "TVKit/TVIdentity.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/UPnP/UPnPRenderingControl.h"

namespace halvorane {

std::shared_ptr<VolumeControl> makeVolumeControl(const TVIdentity &identity) {
    // Without a default label, compilers that check enum switches can point out a kind added
    // later; unhandled, it would end at the fallback below.
    switch (identity.driver) {
    case TVDriverKind::upnp:
        return std::make_shared<UPnPRenderingControl>(identity.host, identity.controlPort,
                                                      identity.renderingControlPath);
    case TVDriverKind::lgWebOS: return LGWebOSSession::shared(identity);
    case TVDriverKind::sony:
        return std::make_shared<SonyBraviaControl>(SonyBravia::Link{identity.host, identity.pinnedCertificate},
                                                   loadTVSecret(identity.udn).value_or(QString()));
    case TVDriverKind::androidTV:
    case TVDriverKind::roku: break;
    }
    return std::make_shared<UnsupportedVolumeControl>();
}

std::shared_ptr<VolumeKeyControl> makeVolumeKeyControl(const TVIdentity &identity) {
    switch (identity.driver) {
    case TVDriverKind::androidTV:
        return std::make_shared<AndroidTVRemote>(identity.host, identity.udn, clientAppName(), false);
    case TVDriverKind::roku: return std::make_shared<RokuRemote>(identity.host, identity.udn);
    case TVDriverKind::upnp:
    case TVDriverKind::lgWebOS:
    case TVDriverKind::sony: break;
    }
    return nullptr;
}

} // namespace halvorane
