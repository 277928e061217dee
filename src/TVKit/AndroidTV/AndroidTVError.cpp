/*
 * Turns each error kind into the sentence shown to the user and names the error domain, all by
 * overloads on the enum's type.
 */
#include "TVKit/AndroidTV/AndroidTVError.h"

namespace halvorane {

QString errorMessage(AndroidTVError kind, const QString &detail) {
    // Without a default case the compiler can warn when a new kind has no text. The detail goes
    // into the brackets of `rejected` and `certificate`, so a status of 7 reads "The TV refused to
    // pair (7)."; the other kinds ignore it.
    switch (kind) {
    case AndroidTVError::rejected: return QStringLiteral("The TV refused to pair (") + detail + QStringLiteral(").");
    case AndroidTVError::certificate:
        return QStringLiteral("This computer's pairing certificate couldn't be set up (") + detail +
               QStringLiteral(").");
    case AndroidTVError::wrongCode:
        return QStringLiteral("The code doesn't match. Check the code on the TV and type it again.");
    case AndroidTVError::noResponse: return QStringLiteral("The TV didn't answer.");
    case AndroidTVError::notPaired:
        return QStringLiteral("The TV doesn't recognize this computer. Choose the TV again to pair.");
    case AndroidTVError::differentTV: return QStringLiteral("A different TV answered at this address.");
    case AndroidTVError::pairingClosed:
        return QStringLiteral("The TV closed the pairing window before the code was typed. The code appears on the TV "
                              "that the device is connected to. Choose the device again to retry.");
    }
    return {};
}

QString errorMessage(AndroidTVError kind) { return errorMessage(kind, QString()); }

// The argument only picks the overload; its value isn't read.
const char *errorDomain(AndroidTVError) { return "AndroidTVError"; }

} // namespace halvorane
