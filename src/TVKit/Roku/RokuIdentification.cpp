/*
 * Builds a TV record from a Roku's device information and uses it to identify, confirm or announce
 * a device. Identification, confirmation and discovery fetch through the RokuProbes of the given
 * set, so replacing the probes replaces the network call. Relocation instead searches by SSDP and
 * compares serials, without asking for device information. All four rest on the udn "roku:" +
 * serial, which stays the same when the host changes.
 */
#include "TVKit/Roku/RokuIdentification.h"

#include "CoreKit/LogChannel.h"
#include "TVKit/PeerText.h"
#include "TVKit/Roku/RokuProbes.h"
#include "TVKit/SSDPSearch.h"

namespace halvorane {

namespace {

TVIdentity rokuRecord(const RokuECP::DeviceInfo &info, const QString &host, const std::optional<QString> &bonjourName) {
    TVIdentity identity;
    identity.udn = QStringLiteral("roku:") + info.serial;
    identity.friendlyName = info.name;
    identity.manufacturer = info.vendor;
    identity.modelName = info.model;
    identity.host = host;
    identity.controlPort = 8060;
    identity.bonjourName = bonjourName;
    identity.driver = TVDriverKind::roku;
    return identity;
}

} // namespace

QCoro::Task<TVIdentifier::Result> identifyRokuTV(QString host, std::optional<QString> bonjourName,
                                                 DriverProbes *probes) {
    const RokuECP::DeviceInfo info = co_await RokuProbes::of(probes).fetchDeviceInfo(host);
    co_return rokuRecord(info, host, bonjourName);
}

QCoro::Task<TVIdentity> confirmRokuTV(TVIdentity identity, QString host, DriverProbes *probes) {
    const RokuECP::DeviceInfo info = co_await RokuProbes::of(probes).fetchDeviceInfo(host);
    TVIdentity found = rokuRecord(info, host, identity.bonjourName);
    // Both udns carry the serial, so a different Roku that has taken over the address does not
    // pass as the chosen one.
    TVIdentifier::requireSameTV(found.udn, identity.udn);
    co_return found;
}

QCoro::Task<std::optional<QString>> relocateRokuTV(TVIdentity identity) {
    using namespace std::chrono_literals;
    // "roku:X123" splits into "roku" and "X123", and the last part is the serial. An empty udn
    // gives no parts, and last() must not be called then.
    const QStringList fields = identity.udn.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (fields.isEmpty())
        co_return std::nullopt;
    const auto found = co_await SSDPSearch::advertisements(QString::fromLatin1(rokuSearchTarget), 1, 2s);
    for (const SSDPSearch::Advertisement &advertisement : found) {
        const auto usn = advertisement.headers.constFind(QStringLiteral("USN"));
        // A USN such as "uuid:roku:ecp:X123" ends with the serial; advertisements without a USN
        // are passed over.
        if (usn == advertisement.headers.cend() || !usn->endsWith(fields.last()))
            continue;
        // The first match decides, even when it leads to no new host; later advertisements are not
        // looked at.
        co_return TVIdentifier::movedHost(advertisement.host, identity.host);
    }
    co_return std::nullopt;
}

namespace {
SSDPFinding rokuFinding(const RokuECP::DeviceInfo &info, const QString &host) {
    const QString name = peerText(info.name);
    return SSDPFinding{name, QStringLiteral("SSDP found Roku: ") + name + QStringLiteral(" (") + peerText(info.model) +
                                 QStringLiteral(", TV: ") + logText(info.isTV) + QStringLiteral(") → ") + host};
}
} // namespace

QCoro::Task<std::optional<SSDPFinding>> findRoku(SSDPSearch::Advertisement answer, DriverProbes *probes) {
    std::optional<RokuECP::DeviceInfo> info;
    try {
        // A device that fails to answer or has no serial is simply no finding, so one bad answer
        // does not fail the search.
        info = co_await RokuProbes::of(probes).fetchDeviceInfo(answer.host);
    } catch (const Error &) {
    }
    if (!info)
        co_return std::nullopt;
    co_return rokuFinding(*info, answer.host);
}

} // namespace halvorane
