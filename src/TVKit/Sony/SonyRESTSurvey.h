#pragma once
// The network scan's look at a host that mentions Sony: its REST interface, and whether it gives
// its volume without the pre-shared key.

#include <QCoroTask>
#include <QString>
#include <optional>

namespace halvorane {

class DriverProbes;

// "interface <version> over HTTP(S), model <name>, volume without key: <volume or error>"; none
// when no Sony interface answers.
QCoro::Task<std::optional<QString>> surveySonyREST(QString address, DriverProbes *probes);

} // namespace halvorane
