#pragma once
// Network reachability that a test switches by hand: every address has a route, or none has.

#include "Platform/NetworkReachability.h"

namespace halvorane::test {

class ManualNetworkReachability : public NetworkReachability {
public:
    bool hasRoute(const QHostAddress &address) const override { return m_routed && !address.isNull(); }
    void setRouted(bool routed) {
        m_routed = routed;
        emit changed();
    }

private:
    bool m_routed = true;
};

} // namespace halvorane::test
