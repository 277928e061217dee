#pragma once
// Does a host accept TCP connections on a port? A probe connects and closes again without sending
// a byte; refused ports answer at once, silent ones after the probe time-out.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>

namespace halvorane::PortProbe {

inline constexpr std::chrono::milliseconds probeTimeout{1000};

QCoro::Task<bool> isOpen(QString host, quint16 port, std::chrono::milliseconds timeout = probeTimeout);
// The open ports of the list, ascending; all probes run at the same time.
QCoro::Task<QList<quint16>> openPorts(QString host, QList<quint16> ports,
                                      std::chrono::milliseconds timeout = probeTimeout);
// Fails with URLError::cannotConnectToHost when the port does not accept a connection.
QCoro::Task<void> requireOpenPort(QString host, int port);

} // namespace halvorane::PortProbe
