#pragma once
// The program's key-code space: the other platform's virtual key codes (a code names the place of a
// key on the keyboard, whatever its layout makes it type) and its modifier masks, as the settings
// keep them. This is the one translation of Qt and X11 key events into that space.

#include <QMap>
#include <QString>
#include <Qt>
#include <optional>

class QKeyEvent;

namespace halvorane {

// The key codes the program names; the rest come from the keyboard table.
namespace VirtualKey {
inline constexpr quint16 returnKey = 36;
inline constexpr quint16 tab = 48;
inline constexpr quint16 space = 49;
inline constexpr quint16 deleteKey = 51;
inline constexpr quint16 escape = 53;
inline constexpr quint16 keypadEnter = 76;
inline constexpr quint16 pageUp = 116;
inline constexpr quint16 pageDown = 121;
inline constexpr quint16 left = 123;
inline constexpr quint16 right = 124;
inline constexpr quint16 down = 125;
inline constexpr quint16 up = 126;
// A key that has no place in the space (a vendor's extra key).
inline constexpr quint16 unknown = 0xFFFF;
} // namespace VirtualKey

// The modifier bits of a shortcut or a key event: `command` is Super, `option` Alt.
namespace ModifierMask {
inline constexpr quint32 command = 0x100;
inline constexpr quint32 shift = 0x200;
inline constexpr quint32 option = 0x800;
inline constexpr quint32 control = 0x1000;
inline constexpr quint32 all = command | shift | option | control;
} // namespace ModifierMask

// One key-down or key-up in the key-code space.
struct VirtualKeyEvent {
    quint16 keyCode = VirtualKey::unknown;
    quint32 modifiers = 0;
    // What the key types with its modifiers applied.
    QString characters;
    // What it types with no modifier but Shift.
    QString charactersIgnoringModifiers;
    // What it types with no modifier at all: the name of a letter or digit key in its layout.
    QString unmodifiedCharacters;
    bool isRepeat = false;

    bool has(quint32 modifier) const { return (modifiers & modifier) != 0; }

    // The key's place from its X keycode (by the key's name in the display's keyboard
    // description); an event without one (another Qt platform, a synthetic event) is placed by
    // its Qt key as a US keyboard would type it.
    static VirtualKeyEvent from(const QKeyEvent &event);
};

namespace VirtualKeys {

// The names Linux desktops give the keys that type no character of their own, by key code: F1 to
// F20 and 14 special keys; Esc has no name here.
const QMap<quint16, QString> &keyNames();
// A shortcut as Linux desktops write it: Ctrl, Alt, Shift and Super in that order, then the key,
// joined by "+" ("Alt+Super+K").
QString shortcutText(quint32 modifiers, const QString &key);
// The mask of Qt's modifiers: Control, Alt, Shift, and Meta for Super.
quint32 modifierMask(Qt::KeyboardModifiers modifiers);
// The key code of a key placed by its Qt key and keypad flag; unknown when a US keyboard has none.
quint16 keyCode(int qtKey, bool onKeypad);
// The Qt key of a key code as a US keyboard has it (a keypad key with Qt's keypad flag); none for a
// code without one (as every code beyond 16 bits).
std::optional<int> qtKey(quint32 keyCode);
// The key code of an X keycode on the display's keyboard; unknown without a display or a name.
quint16 keyCodeOfXKeycode(int xKeycode);
// The X keycode of a key code on the display's keyboard; none when the keyboard lacks the key.
std::optional<int> xKeycode(quint16 keyCode);
// What a key types in a keyboard group with or without Shift; empty for keys that type nothing.
QString xCharacters(int xKeycode, int group, bool shifted);

} // namespace VirtualKeys

} // namespace halvorane
