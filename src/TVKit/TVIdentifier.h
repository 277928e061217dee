#pragma once
// Which protocol does the TV at a host speak, and is it ready or does it need pairing first? And is
// the TV now answering at another host the chosen one? Stateless; each family's steps (from the
// driver registry) do the work through its drivers. `probes` (the shared set when not given) must
// outlive the task.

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
                               DriverProbes *probes);
QCoro::Task<Result> identifyTV(TVDriverKind kind, QString host, std::optional<QString> bonjourName);
// The kinds in the order lgWebOS, roku, upnp, sony, androidTV; fails with the first kind's error.
QCoro::Task<Result> identifyAnyTV(QString host, std::optional<QString> bonjourName, DriverProbes *probes);
QCoro::Task<Result> identifyAnyTV(QString host, std::optional<QString> bonjourName);
// The record to keep when the TV at `host` is the chosen one; `TVError::differentDevice` otherwise.
QCoro::Task<TVIdentity> confirmTV(TVIdentity identity, QString host, DriverProbes *probes);
QCoro::Task<TVIdentity> confirmTV(TVIdentity identity, QString host);

// For the families' confirmation steps: fails with `TVError::differentDevice`, naming what
// answered, unless `found` is the record's udn.
void requireSameTV(const QString &found, const QString &udn);
// The record at its new host.
TVIdentity movedTo(TVIdentity identity, const QString &host);
// For the families' relocation steps: the host found, none when it is the stored one. (A plain
// function: g++ 12 mishandles temporaries of a conditional expression inside a coroutine.)
std::optional<QString> movedHost(const QString &found, const QString &stored);

} // namespace TVIdentifier
} // namespace halvorane
