#pragma once
// Is the device at a host a Roku, is a Roku answering at another host the chosen one, and where
// does the chosen Roku answer now? Its device information on port 8060 gives the record (no
// pairing needed); its SSDP advertisement carries its serial.

#include "TVKit/TVDrivers.h"
#include "TVKit/TVIdentifier.h"

#include <QCoroTask>
#include <optional>

namespace halvorane {

class DriverProbes;

QCoro::Task<TVIdentifier::Result> identifyRokuTV(QString host, std::optional<QString> bonjourName,
                                                 DriverProbes *probes);
QCoro::Task<TVIdentity> confirmRokuTV(TVIdentity identity, QString host, DriverProbes *probes);
// The SSDP search target Rokus answer.
inline constexpr auto rokuSearchTarget = "roku:ecp";
// The Roku answering an advertisement, TV or not, by its device information.
QCoro::Task<std::optional<SSDPFinding>> findRoku(SSDPSearch::Advertisement answer, DriverProbes *probes);
// The host of the "roku:ecp" advertisement whose USN ends in the record's serial (the last part of
// its udn), when that is not the stored host.
QCoro::Task<std::optional<QString>> relocateRokuTV(TVIdentity identity);

} // namespace halvorane
