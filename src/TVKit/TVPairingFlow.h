#pragma once
// One kind of pairing as the store runs it: opening it with a host and publishing it in
// `pendingPairing`, finishing it with what the user typed, ending it. Each family that pairs has
// its kind in its folder; the registry names the kinds and the store runs the one under way.

#include "TVKit/TVStore.h"

#include <QCoroTask>
#include <QPointer>
#include <memory>
#include <optional>

namespace halvorane {

class TVPairingFlow : public std::enable_shared_from_this<TVPairingFlow> {
public:
    using Method = TVStore::PendingPairing::Method;

    virtual ~TVPairingFlow() = default;

    virtual Method method() const = 0;
    // Opens the pairing with the TV at the host and publishes it; a failure goes back to the
    // caller with the store unchanged. The remote name comes only when a keyboard remote is added.
    virtual QCoro::Task<> start(TVStore *store, QString host, std::optional<QString> bonjourName,
                                std::optional<QString> remoteName) = 0;
    // Finishes the pairing with the code or key the user typed: none on success, else a text. A
    // flow that is not under way answers it with its kind's text for "no such pairing".
    virtual QCoro::Task<std::optional<QString>> submit(TVStore *store, QString typed) = 0;
    // Ends the pairing quietly, once the store has let go of it.
    virtual void cancel() {}

protected:
    bool isUnderWay(const TVStore &store) const { return store.m_pairing.get() == this; }
    // Makes this the pairing under way, then publishes it.
    void publish(TVStore &store, TVStore::PendingPairing pending);
    // The store lets go of the pairing under way, whichever it is; its `pendingPairing` stays.
    static void letGo(TVStore &store) { store.m_pairing = nullptr; }
    static bool isIdle(const TVStore &store) { return !store.m_pairing; }
    static void setPendingPairing(TVStore &store, std::optional<TVStore::PendingPairing> pending) {
        store.setPendingPairing(std::move(pending));
    }
    static void setPairingProblem(TVStore &store, std::optional<QString> problem) {
        store.setPairingProblem(std::move(problem));
    }
    // The record a finished pairing chooses.
    static TVIdentity pairedRecord(const TVStore::PendingPairing &pending, QString udn, TVDriverKind driver,
                                   int controlPort);
    // Selects the record and checks it.
    static QCoro::Task<> finishChoosing(TVStore *store, TVIdentity identity) {
        return store->finishChoosing(std::move(identity));
    }
    static DriverProbes &probes(const TVStore &store) { return store.probes(); }
    static const std::shared_ptr<VolumeKeyControl> &keyControl(const TVStore &store) { return store.m_keyControl; }
};

// A pairing kind as the registry names it: what the user does, and the flow that runs it.
struct TVPairingKind {
    TVPairingFlow::Method method;
    std::shared_ptr<TVPairingFlow> (*makeFlow)();
};

namespace TVDrivers {
// The registry's kind of the method; every method has one.
const TVPairingKind &pairingKind(TVPairingFlow::Method method);
} // namespace TVDrivers

} // namespace halvorane
