// The UPnP family's registry entry: a renderer's volume over RenderingControl, and a Samsung TV's
// remote keys over the Samsung remote socket.

#include "TVKit/Samsung/SamsungRecord.h"
#include "TVKit/Samsung/SamsungRemote.h"
#include "TVKit/Samsung/SamsungRemoteError.h"
#include "TVKit/TVDiscovery.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/UPnP/UPnPRenderingControl.h"
#include "TVKit/UPnP/UPnPTV.h"

namespace halvorane {

namespace {

// The array has static storage duration, so it outlives any driver entry that refers to it.
constexpr SurveyPort upnpSurveyPorts[] = {
    {8001, QLatin1String("Samsung remote")},
    {8002, QLatin1String("Samsung remote (secure)")},
    {9197, QLatin1String("Samsung DLNA")},
};

// Adapts identifyUPnPTV to the signature the driver entry expects. The probes argument goes
// unused, in keeping with the null probes entry below.
QCoro::Task<TVIdentifier::Result> identifyUPnP(QString host, std::optional<QString> bonjourName, DriverProbes *) {
    co_return co_await identifyUPnPTV(std::move(host), std::move(bonjourName));
}

} // namespace

// A const object at namespace scope has internal linkage by default. This declaration gives the
// driver external linkage, so code in other source files can refer to it.
extern const TVDriver upnpDriver;

// Designated initializers must follow the order in which TVDriver declares its members, so a new
// entry has to go in its declared place. In the feature masks, 0x7f includes the three bits of
// 0x07 and adds four more for Samsung TVs.
const TVDriver upnpDriver{
    .kind = TVDriverKind::upnp,
    .rawValue = QLatin1String("upnp"),
    .displayName = QLatin1String("UPnP (DLNA)"),
    .makeVolumeControl = [](const TVIdentity &tv) -> std::shared_ptr<VolumeControl> {
        // Nothing is checked or sent here. A record with a negative port or an unusable control
        // path still yields a control, and its first request then fails with badURL.
        return std::make_shared<UPnPRenderingControl>(tv.host, tv.controlPort, tv.renderingControlPath);
    },
    .makeVolumeKeyControl = nullptr,
    // A Samsung TV is a UPnP renderer whose remote keys go over the Samsung remote socket.
    .makeRemote = [](const TVIdentity &tv) -> std::shared_ptr<TVRemoteControl> {
        // Other renderers have no remote in this family, and callers must expect the null.
        if (!tv.isSamsung())
            return nullptr;
        return std::make_shared<SamsungRemote>(tv.host, tv.udn);
    },
    .features = [](const TVIdentity &tv) { return TVFeatures::fromInt(tv.isSamsung() ? 0x7f : 0x07); },
    .featuresWithKeyboardRemote = TVFeatures::fromInt(0x77),
    .offersKey = [](const TVIdentity &, const TVRemoteKey &) { return true; },
    .keyboardRemote = KeyboardRemoteOffer::withoutRemoteKeys,
    .probes = nullptr,
    .identificationRank = 3,
    .identify = identifyUPnP,
    .confirm = [](TVIdentity identity, QString host,
                  DriverProbes *) { return confirmUPnPTV(std::move(identity), std::move(host)); },
    .relocationServiceType = QLatin1String(TVDiscovery::airplayType),
    .relocate = relocateUPnPTV,
    .ssdp = {.target = QLatin1String(SSDPSearch::mediaRendererTarget),
             .replyFilter = SSDPSearch::mediaRendererAnswers,
             .examine = findUPnPRenderer,
             .stopDropsLook = true},
    .meansUnreachable = [](const std::exception &error) { return isErrorCase(error, SamsungRemoteError::noResponse); },
    .surveyPorts = upnpSurveyPorts,
    .surveyREST = nullptr,
    .pairing = nullptr,
};

bool TVDrivers::isSamsung(const TVIdentity &identity) { return isSamsungTV(identity); }

} // namespace halvorane
