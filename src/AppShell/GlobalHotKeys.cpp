/*
 * Keeps the shortcut of each action registered with the system and turns key presses into calls of
 * onAction. The constructor loads the stored shortcuts, and installHandler then connects to the
 * registrar and registers them. m_hotKeys holds the shortcuts wanted, m_available the actions
 * allowed at present and m_references the registrations held, so an action can have a shortcut
 * without being registered. Presses pass through hotKeyEvent and hotKeyPressed, while
 * commandLineAction reaches the same callback directly. A registration can fail at once or later,
 * and both ways end in m_failed.
 */
#include "AppShell/GlobalHotKeys.h"

#include "Platform/VirtualKeys.h"
#include "VolumeKeys/KeysLog.h"

#include <QTimer>

namespace halvorane {

// No items give an empty string and one item gives itself; three give "a, b and c".
QString joinedAsList(const QStringList &items) {
    if (items.size() <= 1)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

// This order is the order of registration and of the names in messages. A new action must be added
// here as well as to the switches, and hotKeyPressed must have it within its range.
const QList<GlobalHotKeys::Action> &GlobalHotKeys::allActions() {
    static const QList<Action> actions{Action::switchToMac, Action::turnOffTV, Action::nextInput, Action::remoteMode};
    return actions;
}

// These strings are more than log text: defaultsKey builds the settings key from them and
// commandLine the argument, so renaming one changes both.
QString GlobalHotKeys::caseName(Action action) {
    switch (action) {
    case Action::switchToMac: return QStringLiteral("switchToMac");
    case Action::turnOffTV: return QStringLiteral("turnOffTV");
    case Action::nextInput: return QStringLiteral("nextInput");
    case Action::remoteMode: return QStringLiteral("remoteMode");
    }
    return {};
}

// The match is exact and case-sensitive: "nextInput" is found, "nextinput" gives nullopt.
std::optional<GlobalHotKeys::Action> GlobalHotKeys::actionNamed(const QString &name) {
    for (Action action : allActions())
        if (caseName(action) == name)
            return action;
    return std::nullopt;
}

QString GlobalHotKeys::unknownActionText(const QString &name) {
    QStringList names;
    for (Action action : allActions())
        names.append(caseName(action));
    return QStringLiteral("Unknown action \"") + name + QStringLiteral("\"; the actions are ") + joinedAsList(names);
}

QString GlobalHotKeys::title(Action action) {
    switch (action) {
    case Action::switchToMac: return QStringLiteral("Turn on the TV and switch it to this computer");
    case Action::turnOffTV: return QStringLiteral("Turn off the TV");
    case Action::nextInput: return QStringLiteral("Switch the TV to the next HDMI input");
    case Action::remoteMode: return QStringLiteral("Control the TV with the keyboard");
    }
    return {};
}

HotKey GlobalHotKeys::defaultHotKey(Action action) {
    // All four defaults share this modifier pair, so their key codes must differ from one another.
    constexpr quint32 optionCommand = ModifierMask::option | ModifierMask::command;
    switch (action) {
    case Action::switchToMac: return {46, optionCommand, QStringLiteral("M")};
    case Action::turnOffTV: return {7, optionCommand, QStringLiteral("X")};
    case Action::nextInput: return {48, optionCommand, QStringLiteral("⇥")};
    case Action::remoteMode: return {40, optionCommand, QStringLiteral("K")};
    }
    return {};
}

QString GlobalHotKeys::defaultsKey(Action action) { return QLatin1String(hotKeyPrefix) + caseName(action); }

// Registers nothing yet; that waits for installHandler. Every action starts as available, and one
// without a stored shortcut is left out of m_hotKeys, which means it is off.
GlobalHotKeys::GlobalHotKeys(UserDefaults &defaults, HotKeyRegistrar &registrar, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_registrar(registrar) {
    for (Action action : allActions()) {
        m_available.insert(action);
        if (const std::optional<HotKey> hotKey = storedHotKey(action))
            m_hotKeys.insert(action, *hotKey);
    }
}

GlobalHotKeys::~GlobalHotKeys() {
    if (m_hasHandler)
        m_registrar.installEventHandler({});
    // Only registrations still held are released; those that failed later have already left the
    // map.
    for (quint32 reference : std::as_const(m_references))
        m_registrar.unregisterEventHotKey(reference);
}

// Does nothing once it has succeeded. After a failed install m_hasHandler stays false, so a later
// call tries again.
void GlobalHotKeys::installHandler() {
    if (m_hasHandler)
        return;
    const int status = m_registrar.installEventHandler([this](std::optional<HotKeyID> id) { return hotKeyEvent(id); });
    if (status != HotKeyRegistrar::noErr) {
        keysLog().error(QStringLiteral("Hot key handler install failed: ") + QString::number(status));
        return;
    }
    // Must be set before the loop below: without it registerHotKey returns true and registers
    // nothing.
    m_hasHandler = true;
    // Installed ahead of the first registration, so that a refusal arriving later can be matched
    // to its action.
    m_registrar.installFailureHandler([this](quint32 reference, int status, const QString &reason) {
        registrationFailedLater(reference, status, reason);
    });
    for (Action action : allActions()) {
        m_registrar.nameHotKey(HotKeyID{signature, quint32(action)}, caseName(action), title(action));
        if (m_hotKeys.contains(action))
            registerOrNoteFailure(action);
        else
            keysLog().info(QStringLiteral("Hot key off: ") + caseName(action));
    }
}

void GlobalHotKeys::registerOrNoteFailure(Action action) {
    if (!registerHotKey(m_hotKeys.value(action), action))
        m_failed.append(action);
}

// True means that nothing failed, not that the key is registered. An unavailable action or a
// missing handler also gives true, which keeps registerOrNoteFailure from listing it as failed.
bool GlobalHotKeys::registerHotKey(const HotKey &hotKey, Action action) {
    if (!m_available.contains(action) || !m_hasHandler)
        return true;
    // The id carries the action's number, from which hotKeyPressed recovers the action when the
    // key is pressed.
    const HotKeyRegistrar::Registration registration =
        m_registrar.registerEventHotKey(hotKey.keyCode, hotKey.modifiers, HotKeyID{signature, quint32(action)});
    if (registration.status != HotKeyRegistrar::noErr) {
        logFailure(hotKey, action, registration.status);
        return false;
    }
    m_references.insert(action, registration.reference);
    keysLog().info(QStringLiteral("Hot key registered: ") + keyDisplayString(hotKey) + QLatin1Char(' ') +
                   caseName(action));
    return true;
}

void GlobalHotKeys::logFailure(const HotKey &hotKey, Action action, int status) {
    // Overwritten by each failure, so the flag tells about the latest one only.
    m_needsDesktopBindings = status == HotKeyRegistrar::noShortcutService;
    keysLog().error(QStringLiteral("Hot key registration failed: ") + keyDisplayString(hotKey) + QLatin1Char(' ') +
                    caseName(action) + QStringLiteral(" status=") + QString::number(status));
}

// Handles a refusal that comes after registerEventHotKey had reported success. A reference no
// longer in the map, such as one unregistered meanwhile, is ignored.
void GlobalHotKeys::registrationFailedLater(quint32 reference, int status, const QString &reason) {
    const auto registered = std::find(m_references.cbegin(), m_references.cend(), reference);
    if (registered == m_references.cend())
        return;
    // Copied out before the removal, which invalidates the iterator.
    const Action action = registered.key();
    m_references.remove(action);
    logFailure(m_hotKeys.value(action), action, status);
    keysLog().error(QStringLiteral("Hot key service: ") + reason);
    if (!m_failed.contains(action))
        m_failed.append(action);
    // A desktop answers for several shortcuts at once: one signal for them.
    if (m_failedLaterPending)
        return;
    m_failedLaterPending = true;
    // The zero timer fires when control is back in the event loop, so three refusals handled
    // before then give one failedLater. The flag is cleared before the signal, so a failure raised
    // by a receiver schedules a new one. With this object as context, the timer's call is dropped
    // if the object is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_failedLaterPending = false;
        emit failedLater();
    });
}

QString GlobalHotKeys::commandLine(Action action) { return QStringLiteral("halvorane --action ") + caseName(action); }

// Gives text for a user who sets up the binding in the desktop's own settings, such as:
// Alt+Super+K to run “halvorane --action remoteMode”.
QString GlobalHotKeys::desktopBinding(const HotKey &hotKey, Action action) {
    return keyDisplayString(hotKey) + QStringLiteral(" to run “") + commandLine(action) + QStringLiteral("”");
}

void GlobalHotKeys::unregisterHotKey(Action action) {
    if (const auto reference = m_references.constFind(action); reference != m_references.cend()) {
        // The reference is copied because erasing invalidates the iterator. The entry goes before
        // the registrar is called, so a failure reported for it from then on finds no action.
        const quint32 registered = *reference;
        m_references.erase(reference);
        m_registrar.unregisterEventHotKey(registered);
    }
}

// An action that becomes unavailable loses its registration but keeps its shortcut in m_hotKeys,
// so it can be registered again when it returns.
void GlobalHotKeys::setAvailable(QSet<Action> available) {
    if (available == m_available)
        return;
    m_available = std::move(available);
    QStringList names;
    for (Action action : allActions())
        if (m_available.contains(action))
            names.append(caseName(action));
    keysLog().info(QStringLiteral("Hot keys available: ") +
                   (names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "))));
    // The new set is already stored at this point. Before the handler exists, installHandler will
    // apply it through registerHotKey; during a recording the registrations are left untouched.
    if (!m_hasHandler || m_recording)
        return;
    // Only differences are acted on: an action already in the right state is neither registered
    // twice nor released.
    for (Action action : allActions()) {
        if (m_available.contains(action) && m_hotKeys.contains(action) && !isRegistered(action))
            registerOrNoteFailure(action);
        else if (!m_available.contains(action) && isRegistered(action))
            unregisterHotKey(action);
    }
}

// A missing id or a foreign signature is reported as not handled. With the right signature the
// event counts as handled, even when hotKeyPressed then ignores its number.
int GlobalHotKeys::hotKeyEvent(std::optional<HotKeyID> id) {
    if (!id || id->signature != signature)
        return HotKeyRegistrar::eventNotHandledErr;
    hotKeyPressed(id->id);
    return HotKeyRegistrar::noErr;
}

void GlobalHotKeys::hotKeyPressed(quint32 id) {
    // Checked before the cast, so that no number outside the enumeration becomes an Action. The
    // test takes switchToMac as the lowest value and remoteMode as the highest.
    if (id < quint32(Action::switchToMac) || id > quint32(Action::remoteMode))
        return;
    const Action action = Action(id);
    keysLog().info(QStringLiteral("Hot key pressed: ") + displayString(action).value_or(QStringLiteral("?")) +
                   QLatin1Char(' ') + caseName(action));
    if (onAction)
        onAction(action);
}

// Needs neither a shortcut nor a registration, so a binding made in the desktop's settings works
// without the registrar.
void GlobalHotKeys::commandLineAction(Action action) {
    keysLog().info(QStringLiteral("Hot key action from the command line: ") + caseName(action));
    if (onAction)
        onAction(action);
}

QString GlobalHotKeys::keyDisplayString(const HotKey &hotKey) {
    // A named key by its code, so that a label kept by an earlier version reads the same.
    return VirtualKeys::shortcutText(hotKey.modifiers, VirtualKeys::keyNames().value(hotKey.keyCode, hotKey.key));
}

// Tells the shortcut that is set, whether or not it is registered or its action is available.
std::optional<QString> GlobalHotKeys::displayString(Action action) const {
    const auto hotKey = m_hotKeys.constFind(action);
    if (hotKey == m_hotKeys.cend())
        return std::nullopt;
    return keyDisplayString(*hotKey);
}

void GlobalHotKeys::setShortcut(Action action, std::optional<HotKey> hotKey) {
    const std::optional<HotKey> current =
        m_hotKeys.contains(action) ? std::optional(m_hotKeys.value(action)) : std::nullopt;
    // Two absent shortcuts also compare equal, so clearing an action that is already off emits no
    // signal.
    if (current == hotKey)
        return;
    if (hotKey)
        m_hotKeys.insert(action, *hotKey);
    else
        m_hotKeys.remove(action);
    emit hotKeysChanged();
}

} // namespace halvorane
