// The global hot keys' settings: the stored shortcuts, the rules a new one must pass, recording and
// the restore of the defaults.

#include "AppShell/GlobalHotKeys.h"

#include "Platform/UserDefaults.h"
#include "Platform/VirtualKeys.h"
#include "VolumeKeys/KeysLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <bit>
#include <limits>

namespace halvorane {

namespace {

// A stored shortcut, or why it cannot be read.
struct Decoded {
    // Empty both for a shortcut stored as turned off and for unreadable data, so `problem` has to
    // be looked at first.
    std::optional<HotKey> hotKey;
    QString problem; // empty when readable
};

Decoded unreadable(QString problem) { return {std::nullopt, std::move(problem)}; }

// JSON numbers arrive as doubles, so only whole numbers from 0 to 4294967295 are taken: 46 passes,
// while 46.5 becomes 46 in the round trip through `qint64`, differs from itself and is refused. A
// missing member is no double either and gives none.
std::optional<quint32> unsigned32(const QJsonValue &value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested before the cast, because converting a double that `qint64` cannot hold
    // is undefined.
    if (number < 0 || number > std::numeric_limits<quint32>::max() || number != double(qint64(number)))
        return std::nullopt;
    return quint32(number);
}

// The JSON of an optional shortcut: an object with "keyCode", "modifiers" and "key", or null.
Decoded decoded(const QByteArray &data) {
    QJsonParseError parse{};
    // Wrapped in an array, any one JSON value parses, null included.
    const QJsonDocument document = QJsonDocument::fromJson('[' + data + ']', &parse);
    // The size catches what the wrapping lets through: empty data parses as `[]` with 0 values,
    // and `1,2` as an array of 2.
    if (parse.error != QJsonParseError::NoError || document.array().size() != 1)
        return unreadable(QStringLiteral("the data is not one JSON value"));
    const QJsonValue value = document.array().first();
    // Null is a valid answer, a shortcut turned off: no hot key and no problem.
    if (value.isNull())
        return {};
    if (!value.isObject())
        return unreadable(QStringLiteral("expected an object or null"));
    const QJsonObject object = value.toObject();
    const std::optional<quint32> keyCode = unsigned32(object.value(QLatin1String("keyCode")));
    const std::optional<quint32> modifiers = unsigned32(object.value(QLatin1String("modifiers")));
    const QJsonValue key = object.value(QLatin1String("key"));
    if (!keyCode)
        return unreadable(QStringLiteral("\"keyCode\" is no 32-bit unsigned number"));
    if (!modifiers)
        return unreadable(QStringLiteral("\"modifiers\" is no 32-bit unsigned number"));
    if (!key.isString())
        return unreadable(QStringLiteral("\"key\" is no string"));
    return {HotKey{*keyCode, *modifiers, key.toString()}, {}};
}

// "null" is written for a shortcut that is turned off, which `decoded` tells apart from damaged
// data. The codes are widened to `qint64`, which holds every `quint32` without a change of sign.
QByteArray encoded(const std::optional<HotKey> &hotKey) {
    if (!hotKey)
        return QByteArrayLiteral("null");
    const QJsonObject object{{QStringLiteral("keyCode"), qint64(hotKey->keyCode)},
                             {QStringLiteral("modifiers"), qint64(hotKey->modifiers)},
                             {QStringLiteral("key"), hotKey->key}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Whether the shortcut is the default of one of the actions, not necessarily of the one being
// changed. The modifiers must be exactly option and command; after that the key code decides and
// the label is ignored.
bool isDefaultCombination(const HotKey &hotKey) {
    if (hotKey.modifiers != (ModifierMask::option | ModifierMask::command))
        return false;
    for (GlobalHotKeys::Action action : GlobalHotKeys::allActions())
        if (GlobalHotKeys::defaultHotKey(action).keyCode == hotKey.keyCode)
            return true;
    return false;
}

} // namespace

// What `action` means depends on the kind: a case name for `usedBy`, a command line for
// `bindInDesktop`, and unused for the others. A case name is shown as its action's title, or as it
// stands when no action has it.
QString errorMessage(HotKeyError kind, const QString &action) {
    switch (kind) {
    case HotKeyError::usedBy:
        for (GlobalHotKeys::Action other : GlobalHotKeys::allActions())
            if (GlobalHotKeys::caseName(other) == action)
                return QStringLiteral("Already used for “") + GlobalHotKeys::title(other) + QStringLiteral("”.");
        return QStringLiteral("Already used for “") + action + QStringLiteral("”.");
    case HotKeyError::needsModifiers: return QStringLiteral("Use at least two modifier keys, including Super or Ctrl.");
    case HotKeyError::usedByMacOS: return QStringLiteral("Your desktop already uses this shortcut.");
    case HotKeyError::registrationFailed:
        return QStringLiteral("This shortcut couldn't be set up. Another app may be using it.");
    case HotKeyError::bindInDesktop:
        return QStringLiteral("This desktop doesn't let apps set up shortcuts. Add it in the desktop's keyboard "
                              "settings as a custom shortcut that runs “") +
               action + QStringLiteral("”.");
    }
    return {};
}

QString errorMessage(HotKeyError kind) { return errorMessage(kind, QString()); }

const char *errorDomain(HotKeyError) { return "HotKeyError"; }

// Three outcomes: a missing entry gives the default, a stored null gives none, and an unreadable
// entry is logged and gives the default too. The unreadable entry itself is left in the settings.
std::optional<HotKey> GlobalHotKeys::storedHotKey(Action action) const {
    const QString key = defaultsKey(action);
    if (!m_defaults.contains(key))
        return defaultHotKey(action);
    const std::optional<QByteArray> data = m_defaults.data(key);
    // The key can exist and still hold no data, when its value is of another type; that counts as
    // unreadable, not as turned off.
    const Decoded stored = data ? decoded(*data) : unreadable(QStringLiteral("the value is no data"));
    if (stored.problem.isEmpty())
        return stored.hotKey;
    keysLog().error(QStringLiteral("Hot key setting unreadable: ") + caseName(action) + QLatin1Char(' ') +
                    stored.problem);
    return defaultHotKey(action);
}

// Turning a shortcut off has to write an entry. Were the entry removed instead, `storedHotKey`
// would bring the default back at the next load.
void GlobalHotKeys::saveHotKey(const std::optional<HotKey> &hotKey, Action action) {
    m_defaults.setData(defaultsKey(action), encoded(hotKey));
}

// The rules run from the shortcut itself to the other actions and then the desktop, and the first
// one broken is the one reported. Returning without a throw means the shortcut may be tried;
// whether it can be registered is only found out in `setHotKey`.
void GlobalHotKeys::validateHotKey(const HotKey &hotKey, Action action) const {
    const quint32 modifiers = hotKey.modifiers & ModifierMask::all;
    // Ctrl+Shift passes, with two modifiers and Ctrl among them. Super alone fails on the count,
    // and Alt+Shift fails for having neither Ctrl nor Super.
    if (std::popcount(modifiers) < 2 || !(modifiers & (ModifierMask::control | ModifierMask::command)))
        raise(HotKeyError::needsModifiers);
    for (Action other : allActions()) {
        const auto held = m_hotKeys.constFind(other);
        // The action's own entry is skipped, so that choosing its present shortcut again is
        // allowed. An action that is turned off has no entry and blocks nothing.
        if (other != action && held != m_hotKeys.cend() && held->keyCode == hotKey.keyCode &&
            held->modifiers == hotKey.modifiers)
            raise(HotKeyError::usedBy, caseName(other));
    }
    // Default combinations are accepted before the desktop's list is read, so an entry there
    // cannot stop the user from choosing one.
    if (isDefaultCombination(hotKey))
        return;
    if (isUsedByMacOS(hotKey))
        raise(HotKeyError::usedByMacOS);
}

// A list that cannot be read counts as no conflict: the failure is logged and the registration is
// left to decide. Entries the desktop has disabled do not count, and modifier bits outside
// `ModifierMask::all` are ignored on both sides.
bool GlobalHotKeys::isUsedByMacOS(const HotKey &hotKey) const {
    const HotKeyRegistrar::SystemHotKeys system = m_registrar.copySymbolicHotKeys();
    if (system.status != HotKeyRegistrar::noErr || !system.list) {
        keysLog().error(QStringLiteral("System hot keys unreadable: status=") + QString::number(system.status));
        return false;
    }
    const bool taken = std::any_of(system.list->cbegin(), system.list->cend(), [&](const SystemHotKey &entry) {
        return entry.enabled && entry.keyCode == hotKey.keyCode &&
               (entry.modifiers & ModifierMask::all) == (hotKey.modifiers & ModifierMask::all);
    });
    keysLog().info(QStringLiteral("System hot keys: ") + QString::number(system.list->size()) +
                   QStringLiteral(" read, ") + keyDisplayString(hotKey) + QLatin1Char(' ') +
                   (taken ? QStringLiteral("taken") : QStringLiteral("free")));
    return taken;
}

// Validation throws before anything is touched. The old registration is then given up for the new
// one, and if that is refused the old shortcut is registered again; `m_hotKeys` and the settings
// are written only after success. Without a shortcut, only the unregistering and the saving are
// done.
void GlobalHotKeys::setHotKey(std::optional<HotKey> hotKey, Action action) {
    if (hotKey)
        validateHotKey(*hotKey, action);
    const std::optional<HotKey> old =
        m_hotKeys.contains(action) ? std::optional(m_hotKeys.value(action)) : std::nullopt;
    unregisterHotKey(action);
    if (hotKey && !registerHotKey(*hotKey, action)) {
        if (old)
            registerHotKey(*old, action);
        // The desktop that takes no shortcuts gets its own error, whose detail is the command line
        // the user has to bind.
        if (m_needsDesktopBindings)
            raise(HotKeyError::bindInDesktop, commandLine(action));
        raise(HotKeyError::registrationFailed);
    }
    setShortcut(action, hotKey);
    // An earlier failure of this action no longer holds, and leaving it in the list would have it
    // reported again.
    m_failed.removeAll(action);
    saveHotKey(hotKey, action);
    keysLog().info(QStringLiteral("Hot key changed: ") + caseName(action) + QStringLiteral(" → ") +
                   (hotKey ? keyDisplayString(*hotKey) : QStringLiteral("off")));
}

// A second call during a recording is ignored, so the first action stays the recorded one until
// `endRecording`.
void GlobalHotKeys::startRecording(Action action) {
    if (m_recording)
        return;
    m_recording = action;
    emit recordingChanged();
    // All four are released, not just the recorded one, since pressing a registered shortcut would
    // do its action instead of being recorded.
    for (Action registered : allActions())
        unregisterHotKey(registered);
    keysLog().info(QStringLiteral("Hot key recording started: ") + caseName(action));
}

void GlobalHotKeys::endRecording() {
    if (!m_recording)
        return;
    m_recording.reset();
    emit recordingChanged();
    // Actions that are turned off have no entry and stay unregistered. One already registered, as
    // after a `setHotKey` during the recording, is passed over so that it is not registered twice.
    for (Action action : allActions())
        if (m_hotKeys.contains(action) && !isRegistered(action) && registerHotKey(m_hotKeys.value(action), action))
            m_failed.removeAll(action);
    keysLog().info(QStringLiteral("Hot key recording ended"));
}

// Two passes are needed because a default may be held by another action. If `nextInput` had been
// given the default of `switchToMac`, a single pass would try to register that shortcut for
// `switchToMac` while `nextInput` still held it.
QList<GlobalHotKeys::Action> GlobalHotKeys::restoreDefaultHotKeys() {
    for (Action action : allActions()) {
        unregisterHotKey(action);
        // Removing the entry is enough to store the default, as `storedHotKey` answers it for a
        // missing one.
        m_defaults.remove(defaultsKey(action));
    }
    // Cleared before the second pass, so that the answer holds only failures of this restore.
    m_failed.clear();
    for (Action action : allActions()) {
        setShortcut(action, defaultHotKey(action));
        registerOrNoteFailure(action);
    }
    QStringList names;
    for (Action action : std::as_const(m_failed))
        names.append(caseName(action));
    keysLog().info(QStringLiteral("Hot keys restored to defaults; failed=[") + names.join(QStringLiteral(", ")) +
                   QLatin1Char(']'));
    return m_failed;
}

} // namespace halvorane
