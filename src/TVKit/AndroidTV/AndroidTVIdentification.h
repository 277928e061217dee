#pragma once
// Is the device at a host an Android TV, and is an Android TV answering at another host the
// chosen one? Both of its remote service's ports (remote 6466, pairing 6467) answering is the
// sign; it always needs the code pairing first. The confirmation opens a remote session pinned to
// the stored fingerprint.

#include "TVKit/TVIdentifier.h"

#include <QCoroTask>

namespace halvorane {

class DriverProbes;

// Whether both ports of the Android TV remote service answer at the host (also a TV of another
// family that can take a keyboard remote).
QCoro::Task<bool> offersAndroidTVRemote(QString host);
QCoro::Task<TVIdentifier::Result> identifyAndroidTV(QString host);
QCoro::Task<TVIdentity> confirmAndroidTV(TVIdentity identity, QString host, DriverProbes *probes);

} // namespace halvorane
