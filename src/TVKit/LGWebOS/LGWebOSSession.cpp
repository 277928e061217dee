#include "TVKit/LGWebOS/LGWebOSSession.h"

#include "TVKit/TVError.h"
#include "TVKit/TVIdentity.h"

#include <QHash>
#include <QMutex>

namespace halvorane {

LGWebOSSession::LGWebOSSession(QString host, std::optional<QString> pinnedFingerprint,
                               std::optional<QString> keyAccount)
    : m_host(std::move(host)), m_pinnedFingerprint(std::move(pinnedFingerprint)), m_keyAccount(std::move(keyAccount)) {}

std::shared_ptr<LGWebOSSession> LGWebOSSession::shared(const TVIdentity &identity) {
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<LGWebOSSession>> sessions;
    const QMutexLocker locker(&mutex);
    auto &session = sessions[identity.udn + QLatin1Char('@') + identity.host];
    if (!session)
        session = std::make_shared<LGWebOSSession>(identity.host, identity.pinnedCertificate, identity.udn);
    return session;
}

QList<int> LGWebOSSession::connectPorts() const {
    if (m_pinnedFingerprint)
        return {3001};
    return {3001, 3000};
}

QCoro::Task<> LGWebOSSession::connect(std::optional<QString>, bool) {
    raise(TVError::unsupported);
    co_return;
}

QCoro::Task<LGWebOSSession::Pairing> LGWebOSSession::awaitPairing() {
    raise(TVError::unsupported);
    co_return {};
}

void LGWebOSSession::cancelTask() {}

void LGWebOSSession::closeSession(const Error &) {}

} // namespace halvorane
