/*
 * Finds a readable name for a key in three steps: a fixed table by key code, then the typed text,
 * then the bare number. The table is built on first use and shared by later calls.
 */
#include "AppShell/Views/KeyNames.h"

#include "Platform/VirtualKeys.h"

namespace halvorane {

const QMap<quint16, QString> &keyNameTable() {
    static const QMap<quint16, QString> table = [] {
        QMap<quint16, QString> names;
        // Position gives the number: the first code, 122, is F1 and the last, 90, is F20.
        constexpr quint16 functionKeys[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                            103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
        for (int number = 1; number <= 20; ++number)
            names.insert(functionKeys[number - 1], QStringLiteral("F") + QString::number(number));
        const std::pair<quint16, const char *> special[] = {
            {49, "Space"}, {36, "↩"},  {76, "⌤"},  {48, "⇥"},  {51, "⌫"},  {117, "⌦"}, {123, "←"},
            {124, "→"},    {126, "↑"}, {125, "↓"}, {115, "↖"}, {119, "↘"}, {116, "⇞"}, {121, "⇟"},
        };
        for (const auto &[code, name] : special)
            names.insert(code, QString::fromUtf8(name));
        return names;
    }();
    return table;
}

// The table comes first so that code 49 typing a blank reads "Space"; "a" under an unlisted code
// gives "A", and code 53 without text gives "Key 53".
QString keyDisplayName(quint16 keyCode, const QString &unmodifiedCharacters) {
    if (const auto named = keyNameTable().constFind(keyCode); named != keyNameTable().constEnd())
        return *named;
    if (!unmodifiedCharacters.isEmpty())
        return unmodifiedCharacters.toUpper();
    return QStringLiteral("Key ") + QString::number(keyCode);
}

QString keyDisplayName(const VirtualKeyEvent &event) {
    return keyDisplayName(event.keyCode, event.unmodifiedCharacters);
}

} // namespace halvorane
