#include "TVKit/LGWebOS/LGWebOSRemote.h"

#include "TVKit/TVError.h"
#include "TVKit/TVIdentity.h"

namespace halvorane {

LGWebOSRemote::LGWebOSRemote(const TVIdentity &identity)
    : m_host(identity.host), m_tvID(identity.udn), m_pinnedFingerprint(identity.pinnedCertificate),
      m_control(LGWebOSSession::shared(identity)) {}

QCoro::Task<bool> LGWebOSRemote::sendRemoteKey(TVRemoteKey) {
    raise(TVError::unsupported);
    co_return false;
}

} // namespace halvorane
