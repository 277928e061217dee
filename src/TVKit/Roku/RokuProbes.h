#pragma once
// The Roku call that identification, discovery and relocation make: its device information.

#include "TVKit/DriverProbes.h"
#include "TVKit/Roku/RokuECP.h"

#include <QCoroTask>

namespace halvorane {

class RokuProbes : public FamilyProbes {
public:
    // The Roku's "/query/device-info" on port 8060.
    virtual QCoro::Task<RokuECP::DeviceInfo> fetchDeviceInfo(QString host);

    // The Roku set of `probes`.
    static RokuProbes &of(const DriverProbes *probes);
};

} // namespace halvorane
