#pragma once
// Is the device at a host a Sony BRAVIA TV, is a Sony answering at another host the chosen one,
// and where does a Sony TV answer now? A Sony TV always needs its pre-shared key first; the
// confirmation checks the TV's identifier with the stored key.

#include "TVKit/TVDrivers.h"
#include "TVKit/TVIdentifier.h"

#include <QCoroTask>
#include <optional>

namespace halvorane {

class DriverProbes;

QCoro::Task<TVIdentifier::Result> identifySonyTV(QString host, DriverProbes *probes);
// Fails with `SonyError::keyRefused` without a stored key, before any system information is asked.
// Without a pinned certificate the TV must first name itself without the key (its system
// information asked keyless): the key goes only to the same TV.
QCoro::Task<TVIdentity> confirmSonyTV(TVIdentity identity, QString host, DriverProbes *probes);
// The first Sony TV advertising its REST interface at another host; the confirmation sorts out
// whether it is the chosen one.
QCoro::Task<std::optional<QString>> relocateSonyTV(TVIdentity identity);
// The SSDP search target of a Sony TV's REST interface.
inline constexpr auto sonySearchTarget = "urn:schemas-sony-com:service:ScalarWebAPI:1";
// The Sony TV answering an advertisement: named by its description when the advertisement points
// to one, else by its model.
QCoro::Task<std::optional<SSDPFinding>> findSony(SSDPSearch::Advertisement answer, DriverProbes *probes);

} // namespace halvorane
