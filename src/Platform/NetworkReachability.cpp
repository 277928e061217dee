#include "Platform/NetworkReachability.h"

#include <QNetworkInformation>

namespace halvorane {

namespace {

class SystemNetworkReachability : public NetworkReachability {
public:
    SystemNetworkReachability() {
        if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            m_information = QNetworkInformation::instance();
            connect(m_information, &QNetworkInformation::reachabilityChanged, this, &NetworkReachability::changed);
        }
    }

    bool isOnline() const override {
        return !m_information || m_information->reachability() != QNetworkInformation::Reachability::Disconnected;
    }

private:
    QNetworkInformation *m_information = nullptr;
};

} // namespace

NetworkReachability &NetworkReachability::system() {
    static SystemNetworkReachability reachability;
    return reachability;
}

} // namespace halvorane
