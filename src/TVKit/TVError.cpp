/*
 * Gives each TV error its message and names their shared domain; the text of what answered is used
 * only for a different device, so the shorter overload can pass none.
 */
#include "TVKit/TVError.h"

namespace halvorane {

QString errorMessage(TVError kind, const QString &found) {
    switch (kind) {
    case TVError::differentDevice:
        return QStringLiteral("A different device answered (") + found + QStringLiteral(").");
    case TVError::noVolumeControl: return QStringLiteral("This device has no volume control.");
    case TVError::unsupported: return QStringLiteral("This TV doesn't support this.");
    case TVError::certificateChanged: return QStringLiteral("The TV's certificate changed. Choose the TV again.");
    case TVError::secretNotSaved: return QStringLiteral("The TV's key couldn't be saved in the keyring.");
    case TVError::secretNotRead:
        return QStringLiteral("The TV's key couldn't be read from the keyring. Check that the keyring is unlocked.");
    }
    // The switch has no default, so a compiler can warn when a new error lacks a message.
    return {};
}

QString errorMessage(TVError kind) { return errorMessage(kind, QString()); }

const char *errorDomain(TVError) { return "TVError"; }

} // namespace halvorane
