/*
 * Tests the identity's driver and maker alone, so it needs no connection to the TV.
 */
#include "TVKit/Samsung/SamsungRecord.h"

#include "TVKit/TVIdentity.h"

namespace halvorane {

bool isSamsungTV(const TVIdentity &identity) {
    return identity.driver == TVDriverKind::upnp &&
           identity.manufacturer.contains(QStringLiteral("samsung"), Qt::CaseInsensitive);
}

} // namespace halvorane
