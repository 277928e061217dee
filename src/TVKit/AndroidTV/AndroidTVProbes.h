#pragma once
// The Android TV call that relocation makes: does a moved TV still know this computer?

#include "TVKit/DriverProbes.h"

#include <QCoroTask>
#include <QString>

namespace halvorane {

class AndroidTVProbes : public FamilyProbes {
public:
    // An Android TV remote session pinned to the fingerprint gets ready at the host, then is closed.
    virtual QCoro::Task<> confirmAndroidTVRemote(QString host, QString fingerprint);

    // The Android TV set of `probes`.
    static AndroidTVProbes &of(const DriverProbes *probes);
};

} // namespace halvorane
