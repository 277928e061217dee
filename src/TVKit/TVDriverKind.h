#pragma once
// The network protocol that drives a TV, stored as its raw string in the chosen TV's record. Each
// kind's names and drivers are its entry in the driver registry (TVDrivers.h).

#include <QList>
#include <QString>
#include <optional>

namespace halvorane {

enum class TVDriverKind { upnp, androidTV, lgWebOS, roku, sony };

namespace TVDriverKindInfo {
QList<TVDriverKind> allCases();
QString rawValue(TVDriverKind kind);
// Exact, case-sensitive match of one of the raw values.
std::optional<TVDriverKind> fromRawValue(const QString &raw);
// The name the compatibility report shows after "Driver: ".
QString driverDisplayName(TVDriverKind kind);
} // namespace TVDriverKindInfo

} // namespace halvorane
