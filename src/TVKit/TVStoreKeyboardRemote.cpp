#include "TVKit/TVStore.h"

#include "Platform/UserDefaults.h"
#include "TVKit/AndroidTV/AndroidTVIdentification.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/Sony/SonyProbes.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVError.h"
#include "TVKit/TVSecrets.h"

#include <QPointer>

namespace halvorane {

// The keyboard remote (an Android TV remote session added beside the chosen TV's own driver),
// and the Sony key pairing, which can hand over to the Android TV remote service instead.

namespace {

QString sonyKeysLine(const std::optional<QMap<QString, QString>> &codes) {
    if (!codes)
        return QStringLiteral("Sony remote keys: no list, basic keys only");
    return QStringLiteral("Sony remote keys: ") + QString::number(codes->size()) + QStringLiteral(" from the TV");
}

bool offersKeyboardRemote(const TVIdentity &identity) {
    switch (TVDrivers::of(identity.driver).keyboardRemote) {
    case KeyboardRemoteOffer::never: return false;
    case KeyboardRemoteOffer::withoutRemoteKeys: return !identity.tvFeatures().testFlag(TVFeature::remoteKeys);
    case KeyboardRemoteOffer::always: return true;
    }
    return false;
}

} // namespace

QCoro::Task<> TVStore::refreshCanAddRemote() {
    if (!m_selected) {
        setCanAddRemote(false);
        co_return;
    }
    const TVIdentity chosen = *m_selected;
    if (chosen.androidRemote || !offersKeyboardRemote(chosen)) {
        setCanAddRemote(false);
        co_return;
    }
    QPointer<TVStore> self(this);
    const bool offered = co_await offersAndroidTVRemote(chosen.host);
    if (self && m_selected && m_selected->udn == chosen.udn)
        setCanAddRemote(offered);
}

QCoro::Task<std::optional<QString>> TVStore::addKeyboardRemote() {
    if (!m_selected)
        co_return std::nullopt;
    QPointer<TVStore> self(this);
    const TVIdentity chosen = *m_selected;
    co_await cancelPairing();
    if (!self)
        co_return std::nullopt;
    setPairingProblem(std::nullopt);
    std::optional<QString> failure;
    try {
        co_await startAndroidTVPairing(chosen.host, chosen.bonjourName, chosen.tvDisplayName());
    } catch (const Error &error) {
        failure = error.message();
    }
    if (failure)
        networkLog().error(QStringLiteral("TV pairing failed: ") + *failure);
    co_return failure;
}

QCoro::Task<> TVStore::removeKeyboardRemote() {
    if (!m_selected)
        co_return;
    m_defaults.remove(androidRemoteKey(m_selected->udn));
    dropKeyControl();
    selectTV(*m_selected);
    networkLog().info(QStringLiteral("Keyboard remote removed: ") + m_selected->tvDisplayName());
    co_await refreshCanAddRemote();
}

void TVStore::keyboardRemoteAdded(const QString &fingerprint, const QString &host) {
    if (!m_selected || m_selected->host != host)
        return;
    m_defaults.setString(androidRemoteKey(m_selected->udn), fingerprint);
    setCanAddRemote(false);
    selectTV(*m_selected);
    networkLog().info(QStringLiteral("Keyboard remote added: ") + m_selected->tvDisplayName());
}

QCoro::Task<> TVStore::startSonyKeyPairing(QString host, std::optional<QString> bonjourName) {
    QPointer<TVStore> self(this);
    const bool offersRemote = co_await offersAndroidTVRemote(host);
    if (!self)
        co_return;
    setPendingPairing(PendingPairing{bonjourName.value_or(host), host, bonjourName, PendingPairing::Method::key,
                                     offersRemote, false});
    networkLog().info(QStringLiteral("TV pairing started (Sony key): ") + host +
                      QStringLiteral(", Google TV remote offered: ") + logText(offersRemote));
}

QCoro::Task<std::optional<QString>> TVStore::submitSonyKey(QString key) {
    if (!m_pendingPairing || m_pendingPairing->method != PendingPairing::Method::key)
        co_return errorMessage(SonyError::cancelled);
    const PendingPairing pending = *m_pendingPairing;
    QPointer<TVStore> self(this);
    SonyProbes &driver = SonyProbes::of(&probes());
    SonyBravia::Identification identified;
    SonyBravia::SystemInformation information;
    std::optional<QString> failure;
    try {
        identified = co_await driver.identifySony(pending.host);
        information = co_await driver.sonySystemInformation(identified.link, key);
    } catch (const Error &error) {
        failure = error.message();
    }
    if (failure) {
        networkLog().error(QStringLiteral("TV pairing failed (Sony): ") + *failure);
        co_return failure;
    }
    std::optional<QMap<QString, QString>> codes;
    try {
        codes = co_await driver.sonyRemoteControllerInfo(identified.link, key);
    } catch (const Error &) {
    }
    networkLog().info(sonyKeysLine(codes));
    if (!self || m_pendingPairing != pending)
        co_return errorMessage(SonyError::cancelled);
    const QString udn = QStringLiteral("sony:") + information.identifier;
    if (!saveTVSecret(key, udn)) {
        const QString problem = errorMessage(TVError::secretNotSaved);
        networkLog().error(QStringLiteral("TV pairing failed (Sony): ") + problem);
        co_return problem;
    }
    setPendingPairing(std::nullopt);
    TVIdentity identity = pairedRecord(pending, udn, TVDriverKind::sony, identified.link.fingerprint ? 443 : 80);
    identity.manufacturer = QStringLiteral("Sony");
    identity.modelName = information.model;
    identity.pinnedCertificate = identified.link.fingerprint;
    identity.sonyCodes = codes;
    co_await finishChoosing(identity);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TVStore::pairWithAndroidTVRemoteInstead() {
    if (!m_pendingPairing || m_pendingPairing->method != PendingPairing::Method::key)
        co_return std::nullopt;
    const PendingPairing pending = *m_pendingPairing;
    std::optional<QString> failure;
    try {
        co_await startAndroidTVPairing(pending.host, pending.bonjourName, std::nullopt);
    } catch (const Error &error) {
        failure = error.message();
    }
    if (failure)
        networkLog().error(QStringLiteral("TV pairing failed: ") + *failure);
    co_return failure;
}

} // namespace halvorane
