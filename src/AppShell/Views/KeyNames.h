#pragma once
// The names the windows give keys: a table of the keys that type no character of their own (the
// function keys and the special keys, by key code), else what the key types with no modifier,
// upper-cased, else "Key " and the key code.

#include <QMap>
#include <QString>

namespace halvorane {

struct VirtualKeyEvent;

// The 34 named keys: F1 to F20 and 14 special keys; Esc has no name here.
const QMap<quint16, QString> &keyNameTable();
// A key's name from its key code and what it types with no modifier applied.
QString keyDisplayName(quint16 keyCode, const QString &unmodifiedCharacters);
QString keyDisplayName(const VirtualKeyEvent &event);

} // namespace halvorane
