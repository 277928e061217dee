/*
 * Runs a code pairing in two halves joined by one session. `start` connects, gets the TV to show
 * its code and publishes the pending pairing; `submit` hands the typed code to the same session
 * and turns the fingerprint it returns into a TV record or an added keyboard remote. Meanwhile
 * `watchPairingEnd` waits for the TV to close the session. The store may go away during a wait, so
 * it is checked again before it is used.
 */
#include "TVKit/AndroidTV/AndroidTVCodePairing.h"

#include "CoreKit/DetachedTask.h"
#include "CoreKit/SharedObject.h"
#include "Platform/Error.h"
#include "TVKit/AndroidTV/AndroidTVError.h"
#include "TVKit/AndroidTV/AndroidTVPairing.h"
#include "TVKit/AndroidTV/AndroidTVRemote.h"
#include "TVKit/ClientAppName.h"
#include "TVKit/NetworkLog.h"

namespace halvorane {

namespace {

QString pairingStartedLine(const QString &host, bool keyboardRemoteOnly) {
    QString line = QStringLiteral("TV pairing started: ") + host;
    if (keyboardRemoteOnly)
        line += QStringLiteral(" (keyboard remote only)");
    return line;
}

} // namespace

const TVPairingKind AndroidTVCodePairing::kind{
    Method::code,
    []() -> std::shared_ptr<TVPairingFlow> { return std::make_shared<AndroidTVCodePairing>(); },
};

std::shared_ptr<AndroidTVPairing> AndroidTVCodePairing::makeSession(const QString &host) const {
    if (m_makeSession)
        return m_makeSession(host);
    return makeSharedObject<AndroidTVPairing>(host);
}

QCoro::Task<> AndroidTVCodePairing::start(TVStore *store, QString host, std::optional<QString> bonjourName,
                                          std::optional<QString> remoteName) {
    QPointer<TVStore> alive(store);
    const std::shared_ptr<AndroidTVPairing> session = makeSession(host);
    co_await session->start(clientAppName());
    if (!alive)
        co_return;
    // Set only once the TV shows its code; an exception from the session's start leaves the
    // previous value and publishes nothing.
    m_session = session;
    // The name falls back from the remote's to the Bonjour name to the host; a remote name also
    // marks the pairing as one that adds a keyboard remote.
    publish(*store, TVStore::PendingPairing{remoteName.value_or(bonjourName.value_or(host)), host, bonjourName,
                                            Method::code, false, remoteName.has_value()});
    networkLog().info(pairingStartedLine(host, remoteName.has_value()));
    startDetached(std::static_pointer_cast<AndroidTVCodePairing>(shared_from_this()),
                  &AndroidTVCodePairing::watchPairingEnd, alive);
}

QCoro::Task<> AndroidTVCodePairing::watchPairingEnd(QPointer<TVStore> store) {
    const std::shared_ptr<AndroidTVPairing> session = m_session;
    const std::optional<QString> reason = co_await session->waitUntilClosedByTV();
    // No reason means the session was ended from this side; the flow may also have been let go
    // during the wait.
    if (!store || !reason || !isUnderWay(*store))
        co_return;
    letGo(*store);
    setPairingProblem(*store, *reason);
    setPendingPairing(*store, std::nullopt);
    networkLog().info(QStringLiteral("TV pairing closed by the TV"));
}

QCoro::Task<std::optional<QString>> AndroidTVCodePairing::submit(TVStore *store, QString code) {
    if (!isUnderWay(*store) || !store->pendingPairing())
        co_return errorMessage(AndroidTVError::noResponse);
    QPointer<TVStore> alive(store);
    const std::shared_ptr<AndroidTVPairing> session = m_session;
    // Copied, as the store's own is cleared before these values are used.
    const TVStore::PendingPairing pending = *store->pendingPairing();
    QString fingerprint;
    std::optional<QString> failure;
    try {
        fingerprint = co_await session->finish(code);
    } catch (const Error &error) {
        const auto *android = dynamic_cast<const TypedError<AndroidTVError> *>(&error);
        if (android && android->kind() == AndroidTVError::wrongCode) {
            networkLog().info(QStringLiteral("TV pairing: code doesn't match"));
            // The session and the pending pairing stay, so another code can be typed.
            co_return error.message();
        }
        failure = error.message();
    }
    if (!alive)
        co_return failure;
    letGo(*store);
    setPendingPairing(*store, std::nullopt);
    if (failure) {
        networkLog().error(QStringLiteral("TV pairing failed: ") + *failure);
        co_return failure;
    }
    if (pending.addsRemote) {
        store->keyboardRemoteAdded(fingerprint, pending.host);
        co_return std::nullopt;
    }
    co_await finishChoosing(store, pairedRecord(pending, fingerprint, TVDriverKind::androidTV, 6466));
    if (alive)
        adoptRemoteDeviceInfo(*store);
    co_return std::nullopt;
}

void AndroidTVCodePairing::cancel() {
    // Marks the session as ended by this side, so `watchPairingEnd` reports no problem.
    if (m_session)
        m_session->cancel();
}

void AndroidTVCodePairing::adoptRemoteDeviceInfo(TVStore &store) {
    const auto remote = std::dynamic_pointer_cast<AndroidTVRemote>(keyControl(store));
    if (!store.selected() || !remote)
        return;
    const QString model = remote->model();
    const QString vendor = remote->vendor();
    // One of the two is enough to update the record.
    if (model.isEmpty() && vendor.isEmpty())
        return;
    TVIdentity identity = *store.selected();
    identity.manufacturer = vendor;
    identity.modelName = model;
    store.selectTV(identity);
}

} // namespace halvorane
