/*
 * Passes each Sony question on to the matching `SonyBravia` call. The methods are virtual, so a
 * derived set can answer in place of a real TV, and callers reach the current set through `of`.
 */
#include "TVKit/Sony/SonyProbes.h"

namespace halvorane {

QCoro::Task<SonyBravia::Identification> SonyProbes::identifySony(QString host) {
    return SonyBravia::identify(std::move(host));
}

QCoro::Task<> SonyProbes::sonyInterfaceInformation(SonyBravia::Link link) {
    // Waits for the answer and drops it: callers learn only whether the call failed.
    co_await SonyBravia::interfaceInformation(std::move(link));
}

QCoro::Task<SonyBravia::SystemInformation> SonyProbes::sonySystemInformation(SonyBravia::Link link,
                                                                             std::optional<QString> key) {
    return SonyBravia::systemInformation(std::move(link), std::move(key));
}

QCoro::Task<qint64> SonyProbes::sonyVolumeInformation(SonyBravia::Link link, std::optional<QString> key) {
    // Keeps just the volume out of the larger answer.
    co_return (co_await SonyBravia::volumeInformation(std::move(link), std::move(key))).volume;
}

QCoro::Task<QMap<QString, QString>> SonyProbes::sonyRemoteControllerInfo(SonyBravia::Link link, QString key) {
    return SonyBravia::remoteControllerInfo(std::move(link), std::move(key));
}

SonyProbes &SonyProbes::of(const DriverProbes *probes) {
    // The pointer must not be null. The cast throws `std::bad_cast` if the set held for Sony is of
    // another type.
    return dynamic_cast<SonyProbes &>(probes->of(TVDriverKind::sony));
}

} // namespace halvorane
