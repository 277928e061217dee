/*
 * Finds a label for a key, trying the most specific source first.
 */
#include "AppShell/Views/Settings/KeyNames.h"

#include "Platform/VirtualKeys.h"

namespace halvorane {

QString keyDisplayName(quint16 keyCode, const QString &unmodifiedCharacters) {
    if (const auto named = VirtualKeys::keyNames().constFind(keyCode); named != VirtualKeys::keyNames().constEnd())
        return *named;
    if (!unmodifiedCharacters.isEmpty())
        return unmodifiedCharacters.toUpper();
    // Code 200, if it is not in the table and types nothing, becomes "Key 200".
    return QStringLiteral("Key ") + QString::number(keyCode);
}

QString keyDisplayName(const VirtualKeyEvent &event) {
    return keyDisplayName(event.keyCode, event.unmodifiedCharacters);
}

} // namespace halvorane
