/*
 * Gives each RokuError the sentence that tells the user what went wrong, and one domain name for
 * all of them.
 */
#include "TVKit/Roku/RokuError.h"

namespace halvorane {

QString errorMessage(RokuError kind) {
    // With no default case, the compiler can warn when a new enumerator has no text.
    switch (kind) {
    case RokuError::controlDisabled:
        return QStringLiteral(
            "The Roku TV doesn't allow control from this computer. On the TV, set Settings > System > "
            "Advanced system settings > Control by mobile apps to Enabled.");
    case RokuError::appNotInstalled: return QStringLiteral("This app isn't installed on the TV.");
    case RokuError::noOtherInput: return QStringLiteral("There's no other HDMI input to switch to.");
    }
    return {};
}

const char *errorDomain(RokuError) { return "RokuError"; }

} // namespace halvorane
