// The Android TV family's registry entry, and the Android TV remote session that also serves as
// the keyboard remote of a TV of another family.

#include "TVKit/AndroidTV/AndroidTVCodePairing.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVIdentification.h"
#include "TVKit/AndroidTV/AndroidTVProbes.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/TVDiscovery.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/VolumeControl.h"

namespace halvorane {

namespace {

// The two ports that `offersAndroidTVRemote` needs to find open, with their labels for the survey.
constexpr SurveyPort androidTVSurveyPorts[] = {
    {6466, QLatin1String("Android TV remote")},
    {6467, QLatin1String("Android TV remote pairing")},
};

} // namespace

// A namespace-level const is private to its source file by default; this declaration gives it
// external linkage, so that other files can refer to it.
extern const TVDriver androidTVDriver;

// Volume can't be set to a level here, so it goes through remote keys, and a key is offered
// exactly when `androidTVKeyCode` knows it. Only `noResponse` counts as unreachable: a TV that
// leads to `notPaired` or `differentTV` did answer. The pairing entry takes just the address of
// `kind`, so it doesn't matter which of the two objects is initialised first.
const TVDriver androidTVDriver{
    .kind = TVDriverKind::androidTV,
    .rawValue = QLatin1String("androidTV"),
    .displayName = QLatin1String("Android TV Remote"),
    .makeVolumeControl = [](const TVIdentity &) -> std::shared_ptr<VolumeControl> {
        return std::make_shared<UnsupportedVolumeControl>();
    },
    .makeVolumeKeyControl = [](const TVIdentity &tv) -> std::shared_ptr<VolumeKeyControl> {
        // For this family `udn` holds the fingerprint of the TV's certificate.
        return TVDrivers::makeAndroidTVRemote(tv.host, tv.udn, false);
    },
    // Its remote keys go through the key-volume controller the store keeps.
    .makeRemote = nullptr,
    .features = [](const TVIdentity &) { return TVFeatures::fromInt(0x76); },
    .featuresWithKeyboardRemote = TVFeatures::fromInt(0x76),
    .offersKey = [](const TVIdentity &, const TVRemoteKey &key) { return androidTVKeyCode(key).has_value(); },
    .keyboardRemote = KeyboardRemoteOffer::never,
    .probes = []() -> FamilyProbes & {
        // Built at the first call and shared by all later ones.
        static AndroidTVProbes own;
        return own;
    },
    .identificationRank = 5,
    .identify = [](QString host, std::optional<QString>, DriverProbes *) { return identifyAndroidTV(std::move(host)); },
    .confirm = confirmAndroidTV,
    .relocationServiceType = QLatin1String(TVDiscovery::androidTVRemoteType),
    .relocate = nullptr,
    .ssdp = {.target = QLatin1String(), .replyFilter = nullptr, .examine = nullptr, .stopDropsLook = false},
    .meansUnreachable = [](const std::exception &error) { return isErrorCase(error, AndroidTVError::noResponse); },
    .surveyPorts = androidTVSurveyPorts,
    .surveyREST = nullptr,
    .pairing = &AndroidTVCodePairing::kind,
};

std::shared_ptr<AndroidTVRemote> TVDrivers::makeAndroidTVRemote(const QString &host, const QString &fingerprint,
                                                                bool wantsText) {
    return AndroidTVRemote::make(host, fingerprint, clientAppName(), wantsText);
}

QCoro::Task<bool> TVDrivers::answersKeyboardRemote(QString host) { return offersAndroidTVRemote(std::move(host)); }

// The same kind of session the family uses for its volume keys, here with the fingerprint of the
// added remote.
std::shared_ptr<TVRemoteControl> TVDrivers::makeKeyboardRemote(const QString &host, const QString &fingerprint) {
    return makeAndroidTVRemote(host, fingerprint, false);
}

} // namespace halvorane
