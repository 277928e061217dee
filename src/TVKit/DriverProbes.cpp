#include "TVKit/DriverProbes.h"

#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/TVIdentity.h"

namespace halvorane {

namespace {
DriverProbes *installed = nullptr;
} // namespace

QCoro::Task<RokuECP::DeviceInfo> DriverProbes::fetchDeviceInfo(QString host) {
    return RokuECP::fetchDeviceInfo(std::move(host));
}

QCoro::Task<SonyBravia::Identification> DriverProbes::identifySony(QString host) {
    return SonyBravia::identify(std::move(host));
}

QCoro::Task<> DriverProbes::sonyInterfaceInformation(SonyBravia::Link link) {
    co_await SonyBravia::interfaceInformation(std::move(link));
}

QCoro::Task<SonyBravia::SystemInformation> DriverProbes::sonySystemInformation(SonyBravia::Link link,
                                                                               std::optional<QString> key) {
    return SonyBravia::systemInformation(std::move(link), std::move(key));
}

QCoro::Task<qint64> DriverProbes::sonyVolumeInformation(SonyBravia::Link link, std::optional<QString> key) {
    co_return (co_await SonyBravia::volumeInformation(std::move(link), std::move(key))).volume;
}

QCoro::Task<QMap<QString, QString>> DriverProbes::sonyRemoteControllerInfo(SonyBravia::Link link, QString key) {
    return SonyBravia::remoteControllerInfo(std::move(link), std::move(key));
}

QCoro::Task<> DriverProbes::confirmAndroidTVRemote(QString host, QString fingerprint) {
    const std::shared_ptr<AndroidTVRemote> remote =
        AndroidTVRemote::make(std::move(host), std::move(fingerprint), clientAppName(), false);
    co_await remote->ensureReady();
    co_await remote->disconnect();
}

QCoro::Task<> DriverProbes::readLGVolume(TVIdentity identity) {
    LGWebOSSession session(identity.host, identity.pinnedCertificate, identity.udn);
    co_await session.readVolume();
    session.close();
}

DriverProbes &DriverProbes::shared() {
    static DriverProbes probes;
    return installed ? *installed : probes;
}

void DriverProbes::setShared(DriverProbes *probes) { installed = probes; }

} // namespace halvorane
