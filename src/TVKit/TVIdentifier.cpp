#include "TVKit/TVIdentifier.h"

#include "TVKit/DriverProbes.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/PortProbe.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/TVError.h"
#include "TVKit/TVSecrets.h"
#include "TVKit/UPnP/UPnPTV.h"

#include <exception>

namespace halvorane::TVIdentifier {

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

TVIdentity movedTo(TVIdentity identity, const QString &host) {
    identity.host = host;
    return identity;
}

void requireSame(const QString &found, const QString &udn) {
    if (found != udn)
        raise(TVError::differentDevice, found);
}

} // namespace

namespace {

QList<quint16> portsOf(TVDriverKind kind) {
    if (kind == TVDriverKind::androidTV)
        return QList<quint16>() << 6466 << 6467;
    return QList<quint16>() << 3001 << 3000;
}

// Android TV answers on its remote and pairing ports, LG on its secure or plain WebSocket port.
QCoro::Task<Result> identifyByPorts(TVDriverKind kind, QString host) {
    const QList<quint16> wanted = portsOf(kind);
    const QList<quint16> open = co_await PortProbe::openPorts(host, wanted);
    const bool matches = kind == TVDriverKind::androidTV ? open == wanted : !open.isEmpty();
    if (!matches)
        raise(TVError::noVolumeControl);
    co_return NeedsPairing{kind};
}

QCoro::Task<Result> identifyUPnP(QString host, std::optional<QString> bonjourName) {
    co_return co_await identifyUPnPTV(host, bonjourName);
}

QCoro::Task<Result> identifyRoku(QString host, std::optional<QString> bonjourName, DriverProbes &probes) {
    const RokuECP::DeviceInfo info = co_await probes.fetchDeviceInfo(host);
    co_return rokuRecord(info, host, bonjourName);
}

QCoro::Task<Result> identifySony(QString host, DriverProbes &probes) {
    co_await probes.identifySony(host);
    co_return NeedsPairing{TVDriverKind::sony};
}

} // namespace

QCoro::Task<Result> identifyTV(TVDriverKind kind, QString host, std::optional<QString> bonjourName,
                               DriverProbes &probes) {
    switch (kind) {
    case TVDriverKind::upnp: return identifyUPnP(std::move(host), std::move(bonjourName));
    case TVDriverKind::androidTV:
    case TVDriverKind::lgWebOS: return identifyByPorts(kind, std::move(host));
    case TVDriverKind::roku: return identifyRoku(std::move(host), std::move(bonjourName), probes);
    case TVDriverKind::sony: return identifySony(std::move(host), probes);
    }
    return identifyByPorts(TVDriverKind::lgWebOS, QString());
}

QCoro::Task<Result> identifyTV(TVDriverKind kind, QString host, std::optional<QString> bonjourName) {
    co_return co_await identifyTV(kind, std::move(host), std::move(bonjourName), DriverProbes::shared());
}

QCoro::Task<Result> identifyAnyTV(QString host, std::optional<QString> bonjourName, DriverProbes &probes) {
    std::exception_ptr first;
    for (TVDriverKind kind :
         {TVDriverKind::lgWebOS, TVDriverKind::roku, TVDriverKind::upnp, TVDriverKind::sony, TVDriverKind::androidTV}) {
        try {
            co_return co_await identifyTV(kind, host, bonjourName, probes);
        } catch (const Error &error) {
            networkLog().info(QStringLiteral("Driver ") + TVDriverKindInfo::rawValue(kind) +
                              QStringLiteral(" didn't match ") + host + QStringLiteral(": ") + error.message());
            if (!first)
                first = std::current_exception();
        }
    }
    std::rethrow_exception(first);
}

QCoro::Task<Result> identifyAnyTV(QString host, std::optional<QString> bonjourName) {
    co_return co_await identifyAnyTV(std::move(host), std::move(bonjourName), DriverProbes::shared());
}

namespace {

QCoro::Task<TVIdentity> confirmUPnP(TVIdentity identity, QString host) {
    TVIdentity found = co_await identifyUPnPTV(host, identity.bonjourName);
    requireSame(found.udn, identity.udn);
    co_return found;
}

QCoro::Task<TVIdentity> confirmRoku(TVIdentity identity, QString host, DriverProbes &probes) {
    const RokuECP::DeviceInfo info = co_await probes.fetchDeviceInfo(host);
    TVIdentity found = rokuRecord(info, host, identity.bonjourName);
    requireSame(found.udn, identity.udn);
    co_return found;
}

QCoro::Task<TVIdentity> confirmSony(TVIdentity identity, QString host, DriverProbes &probes) {
    const SonyBravia::Link link{host, identity.pinnedCertificate};
    co_await probes.sonyInterfaceInformation(link);
    const auto key = loadTVSecret(identity.udn);
    if (!key)
        raise(SonyError::keyRefused);
    const SonyBravia::SystemInformation information = co_await probes.sonySystemInformation(link, *key);
    requireSame(QStringLiteral("sony:") + information.identifier, identity.udn);
    co_return movedTo(identity, host);
}

QCoro::Task<TVIdentity> confirmAndroidTV(TVIdentity identity, QString host, DriverProbes &probes) {
    co_await probes.confirmAndroidTVRemote(host, identity.udn);
    co_return movedTo(identity, host);
}

QCoro::Task<TVIdentity> confirmLG(TVIdentity identity, QString host, DriverProbes &probes) {
    co_await probes.readLGVolume(movedTo(identity, host));
    co_return movedTo(identity, host);
}

} // namespace

QCoro::Task<TVIdentity> confirmTV(TVIdentity identity, QString host, DriverProbes &probes) {
    switch (identity.driver) {
    case TVDriverKind::upnp: return confirmUPnP(std::move(identity), std::move(host));
    case TVDriverKind::roku: return confirmRoku(std::move(identity), std::move(host), probes);
    case TVDriverKind::sony: return confirmSony(std::move(identity), std::move(host), probes);
    case TVDriverKind::androidTV: return confirmAndroidTV(std::move(identity), std::move(host), probes);
    case TVDriverKind::lgWebOS: return confirmLG(std::move(identity), std::move(host), probes);
    }
    return confirmLG(std::move(identity), std::move(host), probes);
}

QCoro::Task<TVIdentity> confirmTV(TVIdentity identity, QString host) {
    co_return co_await confirmTV(std::move(identity), std::move(host), DriverProbes::shared());
}

} // namespace halvorane::TVIdentifier
