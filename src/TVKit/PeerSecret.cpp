/*
 * Checks the length, then each character; an empty secret passes as well.
 */
#include "TVKit/PeerSecret.h"

#include <algorithm>

namespace halvorane {

bool isUsablePeerSecret(QStringView secret) {
    return secret.size() <= peerSecretLimit &&
           std::all_of(secret.begin(), secret.end(), [](QChar c) { return c >= u' ' && c <= u'~'; });
}

} // namespace halvorane
