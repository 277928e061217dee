#pragma once
// Network reachability that a test switches by hand.

#include "Platform/NetworkReachability.h"

namespace halvorane::test {

class ManualNetworkReachability : public NetworkReachability {
public:
    bool isOnline() const override { return m_online; }
    void setOnline(bool online) {
        m_online = online;
        emit changed();
    }

private:
    bool m_online = true;
};

} // namespace halvorane::test
