/*
 * Gives each Sony error the text shown to the user, and the errors their common domain name. The
 * one-argument form goes through the two-argument one with an empty detail.
 */
#include "TVKit/Sony/SonyError.h"

namespace halvorane {

QString errorMessage(SonyError kind, const QString &detail) {
    switch (kind) {
    // The only text that uses the detail: "7 Illegal State" gives "The TV answered with error 7
    // Illegal State."
    case SonyError::failed: return QStringLiteral("The TV answered with error ") + detail + QStringLiteral(".");
    case SonyError::keyRefused:
        return QStringLiteral("The TV refused the key. Check that the same key is set on the TV. If you changed it, "
                              "choose the TV again.");
    case SonyError::screenOff: return QStringLiteral("The TV's screen is off.");
    case SonyError::turnedOff: return QStringLiteral("The TV is off.");
    case SonyError::appNotInstalled: return QStringLiteral("This app isn't installed on the TV.");
    case SonyError::noOtherInput: return QStringLiteral("There's no other HDMI input to switch to.");
    case SonyError::unexpectedReply: return QStringLiteral("The TV's answer wasn't understood.");
    case SonyError::cancelled: return QStringLiteral("Pairing was cancelled.");
    }
    // Reached only by a value outside the enum. Without a default case, the compiler can warn when
    // a new error has no text.
    return {};
}

QString errorMessage(SonyError kind) { return errorMessage(kind, QString()); }

// The argument is used only to choose the overload by its type.
const char *errorDomain(SonyError) { return "SonyError"; }

} // namespace halvorane
