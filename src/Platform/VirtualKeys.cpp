/*
 * Translates between X keycodes, Qt keys and the key codes of the tables below, which stand for
 * places on the keyboard and not for characters. A key event is placed first by its X keycode: the
 * keymap gives the key's X name, and namedKeys gives the code for that name. When this fails, the
 * Qt key is placed as on a US keyboard. The keymap is one shared object that reads the X
 * description when needed and drops it when the mapping changes, so lookups in both directions and
 * the typed characters follow the current layout.
 */
#include "Platform/VirtualKeys.h"

#include "Platform/X11Connection.h"

#include <QKeyEvent>
#include <QStringList>
#include <cstring>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon.h>

namespace halvorane {

namespace {

// Names are compared as exact text from the top of the table. Two names may share a code: BKSL and
// AC12 both give 42, as keyboard descriptions differ in which one they use.
struct NamedKey {
    const char *name; // the key's name in the X keyboard description ("AC01" is the A of a US keyboard)
    // Zero is a real code (AC01), so a missing key must be tested against VirtualKey::unknown, not
    // against zero.
    quint16 code;
};

// Every key of the space by its X key name.
constexpr NamedKey namedKeys[] = {
    {"AC01", 0},   {"AC02", 1},   {"AC03", 2},   {"AC04", 3},   {"AC06", 4},   {"AC05", 5},   {"AB01", 6},
    {"AB02", 7},   {"AB03", 8},   {"AB04", 9},   {"LSGT", 10},  {"AB05", 11},  {"AD01", 12},  {"AD02", 13},
    {"AD03", 14},  {"AD04", 15},  {"AD06", 16},  {"AD05", 17},  {"AE01", 18},  {"AE02", 19},  {"AE03", 20},
    {"AE04", 21},  {"AE06", 22},  {"AE05", 23},  {"AE12", 24},  {"AE09", 25},  {"AE07", 26},  {"AE11", 27},
    {"AE08", 28},  {"AE10", 29},  {"AD12", 30},  {"AD09", 31},  {"AD07", 32},  {"AD11", 33},  {"AD08", 34},
    {"AD10", 35},  {"RTRN", 36},  {"AC09", 37},  {"AC07", 38},  {"AC11", 39},  {"AC08", 40},  {"AC10", 41},
    {"BKSL", 42},  {"AC12", 42},  {"AB08", 43},  {"AB10", 44},  {"AB06", 45},  {"AB07", 46},  {"AB09", 47},
    {"TAB", 48},   {"SPCE", 49},  {"TLDE", 50},  {"BKSP", 51},  {"ESC", 53},   {"RWIN", 54},  {"LWIN", 55},
    {"LFSH", 56},  {"CAPS", 57},  {"LALT", 58},  {"LCTL", 59},  {"RTSH", 60},  {"RALT", 61},  {"RCTL", 62},
    {"FK17", 64},  {"KPDL", 65},  {"KPMU", 67},  {"KPAD", 69},  {"NMLK", 71},  {"VOL+", 72},  {"VOL-", 73},
    {"MUTE", 74},  {"KPDV", 75},  {"KPEN", 76},  {"KPSU", 78},  {"FK18", 79},  {"FK19", 80},  {"KPEQ", 81},
    {"KP0", 82},   {"KP1", 83},   {"KP2", 84},   {"KP3", 85},   {"KP4", 86},   {"KP5", 87},   {"KP6", 88},
    {"KP7", 89},   {"FK20", 90},  {"KP8", 91},   {"KP9", 92},   {"AE13", 93},  {"AB11", 94},  {"KPCO", 95},
    {"FK05", 96},  {"FK06", 97},  {"FK07", 98},  {"FK03", 99},  {"FK08", 100}, {"FK09", 101}, {"MUHE", 102},
    {"FK11", 103}, {"HENK", 104}, {"FK13", 105}, {"FK16", 106}, {"FK14", 107}, {"FK10", 109}, {"COMP", 110},
    {"MENU", 110}, {"FK12", 111}, {"FK15", 113}, {"INS", 114},  {"HOME", 115}, {"PGUP", 116}, {"DELE", 117},
    {"FK04", 118}, {"END", 119},  {"FK02", 120}, {"PGDN", 121}, {"FK01", 122}, {"LEFT", 123}, {"RGHT", 124},
    {"DOWN", 125}, {"UP", 126},
};

// What the keypad's keys type, whatever Num Lock says.
constexpr std::pair<quint16, char> keypadCharacters[] = {
    {82, '0'}, {83, '1'}, {84, '2'}, {85, '3'}, {86, '4'}, {87, '5'}, {88, '6'}, {89, '7'},
    {91, '8'}, {92, '9'}, {65, '.'}, {67, '*'}, {69, '+'}, {75, '/'}, {78, '-'}, {81, '='},
};

// A US keyboard's unshifted and shifted characters, pair by pair.
constexpr char usPairs[] = "`~1!2@3#4$5%6^7&8*9(0)-_=+[{]}\\|;:'\",<.>/?";

// The key code of a printable character on a US keyboard (either level).
constexpr std::pair<char, quint16> usPlaces[] = {
    {'a', 0},   {'s', 1},  {'d', 2},  {'f', 3},  {'h', 4},  {'g', 5},  {'z', 6},  {'x', 7},   {'c', 8},  {'v', 9},
    {'b', 11},  {'q', 12}, {'w', 13}, {'e', 14}, {'r', 15}, {'y', 16}, {'t', 17}, {'1', 18},  {'2', 19}, {'3', 20},
    {'4', 21},  {'6', 22}, {'5', 23}, {'=', 24}, {'9', 25}, {'7', 26}, {'-', 27}, {'8', 28},  {'0', 29}, {']', 30},
    {'o', 31},  {'u', 32}, {'[', 33}, {'i', 34}, {'p', 35}, {'l', 37}, {'j', 38}, {'\'', 39}, {'k', 40}, {';', 41},
    {'\\', 42}, {',', 43}, {'/', 44}, {'n', 45}, {'m', 46}, {'.', 47}, {'`', 50}, {' ', 49},
};

// Qt keys that are no character.
constexpr std::pair<int, quint16> qtNamedKeys[] = {
    {Qt::Key_Return, 36},     {Qt::Key_Enter, 76},      {Qt::Key_Tab, 48},       {Qt::Key_Backtab, 48},
    {Qt::Key_Backspace, 51},  {Qt::Key_Escape, 53},     {Qt::Key_Meta, 55},      {Qt::Key_Shift, 56},
    {Qt::Key_CapsLock, 57},   {Qt::Key_Alt, 58},        {Qt::Key_Control, 59},   {Qt::Key_VolumeUp, 72},
    {Qt::Key_VolumeDown, 73}, {Qt::Key_VolumeMute, 74}, {Qt::Key_NumLock, 71},   {Qt::Key_Menu, 110},
    {Qt::Key_Insert, 114},    {Qt::Key_Help, 114},      {Qt::Key_Home, 115},     {Qt::Key_PageUp, 116},
    {Qt::Key_Delete, 117},    {Qt::Key_End, 119},       {Qt::Key_PageDown, 121}, {Qt::Key_Left, 123},
    {Qt::Key_Right, 124},     {Qt::Key_Down, 125},      {Qt::Key_Up, 126},       {Qt::Key_F1, 122},
    {Qt::Key_F2, 120},        {Qt::Key_F3, 99},         {Qt::Key_F4, 118},       {Qt::Key_F5, 96},
    {Qt::Key_F6, 97},         {Qt::Key_F7, 98},         {Qt::Key_F8, 100},       {Qt::Key_F9, 101},
    {Qt::Key_F10, 109},       {Qt::Key_F11, 103},       {Qt::Key_F12, 111},      {Qt::Key_F13, 105},
    {Qt::Key_F14, 107},       {Qt::Key_F15, 113},       {Qt::Key_F16, 106},      {Qt::Key_F17, 64},
    {Qt::Key_F18, 79},        {Qt::Key_F19, 80},        {Qt::Key_F20, 90},
};

// Qt keys of the keypad (with the keypad flag).
constexpr std::pair<int, quint16> qtKeypadKeys[] = {
    {Qt::Key_0, 82},      {Qt::Key_1, 83},     {Qt::Key_2, 84},        {Qt::Key_3, 85},      {Qt::Key_4, 86},
    {Qt::Key_5, 87},      {Qt::Key_6, 88},     {Qt::Key_7, 89},        {Qt::Key_8, 91},      {Qt::Key_9, 92},
    {Qt::Key_Period, 65}, {Qt::Key_Comma, 95}, {Qt::Key_Asterisk, 67}, {Qt::Key_Plus, 69},   {Qt::Key_Slash, 75},
    {Qt::Key_Minus, 78},  {Qt::Key_Equal, 81}, {Qt::Key_Enter, 76},    {Qt::Key_Return, 76}, {Qt::Key_Clear, 71},
};

// The US character of a shifted character's key, or the character itself.
char unshifted(char c) {
    // Shifted characters sit at the odd indexes, each right after its unshifted partner: '!' at 3
    // gives '1' at 2. Letters are not in the string and come back as they are.
    for (size_t i = 1; i < sizeof usPairs; i += 2)
        if (usPairs[i] == c)
            return usPairs[i - 1];
    return c;
}

// The reverse of unshifted for signs and digits: '2' at index 4 gives '@' at 5. Letters are
// unchanged, so the caller must upper-case them.
char shifted(char c) {
    // The bound on i + 1 keeps the string's closing zero from being taken as the first half of a
    // pair.
    for (size_t i = 0; i + 1 < sizeof usPairs; i += 2)
        if (usPairs[i] == c)
            return usPairs[i + 1];
    return c;
}

// Takes a key code of the tables, not an X keycode. Keypad Enter (76) and Num Lock (71) have no
// entry and give nothing.
std::optional<char> keypadCharacter(quint16 code) {
    for (const auto &[key, character] : keypadCharacters)
        if (key == code)
            return character;
    return std::nullopt;
}

// The display's keyboard description with its key names, read on first use and again after the
// keyboard mapping changed.
class X11Keymap {
public:
    static X11Keymap &shared() {
        static X11Keymap keymap;
        return keymap;
    }

