// The LG webOS family's registry entry: one shared session per TV gives the volume, a remote the keys.

#include "TVKit/LGWebOS/LGWebOSIdentification.h"
#include "TVKit/LGWebOS/LGWebOSProbes.h"
#include "TVKit/LGWebOS/LGWebOSRemote.h"
#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/TVDiscovery.h"
#include "TVKit/TVDrivers.h"

namespace halvorane {

extern const TVDriver lgWebOSDriver;

const TVDriver lgWebOSDriver{
    .kind = TVDriverKind::lgWebOS,
    .rawValue = QLatin1String("lgWebOS"),
    .displayName = QLatin1String("LG webOS"),
    .makeVolumeControl = [](const TVIdentity &tv) -> std::shared_ptr<VolumeControl> {
        return LGWebOSSession::shared(tv);
    },
    .makeVolumeKeyControl = nullptr,
    .makeRemote = [](const TVIdentity &tv) -> std::shared_ptr<TVRemoteControl> {
        return std::make_shared<LGWebOSRemote>(tv);
    },
    .features = [](const TVIdentity &) { return TVFeatures::fromInt(0x7f); },
    .featuresWithKeyboardRemote = TVFeatures::fromInt(0x77),
    .offersKey = [](const TVIdentity &, const TVRemoteKey &) { return true; },
    .keyboardRemote = KeyboardRemoteOffer::withoutRemoteKeys,
    .probes = []() -> FamilyProbes & {
        static LGWebOSProbes own;
        return own;
    },
    .identify = [](QString host, std::optional<QString>, DriverProbes *) { return identifyLGWebOSTV(std::move(host)); },
    .confirm = confirmLGWebOSTV,
    .relocationServiceType = QLatin1String(TVDiscovery::airplayType),
    .relocate = nullptr,
    .ssdp = {.target = QLatin1String(), .replyFilter = nullptr, .examine = nullptr, .stopDropsLook = false},
    .pairing = TVPairing::lgApproval,
};

} // namespace halvorane
