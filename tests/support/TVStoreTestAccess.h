#pragma once
// Reaches the TV store's private setters, which only its own operations use, so that a test can
// put the store into a state without a TV to answer.

#include "TVKit/TVStore.h"

namespace halvorane {

struct TVStoreTestAccess {
    static void setStatus(TVStore &store, TVStore::Status status) { store.setStatus(std::move(status)); }
    static void setIsRefused(TVStore &store, bool refused) { store.setIsRefused(refused); }
    static void setCanAddRemote(TVStore &store, bool can) { store.setCanAddRemote(can); }
    static void setManagesVolume(TVStore &store, bool manages) { store.setManagesVolume(manages); }
};

} // namespace halvorane