    // The pointer holds only until the next mapping change frees the description, so fetch it for
    // each lookup and do not keep it. It is null without an X connection or when the server's
    // answer fails.
    XkbDescPtr description() {
        X11Connection *x = X11Connection::shared();
        if (!x)
            return nullptr;
        // Registered once, and before the description is read, so that a change after the reading
        // is noticed.
        if (!m_handler)
            m_handler = x->addHandler([this](XEvent &event) {
                if (event.type == MappingNotify) {
                    // Xlib keeps keyboard tables of its own, which this call renews; drop() then
                    // discards the description held here, and the next lookup reads a new one.
                    XRefreshKeyboardMapping(&event.xmapping);
                    drop();
                }
                return false;
            });
        if (!m_description) {
            // The map comes without key names, so these are asked for separately. If that fails
            // the description is of no use for lookups by name; it is dropped, and the next call
            // tries again.
            m_description = XkbGetMap(x->display(), XkbAllClientInfoMask, XkbUseCoreKbd);
            if (m_description && XkbGetNames(x->display(), XkbKeyNamesMask, m_description) != Success)
                drop();
        }
        return m_description;
    }

    quint16 keyCode(int keycode) {
        XkbDescPtr desc = description();
        // The range check must come before the name is read, as the keycode indexes the names
        // array directly.
        if (!desc || !desc->names || !desc->names->keys || keycode < desc->min_key_code || keycode > desc->max_key_code)
            return VirtualKey::unknown;
        // An X key name fills up to four bytes and has no closing zero when all are used, as in
        // "AC01". The extra zeroed byte makes it a proper string for strcmp.
        char name[XkbKeyNameLength + 1] = {};
        std::memcpy(name, desc->names->keys[keycode].name, XkbKeyNameLength);
        for (const NamedKey &key : namedKeys)
            if (std::strcmp(key.name, name) == 0)
                return key.code;
        return VirtualKey::unknown;
    }

