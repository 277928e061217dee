#include "TVKit/DriverProbes.h"

#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/LGWebOS/LGWebOSError.h"
#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/TVError.h"
#include "TVKit/TVIdentity.h"

namespace halvorane {

namespace {
DriverProbes *installed = nullptr;
} // namespace

// The Roku and Sony requests belong to their drivers; until those are built they report that the
// TV is not supported, which identification and discovery treat as "not this kind".
QCoro::Task<RokuECP::DeviceInfo> DriverProbes::fetchDeviceInfo(QString) {
    raise(TVError::unsupported);
    co_return {};
}

QCoro::Task<SonyBravia::Identification> DriverProbes::identifySony(QString) {
    raise(TVError::unsupported);
    co_return {};
}

QCoro::Task<> DriverProbes::sonyInterfaceInformation(SonyBravia::Link) {
    raise(TVError::unsupported);
    co_return;
}

QCoro::Task<SonyBravia::SystemInformation> DriverProbes::sonySystemInformation(SonyBravia::Link, QString) {
    raise(TVError::unsupported);
    co_return {};
}

QCoro::Task<qint64> DriverProbes::sonyVolumeInformation(SonyBravia::Link, std::optional<QString>) {
    raise(TVError::unsupported);
    co_return 0;
}

QCoro::Task<QMap<QString, QString>> DriverProbes::sonyRemoteControllerInfo(SonyBravia::Link, QString) {
    raise(TVError::unsupported);
    co_return {};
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
    session.cancelTask();
    session.closeSession(TypedError<LGWebOSError>(LGWebOSError::noResponse));
}

DriverProbes &DriverProbes::shared() {
    static DriverProbes probes;
    return installed ? *installed : probes;
}

void DriverProbes::setShared(DriverProbes *probes) { installed = probes; }

} // namespace halvorane
