#include "TVKit/TVStore.h"

#include "CoreKit/DetachedTask.h"
#include "CoreKit/SharedObject.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVPairing.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/DriverProbes.h"
#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVError.h"
#include "TVKit/TVIdentifier.h"
#include "TVKit/TVSecrets.h"

#include <QPointer>

namespace halvorane {

// Choosing a TV: identified and chosen at once, or paired first the way its family needs (the
// Android TV code, the approval on an LG TV; the Sony key is in TVStoreKeyboardRemote.cpp).

namespace {

QString pairingStartedLine(const QString &host, bool keyboardRemoteOnly) {
    QString line = QStringLiteral("TV pairing started: ") + host;
    if (keyboardRemoteOnly)
        line += QStringLiteral(" (keyboard remote only)");
    return line;
}

} // namespace

TVIdentity TVStore::pairedRecord(const PendingPairing &pending, QString udn, TVDriverKind driver, int controlPort) {
    TVIdentity identity;
    identity.udn = std::move(udn);
    identity.friendlyName = pending.name;
    identity.host = pending.host;
    identity.controlPort = controlPort;
    identity.bonjourName = pending.bonjourName;
    identity.driver = driver;
    return identity;
}

QCoro::Task<std::optional<QString>> TVStore::chooseTV(QString host, std::optional<QString> bonjourName) {
    QPointer<TVStore> self(this);
    co_await cancelPairing();
    if (!self)
        co_return std::nullopt;
    setPairingProblem(std::nullopt);
    try {
        const TVIdentifier::Result result = co_await TVIdentifier::identifyAnyTV(host, bonjourName, &probes());
        if (!self)
            co_return std::nullopt;
        if (const auto *identity = std::get_if<TVIdentity>(&result)) {
            deleteTVSecret(QStringLiteral("samsung:") + identity->udn);
            co_await finishChoosing(*identity);
        } else {
            const TVDriverKind kind = std::get<TVIdentifier::NeedsPairing>(result).kind;
            switch (TVDrivers::of(kind).pairing) {
            case TVPairing::sonyKey: co_await startSonyKeyPairing(host, bonjourName); break;
            case TVPairing::lgApproval: co_await startLGPairing(host, bonjourName); break;
            case TVPairing::androidTVCode:
            case TVPairing::none: co_await startAndroidTVPairing(host, bonjourName, std::nullopt); break;
            }
        }
    } catch (const Error &error) {
        networkLog().error(QStringLiteral("TV choose failed: host=") + host + QStringLiteral(": ") + error.message());
        co_return error.message();
    }
    co_return std::nullopt;
}

QCoro::Task<> TVStore::finishChoosing(TVIdentity identity) {
    selectTV(identity);
    networkLog().info(QStringLiteral("TV chosen: ") + identity.tvDisplayName() + QStringLiteral(" host=") +
                      identity.host + QStringLiteral(" driver=") + TVDriverKindInfo::rawValue(identity.driver));
    co_await refreshStatus();
}

QCoro::Task<> TVStore::cancelPairing() {
    auto pairing = std::exchange(m_pairingSession, nullptr);
    auto lg = std::exchange(m_lgPairing, nullptr);
    if (!pairing && !lg && !m_pendingPairing)
        co_return;
    setPendingPairing(std::nullopt);
    if (pairing)
        pairing->cancel();
    if (lg) {
        lg->close();
    }
    networkLog().info(QStringLiteral("TV pairing cancelled"));
}

QCoro::Task<> TVStore::startLGPairing(QString host, std::optional<QString> bonjourName) {
    QPointer<TVStore> self(this);
    const std::shared_ptr<LGWebOSSession> session = makeLGSession(host);
    co_await session->connect(std::nullopt, true);
    if (!self)
        co_return;
    m_lgPairing = session;
    const PendingPairing pending{bonjourName.value_or(host),         host,  bonjourName,
                                 PendingPairing::Method::acceptOnTV, false, false};
    setPendingPairing(pending);
    networkLog().info(QStringLiteral("TV pairing started (LG): ") + host);
    startDetached(this, &TVStore::awaitLGApproval, session, pending);
}

QCoro::Task<> TVStore::awaitLGApproval(std::shared_ptr<LGWebOSSession> session, PendingPairing pending) {
    QPointer<TVStore> self(this);
    std::optional<LGWebOSSession::Pairing> pairing;
    std::optional<QString> failure;
    try {
        pairing = co_await session->awaitPairing();
    } catch (const Error &error) {
        failure = error.message();
    }
    if (!self || m_lgPairing != session)
        co_return; // cancelled or replaced meanwhile: the answer is dropped
    m_lgPairing = nullptr;
    // The problem is set before the pairing ends, so that whoever sees the pairing end sees why.
    if (failure) {
        setPairingProblem(*failure);
        setPendingPairing(std::nullopt);
        session->close();
        networkLog().error(QStringLiteral("TV pairing failed (LG): ") + *failure);
        co_return;
    }
    session->close();
    const QString udn = pairing->fingerprint.value_or(QStringLiteral("lg:") + pending.host);
    if (!saveTVSecret(pairing->clientKey, udn)) {
        // Without its key the TV would ask again on every connection: the pairing did not work.
        const QString problem = errorMessage(TVError::secretNotSaved);
        setPairingProblem(problem);
        setPendingPairing(std::nullopt);
        networkLog().error(QStringLiteral("TV pairing failed (LG): ") + problem);
        co_return;
    }
    TVIdentity identity = pairedRecord(pending, udn, TVDriverKind::lgWebOS, pairing->port);
    identity.manufacturer = QStringLiteral("LG Electronics");
    identity.pinnedCertificate = pairing->fingerprint;
    co_await finishChoosing(identity);
    // A pairing started while the TV was being checked is not this one's to clear.
    if (self && m_pendingPairing == pending && !m_lgPairing && !m_pairingSession)
        setPendingPairing(std::nullopt);
}

QCoro::Task<> TVStore::startAndroidTVPairing(QString host, std::optional<QString> bonjourName,
                                             std::optional<QString> remoteName) {
    QPointer<TVStore> self(this);
    const std::shared_ptr<AndroidTVPairing> session = makeAndroidTVPairing(host);
    co_await session->start(clientAppName());
    if (!self)
        co_return;
    m_pairingSession = session;
    setPendingPairing(PendingPairing{remoteName.value_or(bonjourName.value_or(host)), host, bonjourName,
                                     PendingPairing::Method::code, false, remoteName.has_value()});
    networkLog().info(pairingStartedLine(host, remoteName.has_value()));
    startDetached(this, &TVStore::watchPairingEnd, session);
}

QCoro::Task<> TVStore::watchPairingEnd(std::shared_ptr<AndroidTVPairing> session) {
    QPointer<TVStore> self(this);
    const std::optional<QString> reason = co_await session->waitUntilClosedByTV();
    if (!self || !reason || m_pairingSession != session)
        co_return;
    m_pairingSession = nullptr;
    setPairingProblem(*reason);
    setPendingPairing(std::nullopt);
    networkLog().info(QStringLiteral("TV pairing closed by the TV"));
}

QCoro::Task<std::optional<QString>> TVStore::submitPairingCode(QString code) {
    if (!m_pairingSession || !m_pendingPairing)
        co_return errorMessage(AndroidTVError::noResponse);
    QPointer<TVStore> self(this);
    const std::shared_ptr<AndroidTVPairing> session = m_pairingSession;
    const PendingPairing pending = *m_pendingPairing;
    QString fingerprint;
    std::optional<QString> failure;
    try {
        fingerprint = co_await session->finish(code);
    } catch (const Error &error) {
        const auto *android = dynamic_cast<const TypedError<AndroidTVError> *>(&error);
        if (android && android->kind() == AndroidTVError::wrongCode) {
            networkLog().info(QStringLiteral("TV pairing: code doesn't match"));
            co_return error.message();
        }
        failure = error.message();
    }
    if (!self)
        co_return failure;
    if (failure) {
        m_pairingSession = nullptr;
        setPendingPairing(std::nullopt);
        networkLog().error(QStringLiteral("TV pairing failed: ") + *failure);
        co_return failure;
    }
    m_pairingSession = nullptr;
    setPendingPairing(std::nullopt);
    if (pending.addsRemote) {
        keyboardRemoteAdded(fingerprint, pending.host);
        co_return std::nullopt;
    }
    co_await finishChoosing(pairedRecord(pending, fingerprint, TVDriverKind::androidTV, 6466));
    if (self)
        adoptRemoteDeviceInfo();
    co_return std::nullopt;
}

std::shared_ptr<LGWebOSSession> TVStore::makeLGSession(const QString &host) const {
    if (m_makeLGSession)
        return m_makeLGSession(host);
    return std::make_shared<LGWebOSSession>(host, std::nullopt, std::nullopt);
}

std::shared_ptr<AndroidTVPairing> TVStore::makeAndroidTVPairing(const QString &host) const {
    if (m_makeAndroidTVPairing)
        return m_makeAndroidTVPairing(host);
    return makeSharedObject<AndroidTVPairing>(host);
}

void TVStore::adoptRemoteDeviceInfo() {
    const auto remote = std::dynamic_pointer_cast<AndroidTVRemote>(m_keyControl);
    if (!m_selected || !remote)
        return;
    const QString model = remote->model();
    const QString vendor = remote->vendor();
    if (model.isEmpty() && vendor.isEmpty())
        return;
    TVIdentity identity = *m_selected;
    identity.manufacturer = vendor;
    identity.modelName = model;
    selectTV(identity);
}

} // namespace halvorane
