#pragma once
// A driver that sends remote keys to one TV. `host` and `tvID` are fixed at construction;
// `closeRemote` never waits and never fails (a driver may finish closing later on its own).

#include "TVKit/TVRemoteKey.h"

#include <QCoroTask>
#include <QString>

namespace halvorane {

class TVRemoteControl {
public:
    virtual ~TVRemoteControl() = default;

    virtual QString host() const = 0;
    // The identity of the TV the driver was made for: the pinned fingerprint for Android TV, else the udn.
    virtual QString tvID() const = 0;
    // Sends one key, connecting first when needed. True when the connection used for the key was just
    // granted anew by the TV, so that keys waiting behind it are to be dropped (only Samsung answers true).
    virtual QCoro::Task<bool> sendRemoteKey(TVRemoteKey key) = 0;
    virtual void closeRemote() = 0;
};

} // namespace halvorane
