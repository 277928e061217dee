/*
 * Forwards the device-information request to RokuECP and picks the Roku probes out of a
 * driver-wide set.
 */
#include "TVKit/Roku/RokuProbes.h"

namespace halvorane {

QCoro::Task<RokuECP::DeviceInfo> RokuProbes::fetchDeviceInfo(QString host) {
    return RokuECP::fetchDeviceInfo(std::move(host));
}

RokuProbes &RokuProbes::of(const DriverProbes *probes) {
    // A reference cast throws std::bad_cast on a wrong type.
    return dynamic_cast<RokuProbes &>(probes->of(TVDriverKind::roku));
}

} // namespace halvorane
