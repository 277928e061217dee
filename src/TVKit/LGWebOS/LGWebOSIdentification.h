#pragma once
// Is the device at a host an LG webOS TV, and is an LG TV answering at another host the chosen
// one? One of its WebSocket ports (secure 3001, plain 3000) answering is enough; it always needs
// the user's approval on the TV first. The confirmation reads the volume with the stored key.

#include "TVKit/TVIdentifier.h"

#include <QCoroTask>

namespace halvorane {

class DriverProbes;

QCoro::Task<TVIdentifier::Result> identifyLGWebOSTV(QString host);
QCoro::Task<TVIdentity> confirmLGWebOSTV(TVIdentity identity, QString host, DriverProbes *probes);

} // namespace halvorane
