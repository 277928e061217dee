#include "TVKit/TVDriverKind.h"

namespace halvorane {

QList<TVDriverKind> TVDriverKindInfo::allCases() {
    return {TVDriverKind::upnp, TVDriverKind::androidTV, TVDriverKind::lgWebOS, TVDriverKind::roku, TVDriverKind::sony};
}

QString TVDriverKindInfo::rawValue(TVDriverKind kind) {
    switch (kind) {
    case TVDriverKind::upnp: return QStringLiteral("upnp");
    case TVDriverKind::androidTV: return QStringLiteral("androidTV");
    case TVDriverKind::lgWebOS: return QStringLiteral("lgWebOS");
    case TVDriverKind::roku: return QStringLiteral("roku");
    case TVDriverKind::sony: return QStringLiteral("sony");
    }
    return {};
}

std::optional<TVDriverKind> TVDriverKindInfo::fromRawValue(const QString &raw) {
    for (const auto kind : allCases()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString TVDriverKindInfo::driverDisplayName(TVDriverKind kind) {
    switch (kind) {
    case TVDriverKind::upnp: return QStringLiteral("UPnP (DLNA)");
    case TVDriverKind::androidTV: return QStringLiteral("Android TV Remote");
    case TVDriverKind::lgWebOS: return QStringLiteral("LG webOS");
    case TVDriverKind::roku: return QStringLiteral("Roku");
    case TVDriverKind::sony: return QStringLiteral("Sony BRAVIA (IP control)");
    }
    return {};
}

} // namespace halvorane
