/*
 * Holds the steps pairing flows share: registering themselves with the store and building the
 * record of a paired TV.
 */
#include "TVKit/TVPairingFlow.h"

namespace halvorane {

void TVPairingFlow::publish(TVStore &store, TVStore::PendingPairing pending) {
    // Set before the notice goes out, so isUnderWay is already true for whoever reacts to it.
    // shared_from_this needs a flow owned by a shared_ptr.
    store.m_pairing = shared_from_this();
    store.setPendingPairing(std::move(pending));
}

TVIdentity TVPairingFlow::pairedRecord(const TVStore::PendingPairing &pending, QString udn, TVDriverKind driver,
                                       int controlPort) {
    TVIdentity identity;
    identity.udn = std::move(udn);
    identity.friendlyName = pending.name;
    identity.host = pending.host;
    identity.controlPort = controlPort;
    identity.bonjourName = pending.bonjourName;
    identity.driver = driver;
    return identity;
}

} // namespace halvorane
