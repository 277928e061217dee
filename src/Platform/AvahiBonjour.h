#pragma once
// The Bonjour layer over the Avahi daemon's client library, driven by the Qt event loop. One client
// per process; it survives the daemon going away and coming back, and browsers follow it.

#include "Platform/Bonjour.h"

#include <QSet>

struct AvahiClient;
struct AvahiPoll;

namespace halvorane {

class AvahiBrowser;
class AvahiResolution;

class AvahiBonjour : public Bonjour {
public:
    AvahiBonjour();
    ~AvahiBonjour() override;

    BonjourDaemonState daemonState() const override;
    BonjourBrowserPtr browse(const QString &type) override;
    BonjourResolutionPtr resolve(const BonjourService &service) override;

private:
    friend class AvahiBrowser;
    friend class AvahiResolution;

    void connectClient();
    void handleClientState(AvahiClient *client, int state);
    void dropClient();

    std::unique_ptr<AvahiPoll> m_poll;
    AvahiClient *m_client = nullptr;
    BonjourDaemonState m_state = BonjourDaemonState::notRunning;
    QSet<AvahiBrowser *> m_browsers;
    QSet<AvahiResolution *> m_resolutions;
};

} // namespace halvorane
