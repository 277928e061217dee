#include "TVKit/Samsung/SamsungRemote.h"

#include "TVKit/TVError.h"

namespace halvorane {

SamsungRemote::SamsungRemote(QString host, QString tvID) : m_host(std::move(host)), m_tvID(std::move(tvID)) {}

QCoro::Task<bool> SamsungRemote::sendRemoteKey(TVRemoteKey) {
    raise(TVError::unsupported);
    co_return false;
}

} // namespace halvorane
