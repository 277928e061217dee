#pragma once
// The remote keys of an LG webOS TV, sent through the TV's shared session and its pointer-input
// socket. The key frames belong to the LG driver; until it is built `sendRemoteKey` fails with
// `TVError::unsupported`.

#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/TVRemoteControl.h"

#include <memory>

namespace halvorane {

class LGWebOSRemote : public TVRemoteControl {
public:
    // From the chosen TV's record: host, udn, pinned certificate and the TV's shared session.
    explicit LGWebOSRemote(const TVIdentity &identity);

    const std::optional<QString> &pinnedFingerprint() const { return m_pinnedFingerprint; }
    const std::shared_ptr<LGWebOSSession> &control() const { return m_control; }

    QString host() const override { return m_host; }
    QString tvID() const override { return m_tvID; }
    QCoro::Task<bool> sendRemoteKey(TVRemoteKey key) override;
    void closeRemote() override {}

private:
    QString m_host;
    QString m_tvID;
    std::optional<QString> m_pinnedFingerprint;
    std::shared_ptr<LGWebOSSession> m_control;
};

} // namespace halvorane
