#include "TVKit/TVDrivers.h"

#include "TVKit/AndroidTV/AndroidTVCodePairing.h"
#include "TVKit/AndroidTV/AndroidTVIdentification.h"
#include "TVKit/AndroidTV/AndroidTVRecord.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/LGWebOS/LGWebOSApprovalPairing.h"
#include "TVKit/LGWebOS/LGWebOSIdentification.h"
#include "TVKit/LGWebOS/LGWebOSRemote.h"
#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/Roku/RokuIdentification.h"
#include "TVKit/Roku/RokuRemote.h"
#include "TVKit/Samsung/SamsungRecord.h"
#include "TVKit/Samsung/SamsungRemote.h"
#include "TVKit/Sony/SonyBraviaControl.h"
#include "TVKit/Sony/SonyBraviaRemote.h"
#include "TVKit/Sony/SonyIdentification.h"
#include "TVKit/Sony/SonyKeyPairing.h"
#include "TVKit/Sony/SonyRecord.h"
#include "TVKit/TVDiscovery.h"
#include "TVKit/TVError.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/UPnP/UPnPRenderingControl.h"
#include "TVKit/UPnP/UPnPTV.h"

#include <QtGlobal>

namespace halvorane {

namespace {

using VolumeControlPtr = std::shared_ptr<VolumeControl>;
using VolumeKeyControlPtr = std::shared_ptr<VolumeKeyControl>;
using RemotePtr = std::shared_ptr<TVRemoteControl>;

constexpr TVFeatures featuresOf(int raw) { return TVFeatures::fromInt(raw); }

const QLatin1String airplay(TVDiscovery::airplayType);
const QLatin1String androidTVRemoteService(TVDiscovery::androidTVRemoteType);

QCoro::Task<TVIdentifier::Result> identifyUPnP(QString host, std::optional<QString> bonjourName, DriverProbes *) {
    co_return co_await identifyUPnPTV(std::move(host), std::move(bonjourName));
}

const TVDriver upnp{
    .kind = TVDriverKind::upnp,
    .rawValue = QLatin1String("upnp"),
    .displayName = QLatin1String("UPnP (DLNA)"),
    .makeVolumeControl = [](const TVIdentity &tv) -> VolumeControlPtr {
        return std::make_shared<UPnPRenderingControl>(tv.host, tv.controlPort, tv.renderingControlPath);
    },
    .makeVolumeKeyControl = nullptr,
    // A Samsung TV is a UPnP renderer whose remote keys go over the Samsung remote socket.
    .makeRemote = [](const TVIdentity &tv) -> RemotePtr {
        if (!tv.isSamsung())
            return nullptr;
        return std::make_shared<SamsungRemote>(tv.host, tv.udn);
    },
    .features = [](const TVIdentity &tv) { return featuresOf(tv.isSamsung() ? 0x7f : 0x07); },
    .featuresWithKeyboardRemote = featuresOf(0x77),
    .offersKey = [](const TVIdentity &, const TVRemoteKey &) { return true; },
    .keyboardRemote = KeyboardRemoteOffer::withoutRemoteKeys,
    .identify = identifyUPnP,
    .confirm = [](TVIdentity identity, QString host,
                  DriverProbes *) { return confirmUPnPTV(std::move(identity), std::move(host)); },
    .relocationServiceType = airplay,
    .relocate = relocateUPnPTV,
    .pairing = nullptr,
};

const TVDriver androidTV{
    .kind = TVDriverKind::androidTV,
    .rawValue = QLatin1String("androidTV"),
    .displayName = QLatin1String("Android TV Remote"),
    .makeVolumeControl = [](const TVIdentity &) -> VolumeControlPtr {
        return std::make_shared<UnsupportedVolumeControl>();
    },
    .makeVolumeKeyControl = [](const TVIdentity &tv) -> VolumeKeyControlPtr {
        return TVDrivers::makeAndroidTVRemote(tv.host, tv.udn, false);
    },
    // Its remote keys go through the key-volume controller the store keeps.
    .makeRemote = nullptr,
    .features = [](const TVIdentity &) { return featuresOf(0x76); },
    .featuresWithKeyboardRemote = featuresOf(0x76),
    .offersKey = [](const TVIdentity &, const TVRemoteKey &key) { return androidTVKeyCode(key).has_value(); },
    .keyboardRemote = KeyboardRemoteOffer::never,
    .identify = [](QString host, std::optional<QString>, DriverProbes *) { return identifyAndroidTV(std::move(host)); },
    .confirm = confirmAndroidTV,
    .relocationServiceType = androidTVRemoteService,
    .relocate = nullptr,
    .pairing = &AndroidTVCodePairing::kind,
};

const TVDriver lgWebOS{
    .kind = TVDriverKind::lgWebOS,
    .rawValue = QLatin1String("lgWebOS"),
    .displayName = QLatin1String("LG webOS"),
    .makeVolumeControl = [](const TVIdentity &tv) -> VolumeControlPtr { return LGWebOSSession::shared(tv); },
    .makeVolumeKeyControl = nullptr,
    .makeRemote = [](const TVIdentity &tv) -> RemotePtr { return std::make_shared<LGWebOSRemote>(tv); },
    .features = [](const TVIdentity &) { return featuresOf(0x7f); },
    .featuresWithKeyboardRemote = featuresOf(0x77),
    .offersKey = [](const TVIdentity &, const TVRemoteKey &) { return true; },
    .keyboardRemote = KeyboardRemoteOffer::withoutRemoteKeys,
    .identify = [](QString host, std::optional<QString>, DriverProbes *) { return identifyLGWebOSTV(std::move(host)); },
    .confirm = confirmLGWebOSTV,
    .relocationServiceType = airplay,
    .relocate = nullptr,
    .pairing = &LGWebOSApprovalPairing::kind,
};

const TVDriver roku{
    .kind = TVDriverKind::roku,
    .rawValue = QLatin1String("roku"),
    .displayName = QLatin1String("Roku"),
    .makeVolumeControl = [](const TVIdentity &) -> VolumeControlPtr {
        return std::make_shared<UnsupportedVolumeControl>();
    },
    .makeVolumeKeyControl = [](const TVIdentity &tv) -> VolumeKeyControlPtr {
        return std::make_shared<RokuRemote>(tv.host, tv.udn);
    },
    // Its remote keys go through the key-volume controller the store keeps.
    .makeRemote = nullptr,
    .features = [](const TVIdentity &) { return featuresOf(0x7e); },
    .featuresWithKeyboardRemote = featuresOf(0x76),
    .offersKey = [](const TVIdentity &, const TVRemoteKey &key) { return rokuKeyName(key).has_value(); },
    .keyboardRemote = KeyboardRemoteOffer::withoutRemoteKeys,
    .identify = identifyRokuTV,
    .confirm = confirmRokuTV,
    .relocationServiceType = airplay,
    .relocate = relocateRokuTV,
    .pairing = nullptr,
};

const TVDriver sony{
    .kind = TVDriverKind::sony,
    .rawValue = QLatin1String("sony"),
    .displayName = QLatin1String("Sony BRAVIA (IP control)"),
    .makeVolumeControl = [](const TVIdentity &tv) -> VolumeControlPtr {
        const SonyBravia::Link link{tv.host, tv.pinnedCertificate};
        try {
            return std::make_shared<SonyBraviaControl>(link, loadTVSecret(tv.udn).value_or(QString()));
        } catch (const TVFailure &) {
            return std::make_shared<SonyBraviaControl>(link, std::current_exception());
        }
    },
    .makeVolumeKeyControl = nullptr,
    .makeRemote = [](const TVIdentity &tv) -> RemotePtr {
        return std::make_shared<SonyBraviaRemote>(tv.host, tv.udn, SonyBravia::Link{tv.host, tv.pinnedCertificate},
                                                  tv.sonyCodes);
    },
    .features = [](const TVIdentity &) { return featuresOf(0x7f); },
    .featuresWithKeyboardRemote = featuresOf(0x77),
    .offersKey = [](const TVIdentity &tv,
                    const TVRemoteKey &key) { return SonyBraviaRemote::irccCode(key, tv.sonyCodes).has_value(); },
    // Offered although its TVs take remote keys themselves.
    .keyboardRemote = KeyboardRemoteOffer::always,
    .identify = [](QString host, std::optional<QString>,
                   DriverProbes *probes) { return identifySonyTV(std::move(host), probes); },
    .confirm = confirmSonyTV,
    .relocationServiceType = airplay,
    .relocate = relocateSonyTV,
    .pairing = &SonyKeyPairing::kind,
};

// In the order of the enumeration.
const TVDriver *const drivers[] = {&upnp, &androidTV, &lgWebOS, &roku, &sony};

} // namespace

const TVDriver &TVDrivers::of(TVDriverKind kind) {
    for (const TVDriver *driver : drivers)
        if (driver->kind == kind)
            return *driver;
    qFatal("No driver entry for the driver kind %d", int(kind));
}

const QList<TVDriverKind> &TVDrivers::allKinds() {
    static const QList<TVDriverKind> kinds = [] {
        QList<TVDriverKind> all;
        for (const TVDriver *driver : drivers)
            all.append(driver->kind);
        return all;
    }();
    return kinds;
}

const QList<TVDriverKind> &TVDrivers::identificationOrder() {
    static const QList<TVDriverKind> order{TVDriverKind::lgWebOS, TVDriverKind::roku, TVDriverKind::upnp,
                                           TVDriverKind::sony, TVDriverKind::androidTV};
    return order;
}

const QList<const TVRecordData *> &TVDrivers::recordData() {
    static const QList<const TVRecordData *> data{&androidTVRecordData, &sonyRecordData};
    return data;
}

bool TVDrivers::isSamsung(const TVIdentity &identity) { return isSamsungTV(identity); }

const QList<const TVPairingKind *> &TVDrivers::pairingKinds() {
    static const QList<const TVPairingKind *> kinds = [] {
        QList<const TVPairingKind *> named;
        for (const TVDriver *driver : drivers)
            if (driver->pairing && !named.contains(driver->pairing))
                named.append(driver->pairing);
        return named;
    }();
    return kinds;
}

const TVPairingKind &TVDrivers::pairingKind(TVStore::PendingPairing::Method method) {
    for (const TVPairingKind *kind : pairingKinds())
        if (kind->method == method)
            return *kind;
    qFatal("No pairing kind for the pairing method %d", int(method));
}

QCoro::Task<bool> TVDrivers::answersKeyboardRemote(QString host) { return offersAndroidTVRemote(std::move(host)); }

std::shared_ptr<AndroidTVRemote> TVDrivers::makeAndroidTVRemote(const QString &host, const QString &fingerprint,
                                                                bool wantsText) {
    return AndroidTVRemote::make(host, fingerprint, clientAppName(), wantsText);
}

std::shared_ptr<TVRemoteControl> TVDrivers::makeKeyboardRemote(const QString &host, const QString &fingerprint) {
    return makeAndroidTVRemote(host, fingerprint, false);
}

std::shared_ptr<VolumeControl> makeVolumeControl(const TVIdentity &identity) {
    return TVDrivers::of(identity.driver).makeVolumeControl(identity);
}

std::shared_ptr<VolumeKeyControl> makeVolumeKeyControl(const TVIdentity &identity) {
    const auto make = TVDrivers::of(identity.driver).makeVolumeKeyControl;
    return make ? make(identity) : nullptr;
}

} // namespace halvorane
