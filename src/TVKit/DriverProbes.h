#pragma once
// The driver calls that identification, discovery and relocation make to learn who answers at a
// host: Roku device information, Sony identification and system information, and the Android TV
// and LG checks that a moved TV still knows this computer. One replaceable set: the drivers' own
// calls stand behind it, and tests install one that scripts answers and delays.

#include "TVKit/Roku/RokuECP.h"
#include "TVKit/Sony/SonyBravia.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <optional>

namespace halvorane {

class TVIdentity;

class DriverProbes {
public:
    virtual ~DriverProbes() = default;

    // The Roku's "/query/device-info" on port 8060.
    virtual QCoro::Task<RokuECP::DeviceInfo> fetchDeviceInfo(QString host);
    // Interface information over HTTPS on 443 (keeping the certificate), else HTTP on 80.
    virtual QCoro::Task<SonyBravia::Identification> identifySony(QString host);
    virtual QCoro::Task<> sonyInterfaceInformation(SonyBravia::Link link);
    // The key header only when a key is given.
    virtual QCoro::Task<SonyBravia::SystemInformation> sonySystemInformation(SonyBravia::Link link,
                                                                             std::optional<QString> key);
    // The current speaker volume from "getVolumeInformation"; the key header only when given.
    virtual QCoro::Task<qint64> sonyVolumeInformation(SonyBravia::Link link, std::optional<QString> key);
    // The TV's remote-key names and their IRCC codes.
    virtual QCoro::Task<QMap<QString, QString>> sonyRemoteControllerInfo(SonyBravia::Link link, QString key);
    // An Android TV remote session pinned to the fingerprint gets ready at the host, then is closed.
    virtual QCoro::Task<> confirmAndroidTVRemote(QString host, QString fingerprint);
    // A new LG session at the host (the record's pin and stored key) reads the volume, then closes.
    virtual QCoro::Task<> readLGVolume(TVIdentity identity);

    static DriverProbes &shared();
    static void setShared(DriverProbes *probes);
};

} // namespace halvorane
