#pragma once
// Whether the computer has a route to an address, as the kernel's routing table says, and word when
// routes or addresses change. Loopback and directly connected subnets always have a route, whether
// or not there is a default route, so a TV wired straight to the computer is reachable.

#include <QHostAddress>
#include <QObject>

namespace halvorane {

class NetworkReachability : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False when no route leads to the address (and for a null address).
    virtual bool hasRoute(const QHostAddress &address) const = 0;

    // The kernel's routes, made on first use (main thread).
    static NetworkReachability &system();

signals:
    // Links, addresses or routes changed: an address without a route may have one now.
    void changed();
};

} // namespace halvorane
