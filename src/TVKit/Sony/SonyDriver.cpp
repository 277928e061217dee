// The Sony BRAVIA family's registry entry: volume and remote keys over IP control with the
// pre-shared key from the keychain.

#include "TVKit/Sony/SonyBraviaControl.h"
#include "TVKit/Sony/SonyBraviaRemote.h"
#include "TVKit/Sony/SonyIdentification.h"
#include "TVKit/Sony/SonyKeyPairing.h"
#include "TVKit/Sony/SonyProbes.h"
#include "TVKit/Sony/SonyRESTSurvey.h"
#include "TVKit/TVDiscovery.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVError.h"
#include "TVKit/TVSecrets.h"

namespace halvorane {

namespace {

// The HTTPS port that this family adds to the network scan, handed over as `surveyPorts` below.
constexpr SurveyPort sonySurveyPorts[] = {
    {443, QLatin1String("HTTPS (Sony IP control on newer models)")},
};

} // namespace

// A const at namespace scope is private to its source file unless it was declared extern first, so
// this line lets other files link to the entry.
extern const TVDriver sonyDriver;

// The named initialisers must stay in the order of the members of `TVDriver`. A key is offered
// through the same `irccCode` lookup that the remote uses for sending, with the codes stored in
// the TV's record, so the two agree on which keys have a code.
const TVDriver sonyDriver{
    .kind = TVDriverKind::sony,
    .rawValue = QLatin1String("sony"),
    .displayName = QLatin1String("Sony BRAVIA (IP control)"),
    .makeVolumeControl = [](const TVIdentity &tv) -> std::shared_ptr<VolumeControl> {
        const SonyBravia::Link link{tv.host, tv.pinnedCertificate};
        // A keychain failure does not stop the control from being made. The caught exception is
        // handed to the control in place of the key.
        try {
            return std::make_shared<SonyBraviaControl>(link, loadTVSecret(tv.udn).value_or(QString()));
        } catch (const TVFailure &) {
            return std::make_shared<SonyBraviaControl>(link, std::current_exception());
        }
    },
    .makeVolumeKeyControl = nullptr,
    .makeRemote = [](const TVIdentity &tv) -> std::shared_ptr<TVRemoteControl> {
        // The remote gets the identifier instead of the secret, since it loads the secret itself
        // when a key is sent. No keychain failure can therefore come up here.
        return std::make_shared<SonyBraviaRemote>(tv.host, tv.udn, SonyBravia::Link{tv.host, tv.pinnedCertificate},
                                                  tv.sonyCodes);
    },
    .features = [](const TVIdentity &) { return TVFeatures::fromInt(0x7f); },
    .featuresWithKeyboardRemote = TVFeatures::fromInt(0x77),
    .offersKey = [](const TVIdentity &tv,
                    const TVRemoteKey &key) { return SonyBraviaRemote::irccCode(key, tv.sonyCodes).has_value(); },
    // Offered although its TVs take remote keys themselves.
    .keyboardRemote = KeyboardRemoteOffer::always,
    .probes = []() -> FamilyProbes & {
        // Made on the first call and shared by all later ones, so the returned reference stays
        // valid until the program ends.
        static SonyProbes own;
        return own;
    },
    .identificationRank = 4,
    .identify = [](QString host, std::optional<QString>,
                   DriverProbes *probes) { return identifySonyTV(std::move(host), probes); },
    .confirm = confirmSonyTV,
    .relocationServiceType = QLatin1String(TVDiscovery::airplayType),
    .relocate = relocateSonyTV,
    .ssdp = {.target = QLatin1String(sonySearchTarget),
             .replyFilter = nullptr,
             .examine = findSony,
             .stopDropsLook = false},
    .meansUnreachable = nullptr,
    .surveyPorts = sonySurveyPorts,
    .surveyREST = surveySonyREST,
    .pairing = &SonyKeyPairing::kind,
};

} // namespace halvorane
