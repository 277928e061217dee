/*
 * Answers questions about a driver kind from its registry entry, so no name is kept here; the
 * reverse lookup tries each kind's raw value in turn and yields nothing for unknown text.
 */
#include "TVKit/TVDriverKind.h"

#include "TVKit/TVDrivers.h"

namespace halvorane {

QList<TVDriverKind> TVDriverKindInfo::allCases() { return TVDrivers::allKinds(); }

QString TVDriverKindInfo::rawValue(TVDriverKind kind) { return TVDrivers::of(kind).rawValue; }

std::optional<TVDriverKind> TVDriverKindInfo::fromRawValue(const QString &raw) {
    for (const auto kind : allCases()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString TVDriverKindInfo::driverDisplayName(TVDriverKind kind) { return TVDrivers::of(kind).displayName; }

} // namespace halvorane
