/*
 * Translates key presses into remote commands and keeps the user's own key choices. A
 * VirtualKeyEvent becomes a RemoteKeyPress, RemoteKeyMap looks it up among the custom strokes and
 * then among the defaults, and remoteKey turns the resulting command into what a TV driver is
 * asked to send. The map holds only deviations from the defaults. RemoteKeyStore owns the live
 * map, loads it from the user defaults as JSON, and saves it and signals after changes. The
 * command table ties names, titles and labels to the enum by position.
 */
#include "TVKit/RemoteKeys.h"

#include "Platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>

namespace halvorane {

namespace {

struct CommandRow {
    const char *raw;
    const char *title;
    const char *label; // UTF-8
};

// The rows must stand in the order of RemoteCommand, since row indexes by the enum's value and
// allCases turns positions back into commands. The first column is also what saved key maps
// contain, so renaming an entry makes older saved maps undecodable.
constexpr std::array<CommandRow, 22> commandRows{{
    {"up", "Up", "Up"},
    {"down", "Down", "Down"},
    {"left", "Left", "Left"},
    {"right", "Right", "Right"},
    {"ok", "OK", "Return"},
    {"home", "Home", "H"},
    {"pause", "Pause", "Space"},
    {"play", "Play", "Shift+Space"},
    {"rewind", "Rewind", "Shift+Left"},
    {"fastForward", "Fast forward", "Shift+Right"},
    {"info", "Info", "I"},
    {"guide", "Guide", "E"},
    {"red", "Red", "R"},
    {"green", "Green", "G"},
    {"yellow", "Yellow", "Y"},
    {"blue", "Blue", "B"},
    {"menu", "Menu", "M"},
    {"channelUp", "Channel up", "+"},
    {"channelDown", "Channel down", "−"},
    {"netflix", "Netflix", "N"},
    {"primeVideo", "Prime Video", "A"},
    {"youTube", "YouTube", "U"},
}};

const CommandRow &row(RemoteCommand command) { return commandRows[static_cast<size_t>(command)]; }

// Looks at the physical key alone. "decided" separates two kinds of empty answer: a known key that
// means nothing here, such as Shift+Return, stops the search, while an unknown key lets the caller
// go on to the typed text.
std::optional<RemoteCommand> byKeyCode(const RemoteKeyPress &press, bool *decided) {
    *decided = true;
    // For keys that have a meaning only without Shift.
    const auto unshifted = [&](RemoteCommand command) -> std::optional<RemoteCommand> {
        return press.isShifted ? std::nullopt : std::optional(command);
    };
    switch (press.keyCode) {
    case VirtualKey::returnKey:
    case VirtualKey::keypadEnter: return unshifted(RemoteCommand::ok);
    case VirtualKey::space: return press.isShifted ? RemoteCommand::play : RemoteCommand::pause;
    case VirtualKey::pageUp: return unshifted(RemoteCommand::channelUp);
    case VirtualKey::pageDown: return unshifted(RemoteCommand::channelDown);
    case VirtualKey::left: return press.isShifted ? RemoteCommand::rewind : RemoteCommand::left;
    case VirtualKey::right: return press.isShifted ? RemoteCommand::fastForward : RemoteCommand::right;
    case VirtualKey::down: return unshifted(RemoteCommand::down);
    case VirtualKey::up: return unshifted(RemoteCommand::up);
    default: *decided = false; return std::nullopt;
    }
}

std::optional<RemoteCommand> byLetter(const QString &text) {
    static const QMap<QString, RemoteCommand> letters{
        {QStringLiteral("h"), RemoteCommand::home},       {QStringLiteral("r"), RemoteCommand::red},
        {QStringLiteral("g"), RemoteCommand::green},      {QStringLiteral("y"), RemoteCommand::yellow},
        {QStringLiteral("b"), RemoteCommand::blue},       {QStringLiteral("i"), RemoteCommand::info},
        {QString(QChar(0x0131)), RemoteCommand::info},    {QStringLiteral("e"), RemoteCommand::guide},
        {QStringLiteral("m"), RemoteCommand::menu},       {QStringLiteral("n"), RemoteCommand::netflix},
        {QStringLiteral("a"), RemoteCommand::primeVideo}, {QStringLiteral("u"), RemoteCommand::youTube},
    };
    const auto found = letters.constFind(text);
    return found == letters.cend() ? std::nullopt : std::optional(*found);
}

} // namespace

namespace RemoteCommandInfo {

QList<RemoteCommand> allCases() {
    QList<RemoteCommand> all;
    for (size_t i = 0; i < commandRows.size(); ++i)
        all.append(RemoteCommand(i));
    return all;
}

QString rawValue(RemoteCommand command) { return QString::fromLatin1(row(command).raw); }

// Compares exactly, upper and lower case included; an unknown name gives nothing, which makes
// decoded reject the whole map.
std::optional<RemoteCommand> fromRawValue(const QString &raw) {
    for (RemoteCommand command : allCases())
        if (rawValue(command) == raw)
            return command;
    return std::nullopt;
}

QString title(RemoteCommand command) { return QString::fromLatin1(row(command).title); }

QString defaultLabel(RemoteCommand command) { return QString::fromUtf8(row(command).label); }

TVRemoteKey remoteKey(RemoteCommand command) {
    using Plain = TVRemoteKey::Plain;
    // The app commands become app keys; the rest are looked up among the plain keys below.
    switch (command) {
    case RemoteCommand::netflix: return TVRemoteKey::app(TVApp::netflix);
    case RemoteCommand::primeVideo: return TVRemoteKey::app(TVApp::primeVideo);
    case RemoteCommand::youTube: return TVRemoteKey::app(TVApp::youTube);
    default: break;
    }
    static const QMap<RemoteCommand, Plain> plain{
        {RemoteCommand::up, Plain::up},
        {RemoteCommand::down, Plain::down},
        {RemoteCommand::left, Plain::left},
        {RemoteCommand::right, Plain::right},
        {RemoteCommand::ok, Plain::ok},
        {RemoteCommand::home, Plain::home},
        {RemoteCommand::pause, Plain::pause},
        {RemoteCommand::play, Plain::play},
        {RemoteCommand::rewind, Plain::rewind},
        {RemoteCommand::fastForward, Plain::fastForward},
        {RemoteCommand::info, Plain::info},
        {RemoteCommand::guide, Plain::guide},
        {RemoteCommand::red, Plain::red},
        {RemoteCommand::green, Plain::green},
        {RemoteCommand::yellow, Plain::yellow},
        {RemoteCommand::blue, Plain::blue},
        {RemoteCommand::menu, Plain::menu},
        {RemoteCommand::channelUp, Plain::channelUp},
        {RemoteCommand::channelDown, Plain::channelDown},
    };
    // A command missing from the map would silently turn into the zero value of Plain, so a new
    // plain command needs an entry here too.
    return plain.value(command);
}

} // namespace RemoteCommandInfo

QString errorMessage(RemoteKeyError kind, const QString &command) {
    switch (kind) {
    case RemoteKeyError::usedBy: {
        // The command arrives as its raw name and is shown by its title; a name that is not in the
        // table is shown as it is.
        const auto used = RemoteCommandInfo::fromRawValue(command);
        return QStringLiteral("Already used for “") + (used ? RemoteCommandInfo::title(*used) : command) +
               QStringLiteral("”.");
    }
    case RemoteKeyError::reserved: return QStringLiteral("Tab, Esc and 0–9 can't be changed.");
    }
    return {};
}

QString errorMessage(RemoteKeyError kind) { return errorMessage(kind, QString()); }

const char *errorDomain(RemoteKeyError) { return "RemoteKeyError"; }

// Accepts exactly one ASCII digit: "7" gives 7, while "12", an empty text and digits of other
// scripts give nothing.
std::optional<int> singleDigit(const QString &text) {
    if (text.size() != 1 || text[0] < u'0' || text[0] > u'9')
        return std::nullopt;
    return text[0].unicode() - u'0';
}

RemoteKeyPress RemoteKeyPress::from(const VirtualKeyEvent &event) {
    // Shift survives as a flag, so lowering the text loses nothing: Shift+H becomes "h" with
    // isShifted set.
    return RemoteKeyPress{event.keyCode, event.has(ModifierMask::shift), event.charactersIgnoringModifiers.toLower()};
}

// Asks the key code first, then the plus and minus signs, then the letters.
std::optional<RemoteCommand> RemoteKeyMap::defaultCommand(const RemoteKeyPress &press) {
    bool decided = false;
    if (const auto command = byKeyCode(press, &decided); decided)
        return command;
    // Comes before the Shift check, because many layouts need Shift to type "+". The "=" shares
    // its key with "+" on a US layout, so it works without Shift.
    if (press.text == QLatin1String("+") || press.text == QLatin1String("="))
        return RemoteCommand::channelUp;
    if (press.text == QLatin1String("-"))
        return RemoteCommand::channelDown;
    if (press.isShifted)
        return std::nullopt;
    return byLetter(press.text);
}

std::optional<RemoteCommand> RemoteKeyMap::command(const RemoteKeyPress &press) const {
    // assign keeps strokes distinct. Should decoded data hold the same stroke twice, the first
    // command in enum order wins.
    for (auto entry = custom.cbegin(); entry != custom.cend(); ++entry)
        if (entry->keyCode == press.keyCode && entry->isShifted == press.isShifted)
            return entry.key();
    const auto fallback = defaultCommand(press);
    if (!fallback || custom.contains(*fallback))
        return std::nullopt;
    return fallback;
}

QString RemoteKeyMap::label(RemoteCommand command) const {
    const auto stroke = custom.constFind(command);
    return stroke == custom.cend() ? RemoteCommandInfo::defaultLabel(command) : stroke->label;
}

// Every check comes before the first change, so a refused press leaves the map as it was.
void RemoteKeyMap::assign(const RemoteKeyPress &press, const QString &label, RemoteCommand command) {
    if (press.keyCode == VirtualKey::tab || press.keyCode == VirtualKey::escape)
        raise(RemoteKeyError::reserved);
    // Digits are recognised by their text, not by key code, so those of the keypad are refused as
    // well.
    if (singleDigit(press.text))
        raise(RemoteKeyError::reserved);
    // A press that already triggers this same command is allowed, so recording it again is no
    // error.
    if (const auto current = this->command(press); current && *current != command)
        raise(RemoteKeyError::usedBy, RemoteCommandInfo::rawValue(*current));
    if (defaultCommand(press) == command)
        custom.remove(command);
    else
        custom.insert(command, Stroke{press.keyCode, press.isShifted, label});
}

// Writes a flat array in which names and strokes alternate, such as "info" followed by the object
// with its keyCode, isShifted and label. decoded relies on this pairing.
QByteArray RemoteKeyMap::encoded() const {
    QJsonArray array;
    for (auto entry = custom.cbegin(); entry != custom.cend(); ++entry) {
        array.append(RemoteCommandInfo::rawValue(entry.key()));
        array.append(QJsonObject{{QStringLiteral("keyCode"), int(entry->keyCode)},
                                 {QStringLiteral("isShifted"), entry->isShifted},
                                 {QStringLiteral("label"), entry->label}});
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Takes all or nothing: one faulty pair rejects the whole data. An odd number of elements is
// refused at once, so reading element i + 1 stays within the array.
std::optional<RemoteKeyMap> RemoteKeyMap::decoded(const QByteArray &data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() % 2 != 0)
        return std::nullopt;
    const QJsonArray array = document.array();
    RemoteKeyMap map;
    for (qsizetype i = 0; i < array.size(); i += 2) {
        const auto command = RemoteCommandInfo::fromRawValue(array[i].toString());
        const QJsonObject stroke = array[i + 1].toObject();
        const QJsonValue keyCode = stroke.value(QStringLiteral("keyCode"));
        const QJsonValue shifted = stroke.value(QStringLiteral("isShifted"));
        const QJsonValue label = stroke.value(QStringLiteral("label"));
        // A missing or non-numeric code becomes -1 and falls to the range check.
        const double code = keyCode.toDouble(-1);
        // The range is tested before the cast, which is undefined for a double outside quint16.
        // The comparison after it catches fractions: 12.5 becomes 12 and no longer matches.
        if (!array[i].isString() || !command || !array[i + 1].isObject() || !keyCode.isDouble() || !shifted.isBool() ||
            !label.isString() || code < 0 || code > 65535 || code != double(quint16(code)))
            return std::nullopt;
        map.custom.insert(*command, Stroke{quint16(code), shifted.toBool(), label.toString()});
    }
    return map;
}

// Data that cannot be decoded leaves the default keys in force; the stored bytes stay until the
// next successful assign or a reset.
RemoteKeyStore::RemoteKeyStore(UserDefaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults) {
    if (const auto data = defaults.data(QString::fromLatin1(defaultsKey)))
        m_map = RemoteKeyMap::decoded(*data).value_or(RemoteKeyMap());
}

// Signals only a real change; an absent command means that nothing is being recorded.
void RemoteKeyStore::setRecording(std::optional<RemoteCommand> command) {
    if (m_recording == command)
        return;
    m_recording = command;
    emit recordingChanged();
}

void RemoteKeyStore::assign(const RemoteKeyPress &press, const QString &label, RemoteCommand command) {
    try {
        m_map.assign(press, label, command);
    } catch (...) {
        // Signals after a refusal too, although the map is unchanged, and then passes the error on
        // to the caller. Nothing is saved in that case.
        emit mapChanged();
        throw;
    }
    emit mapChanged();
    m_defaults.setData(QString::fromLatin1(defaultsKey), m_map.encoded());
}

void RemoteKeyStore::reset() {
    if (!m_map.custom.isEmpty()) {
        m_map = RemoteKeyMap();
        emit mapChanged();
    }
    // Removed even when the map was already empty, which also clears stored data that could not be
    // decoded.
    m_defaults.remove(QString::fromLatin1(defaultsKey));
}

} // namespace halvorane
