#include "TVKit/Sony/SonyIdentification.h"

#include "TVKit/DriverProbes.h"
#include "TVKit/SSDPSearch.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/TVSecrets.h"

namespace halvorane {

QCoro::Task<TVIdentifier::Result> identifySonyTV(QString host, DriverProbes *probes) {
    co_await probes->identifySony(host);
    co_return TVIdentifier::NeedsPairing{TVDriverKind::sony};
}

QCoro::Task<TVIdentity> confirmSonyTV(TVIdentity identity, QString host, DriverProbes *probes) {
    const SonyBravia::Link link{host, identity.pinnedCertificate};
    co_await probes->sonyInterfaceInformation(link);
    const auto key = loadTVSecret(identity.udn);
    if (!key)
        raise(SonyError::keyRefused);
    const SonyBravia::SystemInformation information = co_await probes->sonySystemInformation(link, *key);
    TVIdentifier::requireSameTV(QStringLiteral("sony:") + information.identifier, identity.udn);
    co_return TVIdentifier::movedTo(identity, host);
}

QCoro::Task<std::optional<QString>> relocateSonyTV(TVIdentity identity) {
    using namespace std::chrono_literals;
    const auto found =
        co_await SSDPSearch::advertisements(QStringLiteral("urn:schemas-sony-com:service:ScalarWebAPI:1"), 1, 2s);
    for (const SSDPSearch::Advertisement &advertisement : found)
        if (advertisement.host != identity.host)
            co_return advertisement.host;
    co_return std::nullopt;
}

} // namespace halvorane
