/*
 * Keeps one fingerprint per TV in the user defaults, and adding or removing a remote means
 * changing that entry and then selecting the same TV again. The offer to add one is worked out
 * separately, from the driver's rule and then a network probe. Both ways into a code pairing go
 * through `startPairing` and turn a thrown error into the text they return.
 */
#include "TVKit/TVStore.h"

#include "Platform/Error.h"
#include "Platform/UserDefaults.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVPairingFlow.h"

#include <QPointer>

namespace halvorane {

// The keyboard remote (an Android TV remote session added beside the chosen TV's own driver, paired
// with a code), and the key pairing, which can hand over to that code pairing instead.

namespace {

bool offersKeyboardRemote(const TVIdentity &identity) {
    switch (TVDrivers::of(identity.driver).keyboardRemote) {
    case KeyboardRemoteOffer::never: return false;
    // A TV whose features already include `remoteKeys` gets no offer here; one without them does.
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
    // A TV that already has a keyboard remote, or whose driver rules one out, is settled without
    // touching the network.
    if (chosen.androidRemote || !offersKeyboardRemote(chosen)) {
        setCanAddRemote(false);
        co_return;
    }
    QPointer<TVStore> self(this);
    const bool offered = co_await TVDrivers::answersKeyboardRemote(chosen.host);
    // Only the udn is compared, so the answer still counts if the same TV was selected at a new
    // address during the wait, but not if another TV was.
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
        // Nothing but locals is used after this wait, so the store may be destroyed during it.
        co_await startPairing(PendingPairing::Method::code, chosen.host, chosen.bonjourName, chosen.tvDisplayName());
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
    // The entry must go before `selectTV`, which reads the fingerprint from it; otherwise the TV
    // would be selected with its remote again. The kept key controller is dropped so that the next
    // need makes a new one.
    m_defaults.remove(androidRemoteKey(m_selected->udn));
    dropKeyControl();
    selectTV(*m_selected);
    networkLog().info(QStringLiteral("Keyboard remote removed: ") + m_selected->tvDisplayName());
    co_await refreshCanAddRemote();
}

void TVStore::keyboardRemoteAdded(const QString &fingerprint, const QString &host) {
    // The user may have chosen another TV while the pairing ran; without the host check the
    // fingerprint would be stored under that TV's udn.
    if (!m_selected || m_selected->host != host)
        return;
    m_defaults.setString(androidRemoteKey(m_selected->udn), fingerprint);
    setCanAddRemote(false);
    selectTV(*m_selected);
    networkLog().info(QStringLiteral("Keyboard remote added: ") + m_selected->tvDisplayName());
}

QCoro::Task<std::optional<QString>> TVStore::submitSonyKey(QString key) {
    // The local pointer keeps the flow alive through the wait, even if `cancelPairing` clears
    // `m_pairing` meanwhile.
    const std::shared_ptr<TVPairingFlow> flow = pairingFor(PendingPairing::Method::key);
    co_return co_await flow->submit(this, std::move(key));
}

QCoro::Task<std::optional<QString>> TVStore::pairWithAndroidTVRemoteInstead() {
    if (!m_pendingPairing || m_pendingPairing->method != PendingPairing::Method::key)
        co_return std::nullopt;
    // Copied because the pending pairing can change once the new one starts.
    const PendingPairing pending = *m_pendingPairing;
    std::optional<QString> failure;
    try {
        co_await startPairing(PendingPairing::Method::code, pending.host, pending.bonjourName, std::nullopt);
    } catch (const Error &error) {
        failure = error.message();
    }
    if (failure)
        networkLog().error(QStringLiteral("TV pairing failed: ") + *failure);
    co_return failure;
}

} // namespace halvorane
