#pragma once
// The LG call that relocation makes: does a moved TV still know this computer?

#include "TVKit/DriverProbes.h"

#include <QCoroTask>

namespace halvorane {

class TVIdentity;

class LGWebOSProbes : public FamilyProbes {
public:
    // A new LG session at the host (the record's pin and stored key) reads the volume, then closes.
    virtual QCoro::Task<> readLGVolume(TVIdentity identity);

    // The LG set of `probes`.
    static LGWebOSProbes &of(const DriverProbes *probes);
};

} // namespace halvorane
