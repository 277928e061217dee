// The Roku family's registry entry: no absolute volume; volume and remote keys as key presses.

#include "TVKit/Roku/RokuIdentification.h"
#include "TVKit/Roku/RokuProbes.h"
#include "TVKit/Roku/RokuRemote.h"
#include "TVKit/TVDiscovery.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/VolumeControl.h"

namespace halvorane {

namespace {

constexpr SurveyPort rokuSurveyPorts[] = {
    {8060, QLatin1String("Roku ECP")},
};

} // namespace

// A const object at namespace scope has internal linkage by default; this declaration gives the
// definition below external linkage, so other translation units can refer to it.
extern const TVDriver rokuDriver;

// Designated initializers have to follow the order in which TVDriver declares its members. The two
// feature sets differ in one bit: 0x7e without 0x08 is 0x76.
const TVDriver rokuDriver{
    .kind = TVDriverKind::roku,
    .rawValue = QLatin1String("roku"),
    .displayName = QLatin1String("Roku"),
    .makeVolumeControl = [](const TVIdentity &) -> std::shared_ptr<VolumeControl> {
        return std::make_shared<UnsupportedVolumeControl>();
    },
    .makeVolumeKeyControl = [](const TVIdentity &tv) -> std::shared_ptr<VolumeKeyControl> {
        // Each call builds a new remote with its own request queue and typed text, so two remotes
        // for one TV do not take turns with each other.
        return std::make_shared<RokuRemote>(tv.host, tv.udn);
    },
    // Its remote keys go through the key-volume controller the store keeps.
    .makeRemote = nullptr,
    .features = [](const TVIdentity &) { return TVFeatures::fromInt(0x7e); },
    .featuresWithKeyboardRemote = TVFeatures::fromInt(0x76),
    .offersKey = [](const TVIdentity &, const TVRemoteKey &key) { return rokuKeyName(key).has_value(); },
    .keyboardRemote = KeyboardRemoteOffer::withoutRemoteKeys,
    .probes = []() -> FamilyProbes & {
        // Built on the first call and kept until the program ends, so the returned reference stays
        // valid.
        static RokuProbes own;
        return own;
    },
    .identificationRank = 2,
    .identify = identifyRokuTV,
    .confirm = confirmRokuTV,
    .relocationServiceType = QLatin1String(TVDiscovery::airplayType),
    .relocate = relocateRokuTV,
    .ssdp = {.target = QLatin1String(rokuSearchTarget),
             .replyFilter = nullptr,
             .examine = findRoku,
             .stopDropsLook = false},
    .meansUnreachable = nullptr,
    .surveyPorts = rokuSurveyPorts,
    .surveyREST = nullptr,
    .pairing = nullptr,
};

} // namespace halvorane