    // Searches backwards by asking keyCode about each keycode in turn. Where several keys carry
    // the same code, the lowest keycode wins.
    std::optional<int> xKeycode(quint16 code) {
        XkbDescPtr desc = description();
        if (!desc || !desc->names || !desc->names->keys)
            return std::nullopt;
        for (int keycode = desc->min_key_code; keycode <= desc->max_key_code; ++keycode)
            if (keyCode(keycode) == code)
                return keycode;
        return std::nullopt;
    }

private:
    // Clearing the pointer is what makes description() read again; without it the freed memory
    // would be used.
    void drop() {
        if (m_description)
            XkbFreeKeyboard(m_description, 0, True);
        m_description = nullptr;
    }

    // Null until the first reading, and again after a drop.
    XkbDescPtr m_description = nullptr;
    int m_handler = 0;
};

QString characterText(char c) { return QString(QLatin1Char(c)); }

// The characters of a key placed by its Qt key: a US keyboard's.
void placeByQtKey(const QKeyEvent &event, VirtualKeyEvent &key) {
    // Qt gives the same key value for a digit on the keypad and in the top row; only this flag
    // tells them apart.
    const bool onKeypad = event.modifiers().testFlag(Qt::KeypadModifier);
    key.keyCode = VirtualKeys::keyCode(event.key(), onKeypad);
    if (const std::optional<char> digit = keypadCharacter(key.keyCode)) {
        key.charactersIgnoringModifiers = key.unmodifiedCharacters = characterText(*digit);
        return;
    }
    // Only printable ASCII has a character here. F1, for example, gets its code 122 but leaves
    // both character fields untouched.
    const int qtKey = event.key();
    if (qtKey < 0x20 || qtKey > 0x7E)
        return;
    // Qt names letter keys by their capitals and may report the shifted sign, so both are brought
    // back to the plain character: 'A' becomes 'a', '!' becomes '1'.
    const char base = unshifted(QChar(qtKey).toLower().toLatin1());
    key.unmodifiedCharacters = characterText(base);
    // Shift is applied again from the plain character: '1' becomes '!' through the pairs, while
    // 'a' passes through them unchanged and is raised to 'A'.
    key.charactersIgnoringModifiers = key.has(ModifierMask::shift)
                                          ? characterText(QChar::fromLatin1(shifted(base)).toUpper().toLatin1())
                                          : key.unmodifiedCharacters;
}

} // namespace

// Built once, on first use, and shared by reference after that. It covers F1 to F20 and keys that
// show no visible character; other codes are absent, so look up with that in mind.
const QMap<quint16, QString> &VirtualKeys::keyNames() {
    static const QMap<quint16, QString> names = [] {
        QMap<quint16, QString> table;
        // The position gives the number: the first entry, 122, is F1 and the fifth, 96, is F5. The
        // loop's limit of 20 must match the length of this array.
        constexpr quint16 functionKeys[] = {122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                            103, 111, 105, 107, 113, 106, 64, 79,  80,  90};
        for (int number = 1; number <= 20; ++number)
            table.insert(functionKeys[number - 1], QStringLiteral("F") + QString::number(number));
        const std::pair<quint16, const char *> special[] = {
            {49, "Space"},   {36, "Return"}, {76, "Enter"},    {48, "Tab"},        {51, "Backspace"},
            {117, "Delete"}, {123, "Left"},  {124, "Right"},   {126, "Up"},        {125, "Down"},
            {115, "Home"},   {119, "End"},   {116, "Page Up"}, {121, "Page Down"},
        };
        for (const auto &[code, name] : special)
            table.insert(code, QString::fromLatin1(name));
        return table;
    }();
    return names;
}

// The order of the names comes from the table, whatever the bit values: control and shift with
// "F5" give "Ctrl+Shift+F5". Without modifiers the key stands alone.
QString VirtualKeys::shortcutText(quint32 modifiers, const QString &key) {
    constexpr std::pair<quint32, const char *> order[] = {
        {ModifierMask::control, "Ctrl"},
        {ModifierMask::option, "Alt"},
        {ModifierMask::shift, "Shift"},
        {ModifierMask::command, "Super"},
    };
    QStringList parts;
    for (const auto &[mask, name] : order)
        if (modifiers & mask)
            parts.append(QString::fromLatin1(name));
    parts.append(key);
    return parts.join(u'+');
}

// Flags without a counterpart, such as Qt's keypad flag, are left out of the mask.
quint32 VirtualKeys::modifierMask(Qt::KeyboardModifiers modifiers) {
    quint32 mask = 0;
    if (modifiers.testFlag(Qt::ControlModifier))
        mask |= ModifierMask::control;
    if (modifiers.testFlag(Qt::AltModifier))
        mask |= ModifierMask::option;
    if (modifiers.testFlag(Qt::ShiftModifier))
        mask |= ModifierMask::shift;
    if (modifiers.testFlag(Qt::MetaModifier))
        mask |= ModifierMask::command;
    return mask;
}

quint16 VirtualKeys::keyCode(int qtKey, bool onKeypad) {
    // The keypad table goes first because its digits and signs also exist elsewhere: Key_5 gives
    // 87 here but 23 in the top row. A keypad key not listed, such as Key_Left, goes on to the
    // general tables and gives 123.
    if (onKeypad)
        for (const auto &[key, code] : qtKeypadKeys)
            if (key == qtKey)
                return code;
    for (const auto &[key, code] : qtNamedKeys)
        if (key == qtKey)
            return code;
    if (qtKey >= 0x20 && qtKey <= 0x7E) {
        // usPlaces lists only unshifted characters, so '%' is first turned into '5', which gives
        // 23.
        const char base = unshifted(QChar(qtKey).toLower().toLatin1());
        for (const auto &[character, code] : usPlaces)
            if (character == base)
                return code;
    }
    return VirtualKey::unknown;
}

// The first match wins, so the order of tables and rows decides between Qt keys that share a code:
// 48 gives Key_Tab and not Key_Backtab, 114 gives Key_Insert and not Key_Help, and 76 gives
// Key_Enter without the keypad flag.
std::optional<int> VirtualKeys::qtKey(quint32 keyCode) {
    for (const auto &[key, code] : qtNamedKeys)
        if (code == keyCode)
            return key;
    for (const auto &[key, code] : qtKeypadKeys)
        if (code == keyCode)
            return key | Qt::KeypadModifier;
    // Qt's letter keys have the values of capitals, so code 0 goes from 'a' to 'A', which is
    // Key_A. Signs are not changed by this.
    for (const auto &[character, code] : usPlaces)
        if (code == keyCode)
            return QChar(QLatin1Char(character)).toUpper().unicode();
    return std::nullopt;
}

quint16 VirtualKeys::keyCodeOfXKeycode(int xKeycode) { return X11Keymap::shared().keyCode(xKeycode); }

std::optional<int> VirtualKeys::xKeycode(quint16 keyCode) { return X11Keymap::shared().xKeycode(keyCode); }

// Only the group and Shift enter the translation. Caps Lock, Num Lock and other held modifiers are
// left out, so they cannot alter the text.
QString VirtualKeys::xCharacters(int xKeycode, int group, bool shift) {
    XkbDescPtr desc = X11Keymap::shared().description();
    if (!desc)
        return {};
    unsigned consumed = 0;
    KeySym keysym = NoSymbol;
    const unsigned state = XkbBuildCoreState(shift ? ShiftMask : 0, group);
    if (!XkbTranslateKeyCode(desc, KeyCode(xKeycode), state, &consumed, &keysym) || keysym == NoSymbol)
        return {};
    char utf8[16] = {};
    // The result counts the bytes written with the closing zero; zero means that the keysym has no
    // character, and a negative value that the buffer is too small.
    if (xkb_keysym_to_utf8(xkb_keysym_t(keysym), utf8, sizeof utf8) <= 0)
        return {};
    const QString text = QString::fromUtf8(utf8);
    // Keys such as Return and Tab "type" control characters; a key name is never one.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return {};
    return text;
}

VirtualKeyEvent VirtualKeyEvent::from(const QKeyEvent &event) {
    VirtualKeyEvent key;
    key.modifiers = VirtualKeys::modifierMask(event.modifiers());
    key.characters = event.text();
    key.isRepeat = event.isAutoRepeat();
    // On X11 the native scan code is the X keycode. Zero means that the event carries none, as
    // with events made by a program.
    const int xKeycode = int(event.nativeScanCode());
    const quint16 placed = xKeycode ? VirtualKeys::keyCodeOfXKeycode(xKeycode) : VirtualKey::unknown;
    // Also taken without an X connection, since the keymap then answers unknown for every keycode.
    if (placed == VirtualKey::unknown) {
        placeByQtKey(event, key);
        return key;
    }
    key.keyCode = placed;
    // Keypad characters come from the fixed table, before the layout is asked, because the
    // layout's answer would depend on Num Lock.
    if (const std::optional<char> digit = keypadCharacter(placed)) {
        key.charactersIgnoringModifiers = key.unmodifiedCharacters = characterText(*digit);
        return key;
    }
    // Bits 13 and 14 of the X state hold the layout group: 0x2001 is Shift held in group 1.
    const int group = int((event.nativeModifiers() >> 13) & 3);
    key.unmodifiedCharacters = VirtualKeys::xCharacters(xKeycode, group, false);
    // On a German layout, Shift+7 gives "7" without modifiers and "/" here, so Shift is the one
    // modifier that this field still reflects.
    key.charactersIgnoringModifiers =
        key.has(ModifierMask::shift) ? VirtualKeys::xCharacters(xKeycode, group, true) : key.unmodifiedCharacters;
    return key;
}

} // namespace halvorane
