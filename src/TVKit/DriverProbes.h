#pragma once
// The driver calls that identification, discovery, relocation and the network scan make to learn
// who answers at a host, as one set per family: each family that has such calls declares its set
// in its folder (its drivers' own calls are the default) and names it in its registry entry. A set
// installed here stands in for its family's; tests install ones that script answers and delays.

#include "TVKit/TVDriverKind.h"

#include <QMap>

namespace halvorane {

// The base of a family's probe set.
class FamilyProbes {
public:
    virtual ~FamilyProbes() = default;
};

class DriverProbes {
public:
    // The set installed for the family, else its registry entry's own.
    FamilyProbes &of(TVDriverKind kind) const;
    // Null gives the family its own set again. The set must outlive its installation.
    void install(TVDriverKind kind, FamilyProbes *probes);

    // The drivers' own calls for every family.
    static DriverProbes &shared();

private:
    QMap<TVDriverKind, FamilyProbes *> m_installed;
};

} // namespace halvorane
