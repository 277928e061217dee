/*
 * Pairs in two stages: start() connects, publishes the pending pairing and returns, while a
 * detached task waits for the answer on the TV. That task then either saves the client key and
 * chooses the TV, or sets a problem. The store can be destroyed or turn to another pairing during
 * a wait, so it is checked again afterwards.
 */
#include "TVKit/LGWebOS/LGWebOSApprovalPairing.h"

#include "CoreKit/DetachedTask.h"
#include "Platform/Error.h"
#include "TVKit/LGWebOS/LGWebOSSession.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/TVError.h"
#include "TVKit/TVSecrets.h"

namespace halvorane {

const TVPairingKind LGWebOSApprovalPairing::kind{
    Method::acceptOnTV,
    []() -> std::shared_ptr<TVPairingFlow> { return std::make_shared<LGWebOSApprovalPairing>(); },
};

std::shared_ptr<LGWebOSSession> LGWebOSApprovalPairing::makeSession(const QString &host) const {
    if (m_makeSession)
        return m_makeSession(host);
    return std::make_shared<LGWebOSSession>(host, std::nullopt, std::nullopt);
}

QCoro::Task<> LGWebOSApprovalPairing::start(TVStore *store, QString host, std::optional<QString> bonjourName,
                                            std::optional<QString>) {
    QPointer<TVStore> alive(store);
    const std::shared_ptr<LGWebOSSession> session = makeSession(host);
    // If this throws, the error goes to the caller and nothing has been published yet.
    co_await session->connect(std::nullopt, true);
    if (!alive)
        co_return;
    // Kept so that cancel() can close it while the answer is awaited.
    m_session = session;
    const TVStore::PendingPairing pending{bonjourName.value_or(host), host,  bonjourName,
                                          Method::acceptOnTV,         false, false};
    publish(*store, pending);
    networkLog().info(QStringLiteral("TV pairing started (LG): ") + host);
    // shared_from_this() requires that a shared_ptr already owns this object; it gives the base
    // type, hence the cast.
    startDetached(std::static_pointer_cast<LGWebOSApprovalPairing>(shared_from_this()),
                  &LGWebOSApprovalPairing::awaitLGApproval, alive, pending);
}

QCoro::Task<> LGWebOSApprovalPairing::awaitLGApproval(QPointer<TVStore> store, TVStore::PendingPairing pending) {
    // A local owner keeps this session alive even if m_session changes during the wait.
    const std::shared_ptr<LGWebOSSession> session = m_session;
    std::optional<LGWebOSSession::Pairing> pairing;
    std::optional<QString> failure;
    try {
        pairing = co_await session->awaitPairing();
    } catch (const Error &error) {
        // Only noted here: whether it may be shown depends on the check of the store below.
        failure = error.message();
    }
    if (!store || !isUnderWay(*store))
        co_return; // cancelled or replaced meanwhile: the answer is dropped
    letGo(*store);
    // The problem is set before the pairing ends, so that whoever sees the pairing end sees why.
    if (failure) {
        setPairingProblem(*store, *failure);
        setPendingPairing(*store, std::nullopt);
        session->close();
        networkLog().error(QStringLiteral("TV pairing failed (LG): ") + *failure);
        co_return;
    }
    // No failure means awaitPairing() returned, so the pairing holds a value from here on.
    session->close();
    // The certificate's fingerprint doubles as the TV's identifier. Without one the host stands
    // in, so "tv.local" becomes "lg:tv.local". The key and the record below must use the same
    // identifier, or the key would not be found again.
    const QString udn = pairing->fingerprint.value_or(QStringLiteral("lg:") + pending.host);
    if (!saveTVSecret(pairing->clientKey, udn)) {
        // Without its key the TV would ask again on every connection: the pairing did not work.
        const QString problem = errorMessage(TVError::secretNotSaved);
        setPairingProblem(*store, problem);
        setPendingPairing(*store, std::nullopt);
        networkLog().error(QStringLiteral("TV pairing failed (LG): ") + problem);
        co_return;
    }
    TVIdentity identity = pairedRecord(pending, udn, TVDriverKind::lgWebOS, pairing->port);
    identity.manufacturer = QStringLiteral("LG Electronics");
    identity.pinnedCertificate = pairing->fingerprint;
    co_await finishChoosing(store, identity);
    // A pairing started while the TV was being checked is not this one's to clear.
    if (store && store->pendingPairing() == pending && isIdle(*store))
        setPendingPairing(*store, std::nullopt);
}

void LGWebOSApprovalPairing::cancel() {
    // Closes the connection and nothing more; the store's pending pairing is not touched here.
    if (m_session)
        m_session->close();
}

} // namespace halvorane
