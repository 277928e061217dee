#include "Platform/NetworkReachability.h"

#include <QNetworkInterface>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace halvorane {

namespace {

// The address as a socket address, with any port: only the route to it matters.
socklen_t socketAddress(const QHostAddress &address, sockaddr_storage &storage) {
    storage = {};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto &ipv4 = reinterpret_cast<sockaddr_in &>(storage);
        ipv4.sin_family = AF_INET;
        ipv4.sin_port = htons(9);
        ipv4.sin_addr.s_addr = htonl(address.toIPv4Address());
        return sizeof ipv4;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto &ipv6 = reinterpret_cast<sockaddr_in6 &>(storage);
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_port = htons(9);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::copy(std::begin(bytes.c), std::end(bytes.c), ipv6.sin6_addr.s6_addr);
        ipv6.sin6_scope_id = QNetworkInterface::interfaceIndexFromName(address.scopeId());
        return sizeof ipv6;
    }
    return 0;
}

// The routing table of the kernel, followed through a netlink socket that reports every change of
// links, addresses and routes.
class KernelRoutes : public NetworkReachability {
public:
    KernelRoutes() {
        m_socket = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
        if (m_socket >= 0 && bind(m_socket, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
            close(m_socket);
            m_socket = -1;
        }
        // Without the socket nothing reports a change, and a wait for a route lasts to its deadline.
        if (m_socket < 0)
            return;
        auto *notifier = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            drain();
            emit changed();
        });
    }

    ~KernelRoutes() override {
        if (m_socket >= 0)
            close(m_socket);
    }

    // Connecting a datagram socket asks the kernel for a route and sends nothing.
    bool hasRoute(const QHostAddress &address) const override {
        sockaddr_storage target;
        const socklen_t length = socketAddress(address, target);
        if (length == 0)
            return false;
        const int probe = socket(target.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            return true; // no probe: nothing says the route is missing
        const bool routed = ::connect(probe, reinterpret_cast<const sockaddr *>(&target), length) == 0 ||
                            (errno != ENETUNREACH && errno != EHOSTUNREACH);
        close(probe);
        return routed;
    }

private:
    void drain() {
        char buffer[8192];
        while (recv(m_socket, buffer, sizeof buffer, 0) > 0) {
        }
    }

    int m_socket = -1;
};

} // namespace

NetworkReachability &NetworkReachability::system() {
    static KernelRoutes routes;
    return routes;
}

} // namespace halvorane
