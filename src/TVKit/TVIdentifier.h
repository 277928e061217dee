#pragma once
// Which protocol does the TV at a host speak, and is it ready or does it need pairing first? And is
// the TV now answering at another host the chosen one? Stateless; the work runs in the drivers.

#include "TVKit/TVIdentity.h"

#include <QCoroTask>
#include <optional>
#include <variant>

namespace halvorane {

class DriverProbes;

namespace TVIdentifier {

struct NeedsPairing {
    TVDriverKind kind;
    bool operator==(const NeedsPairing &) const = default;
};
// Identified (a complete record, no pairing needed) or the kind that must be paired first.
using Result = std::variant<TVIdentity, NeedsPairing>;

QCoro::Task<Result> identifyTV(TVDriverKind kind, QString host, std::optional<QString> bonjourName,
                               DriverProbes &probes);
QCoro::Task<Result> identifyTV(TVDriverKind kind, QString host, std::optional<QString> bonjourName);
// The kinds in the order lgWebOS, roku, upnp, sony, androidTV; fails with the first kind's error.
QCoro::Task<Result> identifyAnyTV(QString host, std::optional<QString> bonjourName, DriverProbes &probes);
QCoro::Task<Result> identifyAnyTV(QString host, std::optional<QString> bonjourName);
// The record to keep when the TV at `host` is the chosen one; `TVError::differentDevice` otherwise.
QCoro::Task<TVIdentity> confirmTV(TVIdentity identity, QString host, DriverProbes &probes);
QCoro::Task<TVIdentity> confirmTV(TVIdentity identity, QString host);

} // namespace TVIdentifier
} // namespace halvorane
