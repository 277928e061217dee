/*
 * Takes a host to a chosen TV in one pass when it can be identified directly, or in two when it
 * needs pairing: `chooseTV` starts a flow, and a later submit hands the user's code to the flow
 * held in `m_pairing`. Starting a new choice first cancels the old pairing. Flows receive the
 * store itself and act on it, so each is held by a shared pointer while it runs.
 */
#include "TVKit/TVStore.h"

#include "Platform/Error.h"
#include "TVKit/DriverProbes.h"
#include "TVKit/NetworkLog.h"
#include "TVKit/TVDrivers.h"
#include "TVKit/TVIdentifier.h"
#include "TVKit/TVPairingFlow.h"
#include "TVKit/TVSecrets.h"

#include <QPointer>

namespace halvorane {

// Choosing a TV: identified and chosen at once, or paired first the way its family needs, by the
// pairing flow of its kind (in the family's folder), which the store runs and can cancel.

QCoro::Task<std::optional<QString>> TVStore::chooseTV(QString host, std::optional<QString> bonjourName) {
    QPointer<TVStore> self(this);
    co_await cancelPairing();
    if (!self)
        co_return std::nullopt;
    setPairingProblem(std::nullopt);
    try {
        const TVIdentifier::Result result = co_await TVIdentifier::identifyAnyTV(host, bonjourName, &probes());
        // Both waits can outlive the store, and `self` turns null when it is destroyed, so it is
        // tested before any member is used again.
        if (!self)
            co_return std::nullopt;
        if (const auto *identity = std::get_if<TVIdentity>(&result)) {
            // Runs for every TV identified without pairing, whatever its driver, and before the TV
            // is selected and checked.
            deleteTVSecret(QStringLiteral("samsung:") + identity->udn);
            co_await finishChoosing(*identity);
        } else {
            // A kind that names no pairing of its own pairs with a code.
            const TVPairingKind *pairing = TVDrivers::of(std::get<TVIdentifier::NeedsPairing>(result).kind).pairing;
            const PendingPairing::Method method = pairing ? pairing->method : PendingPairing::Method::code;
            co_await startPairing(method, host, bonjourName, std::nullopt);
        }
    } catch (const Error &error) {
        // Failures of identifying and of starting a pairing both end here, logged with the host
        // and returned as text.
        networkLog().error(QStringLiteral("TV choose failed: host=") + host + QStringLiteral(": ") + error.message());
        co_return error.message();
    }
    co_return std::nullopt;
}

QCoro::Task<> TVStore::finishChoosing(TVIdentity identity) {
    // Selection comes first because `refreshStatus` checks whatever TV is selected. A TV that does
    // not answer stays chosen and the choice still succeeds; only `status` shows the failure.
    selectTV(identity);
    networkLog().info(QStringLiteral("TV chosen: ") + identity.tvDisplayName() + QStringLiteral(" host=") +
                      identity.host + QStringLiteral(" driver=") + TVDriverKindInfo::rawValue(identity.driver));
    co_await refreshStatus();
}

QCoro::Task<> TVStore::cancelPairing() {
    // The field is emptied before observers are told or the flow is cancelled, so a nested call
    // from either finds nothing left and returns at once. The local pointer keeps the flow alive
    // until `cancel` is done.
    auto pairing = std::exchange(m_pairing, nullptr);
    // Either one is enough to go on: a flow that has not yet published its pending pairing is
    // cancelled too.
    if (!pairing && !m_pendingPairing)
        co_return;
    setPendingPairing(std::nullopt);
    if (pairing)
        pairing->cancel();
    networkLog().info(QStringLiteral("TV pairing cancelled"));
}

QCoro::Task<> TVStore::startPairing(PendingPairing::Method method, QString host, std::optional<QString> bonjourName,
                                    std::optional<QString> remoteName) {
    // Errors from `start` pass through to the caller, which makes the user's text from them.
    const std::shared_ptr<TVPairingFlow> flow = makePairingFlow(method);
    co_await flow->start(this, std::move(host), std::move(bonjourName), std::move(remoteName));
}

QCoro::Task<std::optional<QString>> TVStore::submitPairingCode(QString code) {
    const std::shared_ptr<TVPairingFlow> flow = pairingFor(PendingPairing::Method::code);
    co_return co_await flow->submit(this, std::move(code));
}

std::shared_ptr<TVPairingFlow> TVStore::pairingFor(PendingPairing::Method method) const {
    // With a key pairing under way, asking for `code` skips it and gets a new flow, so a code
    // never reaches the key flow.
    if (m_pairing && m_pairing->method() == method)
        return m_pairing;
    return makePairingFlow(method);
}

std::shared_ptr<TVPairingFlow> TVStore::makePairingFlow(PendingPairing::Method method) const {
    // A factory set through `setPairingFlows` replaces the registry for every method, not just
    // some.
    if (m_makePairingFlow)
        return m_makePairingFlow(method);
    return TVDrivers::pairingKind(method).makeFlow();
}

} // namespace halvorane
