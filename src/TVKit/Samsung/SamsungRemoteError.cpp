/*
 * Gives each kind of Samsung remote failure a message worded for the person at the TV, and gives
 * all of them one shared domain string.
 */
#include "TVKit/Samsung/SamsungRemoteError.h"

namespace halvorane {

QString errorMessage(SamsungRemoteError kind) {
    switch (kind) {
    case SamsungRemoteError::noResponse:
        return QStringLiteral("The TV isn't answering. Check that it's on and on the same network as this computer.");
    case SamsungRemoteError::notAllowed:
        return QStringLiteral("The TV didn't allow this. Try again and choose Allow on the TV. If it doesn't ask, "
                              "open Settings > General > External Device Manager > Device Connection Manager > "
                              "Device List on the TV.");
    case SamsungRemoteError::certificateChanged:
        return QStringLiteral("The TV's identity changed since it was paired. In Settings, click Change TV…, "
                              "choose it again, then try again.");
    case SamsungRemoteError::appNotOpened:
        return QStringLiteral("The TV couldn't open the app. It may not be installed on this TV.");
    }
    // Reached only by a value outside the four enumerators, such as one cast from an integer; the
    // message is then empty.
    return {};
}

// The enum's type selects this overload, so the argument's value plays no part.
const char *errorDomain(SamsungRemoteError) { return "SamsungRemoteError"; }

} // namespace halvorane
