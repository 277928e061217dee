/*
 * Gives each error kind a readable sentence and the whole enum one domain name.
 */
#include "TVKit/LGWebOS/LGWebOSError.h"

namespace halvorane {

QString errorMessage(LGWebOSError kind, const QString &detail) {
    // Without a default case, the compiler can warn when a new kind has no text.
    switch (kind) {
    case LGWebOSError::declined:
        return QStringLiteral("The TV didn't accept the request (") + detail +
               QStringLiteral("). Choose the TV again to retry.");
    case LGWebOSError::failed: return QStringLiteral("The TV couldn't do this (") + detail + QStringLiteral(").");
    case LGWebOSError::notPaired:
        return QStringLiteral(
            "The TV doesn't recognize this computer. Choose the TV again and accept the request on the TV.");
    case LGWebOSError::noResponse: return QStringLiteral("The TV didn't answer.");
    case LGWebOSError::noOtherInput: return QStringLiteral("The TV has no other HDMI input to switch to.");
    }
    return {};
}

// For kinds that take no detail; `declined` and `failed` would show empty parentheses.
QString errorMessage(LGWebOSError kind) { return errorMessage(kind, QString()); }

// The argument's type selects this overload; its value is not used.
const char *errorDomain(LGWebOSError) { return "LGWebOSError"; }

} // namespace halvorane
