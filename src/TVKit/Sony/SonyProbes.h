#pragma once
// The Sony calls that identification, discovery, relocation, key pairing and the network scan make:
// who answers, and its system, volume and remote-key information.

#include "TVKit/DriverProbes.h"
#include "TVKit/Sony/SonyBravia.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <optional>

namespace halvorane {

class SonyProbes : public FamilyProbes {
public:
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

    // The Sony set of `probes`.
    static SonyProbes &of(const DriverProbes *probes);
};

} // namespace halvorane
