// The LG webOS family's registry entry: one shared session per TV gives the volume, a remote the keys.

#include "TVKit/LGWebOS/LGWebOSApprovalPairing.h"
#include "TVKit/LGWebOS/LGWebOSError.h"
#include "TVKit/LGWebOS/LGWebOSIdentification.h"
#include "TVKit/LGWebOS/LGWebOSProbes.h"
#include "TVKit/LGWebOS/LGWebOSRemote.h"
#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/TVDiscovery.h"
#include "TVKit/TVDrivers.h"

namespace halvorane {

namespace {

// The same two ports that identifyLGWebOSTV() tries, with separate labels for the plain and the
// secure one.
constexpr SurveyPort lgWebOSSurveyPorts[] = {
    {3000, QLatin1String("LG webOS")},
    {3001, QLatin1String("LG webOS (secure)")},
};

} // namespace

// A const object at namespace scope is private to its file by default; this declaration gives it
// external linkage so other files can refer to it.
extern const TVDriver lgWebOSDriver;

// The designated initializers must keep the order in which TVDriver declares its members. The two
// feature masks differ in one bit, 0x08. Of the driver's own errors, noResponse alone counts as
// unreachable: a TV that declines or reports a missing pairing has answered.
const TVDriver lgWebOSDriver{
    .kind = TVDriverKind::lgWebOS,
    .rawValue = QLatin1String("lgWebOS"),
    .displayName = QLatin1String("LG webOS"),
    .makeVolumeControl = [](const TVIdentity &tv) -> std::shared_ptr<VolumeControl> {
        // The session is itself the volume control, so callers share its connection.
        return LGWebOSSession::shared(tv);
    },
    .makeVolumeKeyControl = nullptr,
    .makeRemote = [](const TVIdentity &tv) -> std::shared_ptr<TVRemoteControl> {
        // Unlike the session, a new remote is made on each call.
        return std::make_shared<LGWebOSRemote>(tv);
    },
    .features = [](const TVIdentity &) { return TVFeatures::fromInt(0x7f); },
    .featuresWithKeyboardRemote = TVFeatures::fromInt(0x77),
    .offersKey = [](const TVIdentity &, const TVRemoteKey &) { return true; },
    .keyboardRemote = KeyboardRemoteOffer::withoutRemoteKeys,
    .probes = []() -> FamilyProbes & {
        // Built on the first call and kept until the program ends, so the returned reference stays
        // valid. DriverProbes::of() reaches it when no other set is installed.
        static LGWebOSProbes own;
        return own;
    },
    .identificationRank = 1,
    .identify = [](QString host, std::optional<QString>, DriverProbes *) { return identifyLGWebOSTV(std::move(host)); },
    .confirm = confirmLGWebOSTV,
    .relocationServiceType = QLatin1String(TVDiscovery::airplayType),
    .relocate = nullptr,
    .ssdp = {.target = QLatin1String(), .replyFilter = nullptr, .examine = nullptr, .stopDropsLook = false},
    .meansUnreachable = [](const std::exception &error) { return isErrorCase(error, LGWebOSError::noResponse); },
    .surveyPorts = lgWebOSSurveyPorts,
    .surveyREST = nullptr,
    .pairing = &LGWebOSApprovalPairing::kind,
};

} // namespace halvorane
