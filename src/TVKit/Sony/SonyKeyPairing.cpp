/*
 * Pairs a Sony TV by the key that the user types. `start` only publishes a pending pairing in the
 * store, and `submit` later tries the key on the TV, saves it and makes the TV the chosen one.
 * Both wait on the network while the store can change or go away, so they look at it again before
 * they write to it. `submit` returns nothing on success, otherwise the message to show.
 */
#include "TVKit/Sony/SonyKeyPairing.h"

#include "Platform/Error.h"
#include "TVKit/AndroidTV/AndroidTVIdentification.h"
#include "TVKit/DriverProbes.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/Sony/SonyError.h"
#include "TVKit/Sony/SonyProbes.h"
#include "TVKit/TVError.h"
#include "TVKit/TVSecrets.h"

namespace halvorane {

namespace {

QString sonyKeysLine(const std::optional<QMap<QString, QString>> &codes) {
    if (!codes)
        return QStringLiteral("Sony remote keys: no list, basic keys only");
    // An empty list is still a list and reads "Sony remote keys: 0 from the TV".
    return QStringLiteral("Sony remote keys: ") + QString::number(codes->size()) + QStringLiteral(" from the TV");
}

} // namespace

const TVPairingKind SonyKeyPairing::kind{
    Method::key,
    []() -> std::shared_ptr<TVPairingFlow> { return std::make_shared<SonyKeyPairing>(); },
};

QCoro::Task<> SonyKeyPairing::start(TVStore *store, QString host, std::optional<QString> bonjourName,
                                    std::optional<QString>) {
    QPointer<TVStore> alive(store);
    const bool offersRemote = co_await offersAndroidTVRemote(host);
    if (!alive)
        co_return;
    publish(*store,
            TVStore::PendingPairing{bonjourName.value_or(host), host, bonjourName, Method::key, offersRemote, false});
    networkLog().info(QStringLiteral("TV pairing started (Sony key): ") + host +
                      QStringLiteral(", Google TV remote offered: ") + logText(offersRemote));
}

QCoro::Task<std::optional<QString>> SonyKeyPairing::submit(TVStore *store, QString key) {
    if (!store->pendingPairing() || store->pendingPairing()->method != Method::key)
        co_return errorMessage(SonyError::cancelled);
    // A copy, taken so that the pairing can be compared after the waits with what the store then
    // holds.
    const TVStore::PendingPairing pending = *store->pendingPairing();
    QPointer<TVStore> alive(store);
    SonyProbes &driver = SonyProbes::of(&probes(*store));
    SonyBravia::Identification identified;
    SonyBravia::SystemInformation information;
    std::optional<QString> failure;
    try {
        identified = co_await driver.identifySony(pending.host);
        // This call tests the key. If it fails, its message is returned and the pending pairing
        // stays in the store, so another key can be submitted.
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
        // The list is optional: without it the pairing goes on, and the remote has its built-in
        // codes.
        codes = co_await driver.sonyRemoteControllerInfo(identified.link, key);
    } catch (const Error &) {
    }
    networkLog().info(sonyKeysLine(codes));
    // The last check before anything is written. If the store is gone or holds another pairing,
    // the key is not saved. The pointer must be tested first, as the store can't be read once it
    // is gone.
    if (!alive || store->pendingPairing() != pending)
        co_return errorMessage(SonyError::cancelled);
    const QString udn = QStringLiteral("sony:") + information.identifier;
    // The key is saved before the store is changed, so a failed save leaves the pending pairing as
    // it was.
    if (!saveTVSecret(key, udn)) {
        const QString problem = errorMessage(TVError::secretNotSaved);
        networkLog().error(QStringLiteral("TV pairing failed (Sony): ") + problem);
        co_return problem;
    }
    letGo(*store);
    setPendingPairing(*store, std::nullopt);
    // A fingerprint is present when the TV answered over HTTPS, which gives port 443. Without one
    // the TV was reached over HTTP on port 80.
    TVIdentity identity = pairedRecord(pending, udn, TVDriverKind::sony, identified.link.fingerprint ? 443 : 80);
    identity.manufacturer = QStringLiteral("Sony");
    identity.modelName = information.model;
    identity.pinnedCertificate = identified.link.fingerprint;
    // Stored with the record, so later remotes use this list without asking the TV again.
    identity.sonyCodes = codes;
    co_await finishChoosing(store, identity);
    co_return std::nullopt;
}

} // namespace halvorane
