#include "TVKit/Sony/SonyIdentification.h"

#include "TVKit/NetworkLog.h"
#include "TVKit/SSDPSearch.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/Sony/SonyProbes.h"
#include "TVKit/TVSecrets.h"

namespace halvorane {

QCoro::Task<TVIdentifier::Result> identifySonyTV(QString host, DriverProbes *probes) {
    co_await SonyProbes::of(probes).identifySony(host);
    co_return TVIdentifier::NeedsPairing{TVDriverKind::sony};
}

namespace {

const QString udnPrefix = QStringLiteral("sony:");

// Over plain HTTP anyone who answers would read the key: the TV at the host must say who it is
// without it first.
QCoro::Task<> requireSameTVWithoutKey(TVIdentity identity, SonyBravia::Link link, DriverProbes *probes) {
    std::optional<SonyBravia::SystemInformation> information;
    try {
        information = co_await SonyProbes::of(probes).sonySystemInformation(link, std::nullopt);
    } catch (const TypedError<SonyError> &error) {
        if (error.kind() != SonyError::keyRefused)
            throw;
        networkLog().info(QStringLiteral("Sony: ") + link.host +
                          QStringLiteral(" doesn't say which TV it is without the key; the key isn't sent there"));
        throw;
    }
    TVIdentifier::requireSameTV(udnPrefix + information->identifier, identity.udn);
}

} // namespace

QCoro::Task<TVIdentity> confirmSonyTV(TVIdentity identity, QString host, DriverProbes *probes) {
    const SonyBravia::Link link{host, identity.pinnedCertificate};
    co_await SonyProbes::of(probes).sonyInterfaceInformation(link);
    const auto key = loadTVSecret(identity.udn);
    if (!key)
        raise(SonyError::keyRefused);
    // A pinned link reaches only the TV whose certificate it holds.
    if (!link.fingerprint)
        co_await requireSameTVWithoutKey(identity, link, probes);
    const SonyBravia::SystemInformation information = co_await SonyProbes::of(probes).sonySystemInformation(link, *key);
    TVIdentifier::requireSameTV(udnPrefix + information.identifier, identity.udn);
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
