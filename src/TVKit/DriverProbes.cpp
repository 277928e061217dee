/*
 * Looks up a family's probe set in two steps, the installed one first and then the one its
 * registry entry supplies, and ends the program if there is neither.
 */
#include "TVKit/DriverProbes.h"

#include "TVKit/TVDrivers.h"

#include <QtGlobal>

namespace halvorane {

FamilyProbes &DriverProbes::of(TVDriverKind kind) const {
    // value() gives null for a kind without an entry, which leads on to the registry.
    if (FamilyProbes *installed = m_installed.value(kind))
        return *installed;
    const auto own = TVDrivers::of(kind).probes;
    if (!own)
        qFatal("The driver kind %d has no probes", int(kind));
    return own();
}

void DriverProbes::install(TVDriverKind kind, FamilyProbes *probes) {
    if (probes)
        m_installed.insert(kind, probes);
    else
        m_installed.remove(kind);
}

DriverProbes &DriverProbes::shared() {
    static DriverProbes probes;
    return probes;
}

} // namespace halvorane
