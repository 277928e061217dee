/*
 * Finds out whether a host is a Sony TV, whether it is the chosen one, and where the chosen one
 * may have moved. All questions to a TV go through the Sony probes, while the searches for new
 * addresses use SSDP. Relocation only proposes a host; confirmation then compares the TV's
 * identifier with the stored one before it returns a record for the new host. Identification and
 * confirmation report failure by exception, whereas `findSony` turns it into an empty result.
 */
#include "TVKit/Sony/SonyIdentification.h"

#include "TVKit/NetworkLog.h"
#include "TVKit/PeerText.h"
#include "TVKit/SSDPSearch.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/Sony/SonyProbes.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/UPnP/UPnPDeviceDescription.h"

namespace halvorane {

QCoro::Task<TVIdentifier::Result> identifySonyTV(QString host, DriverProbes *probes) {
    // What the TV answered is dropped here. Coming back without an exception is enough to say that
    // a Sony needs pairing.
    co_await SonyProbes::of(probes).identifySony(host);
    co_return TVIdentifier::NeedsPairing{TVDriverKind::sony};
}

namespace {

// Must match the prefix that key pairing puts before the identifier it stores, or no TV would pass
// the comparison.
const QString udnPrefix = QStringLiteral("sony:");

// Over plain HTTP anyone who answers would read the key: the TV at the host must say who it is
// without it first.
QCoro::Task<> requireSameTVWithoutKey(TVIdentity identity, SonyBravia::Link link, DriverProbes *probes) {
    std::optional<SonyBravia::SystemInformation> information;
    try {
        information = co_await SonyProbes::of(probes).sonySystemInformation(link, std::nullopt);
    } catch (const TypedError<SonyError> &error) {
        // A refusal here means that the TV will not name itself without the key. It is logged and
        // thrown on, which ends the confirmation before the key is used. Other Sony errors pass
        // through unlogged.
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
    // Asked first because it takes no key: a host that fails to answer ends the confirmation
    // before the secret is loaded.
    co_await SonyProbes::of(probes).sonyInterfaceInformation(link);
    const auto key = loadTVSecret(identity.udn);
    if (!key)
        raise(SonyError::keyRefused);
    // A pinned link reaches only the TV whose certificate it holds.
    if (!link.fingerprint)
        co_await requireSameTVWithoutKey(identity, link, probes);
    const SonyBravia::SystemInformation information = co_await SonyProbes::of(probes).sonySystemInformation(link, *key);
    // Needed on both paths. A pinned link has had no identifier check so far, and an unpinned one
    // is compared again using the answer given to the key.
    TVIdentifier::requireSameTV(udnPrefix + information.identifier, identity.udn);
    co_return TVIdentifier::movedTo(identity, host);
}

QCoro::Task<std::optional<QString>> relocateSonyTV(TVIdentity identity) {
    using namespace std::chrono_literals;
    const auto found = co_await SSDPSearch::advertisements(QString::fromLatin1(sonySearchTarget), 1, 2s);
    // The old host may still answer the search, so it is passed over. The first other host is
    // returned, and if there is none the result is empty.
    for (const SSDPSearch::Advertisement &advertisement : found)
        if (advertisement.host != identity.host)
            co_return advertisement.host;
    co_return std::nullopt;
}

namespace {
// Choices the coroutine below leaves to plain functions: g++ 12 mishandles temporaries of a
// conditional expression inside a coroutine.
QString sonyName(const QString &modelName) { return modelName.isEmpty() ? QStringLiteral("Sony BRAVIA") : modelName; }

SSDPFinding sonyFinding(const QString &name, const QString &modelName, const QString &host) {
    return SSDPFinding{name, QStringLiteral("SSDP found Sony: ") + name + QStringLiteral(" (") + peerText(modelName) +
                                 QStringLiteral(") → ") + host};
}
} // namespace

QCoro::Task<std::optional<SSDPFinding>> findSony(SSDPSearch::Advertisement answer, DriverProbes *probes) {
    std::optional<SonyBravia::Identification> identified;
    try {
        // A failure means that this answer is no usable Sony, and the caller goes on to the next
        // one.
        identified = co_await SonyProbes::of(probes).identifySony(answer.host);
    } catch (const Error &) {
    }
    if (!identified)
        co_return std::nullopt;
    // The model name, or "Sony BRAVIA" when it is empty, stands unless the description gives a
    // friendly name. A description that can't be fetched leaves it in place.
    QString name = peerText(sonyName(identified->modelName));
    if (const auto location = SSDPSearch::httpLocation(answer.host, answer.headers)) {
        try {
            name = (co_await fetchDeviceDescription(*location)).friendlyName;
        } catch (const Error &) {
        }
    }
    co_return sonyFinding(name, identified->modelName, answer.host);
}

} // namespace halvorane
