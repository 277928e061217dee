#pragma once
// The names the windows give keys: a table of the keys that type no character of their own (the
// function keys and the special keys, by key code), else what the key types with no modifier,
// upper-cased, else "Key " and the key code.

#include <QString>

namespace halvorane {

struct VirtualKeyEvent;

// A key's name from its key code and what it types with no modifier applied.
QString keyDisplayName(quint16 keyCode, const QString &unmodifiedCharacters);
QString keyDisplayName(const VirtualKeyEvent &event);

} // namespace halvorane
