#pragma once
// The four global shortcuts: turning the TV on and switching it to this computer, turning it off,
// the TV's next HDMI input and remote mode, each working whichever program is in front. The
// shortcuts are stored in the settings ("hotKey." plus the action), checked against four rules
// when the user changes one, and registered with the desktop while their action is available
// and no new shortcut is being recorded. Observable: `hotKeys` and `recording`. Main thread.

#include "Platform/Error.h"
#include "Platform/HotKeyRegistrar.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace halvorane {

class UserDefaults;

// A shortcut: a key code and a modifier mask of the key-code space, and the key's label as shown.
struct HotKey {
    quint32 keyCode = 0;
    quint32 modifiers = 0;
    QString key;

    bool operator==(const HotKey &) const = default;
};

// Why a shortcut was refused; `usedBy` carries the other action's case name as its detail.
// `bindInDesktop` (the desktop takes no shortcuts from apps) carries the action's command line.
enum class HotKeyError { usedBy, needsModifiers, usedByMacOS, registrationFailed, bindInDesktop };
QString errorMessage(HotKeyError kind, const QString &action);
QString errorMessage(HotKeyError kind);
const char *errorDomain(HotKeyError kind);
using HotKeyFailure = TypedError<HotKeyError>;

class GlobalHotKeys : public QObject {
    Q_OBJECT
    Q_PROPERTY(QMap<halvorane::GlobalHotKeys::Action, halvorane::HotKey> hotKeys READ hotKeys NOTIFY hotKeysChanged)
    Q_PROPERTY(std::optional<halvorane::GlobalHotKeys::Action> recording READ recording NOTIFY recordingChanged)

public:
    // The raw value is also the registered hot key's id.
    enum class Action : quint32 { switchToMac = 1, turnOffTV = 2, nextInput = 3, remoteMode = 4 };
    // Every registration's signature, "HLVR".
    static constexpr quint32 signature = fourCharCode("HLVR");

    // The actions in their order, which is the order of every loop over them.
    static const QList<Action> &allActions();
    static QString caseName(Action action);
    // The action of that case name, none for another name.
    static std::optional<Action> actionNamed(const QString &name);
    // Why a name is no action, with the names that are.
    static QString unknownActionText(const QString &name);
    static QString title(Action action);
    static HotKey defaultHotKey(Action action);
    // The settings key of an action's shortcut: "hotKey." and the case name.
    static constexpr auto hotKeyPrefix = "hotKey.";
    static QString defaultsKey(Action action);

    // Loads the four shortcuts; all four actions available, nothing registered.
    GlobalHotKeys(UserDefaults &defaults, HotKeyRegistrar &registrar, QObject *parent = nullptr);
    ~GlobalHotKeys() override;

    // Called with the action of each press.
    std::function<void(Action)> onAction;

    // An action without an entry has its shortcut turned off.
    const QMap<Action, HotKey> &hotKeys() const { return m_hotKeys; }
    const std::optional<Action> &recording() const { return m_recording; }
    // The actions whose registration failed, in the order they failed.
    const QList<Action> &failed() const { return m_failed; }
    const QSet<Action> &available() const { return m_available; }
    bool hasHandler() const { return m_hasHandler; }
    // The desktop takes no shortcuts from apps: the user binds them in its keyboard settings to
    // `halvorane --action` and the action's case name.
    bool needsDesktopBindings() const { return m_needsDesktopBindings; }
    // The command line that does the action in the running copy, and a shortcut bound to it as
    // the desktop-settings texts name it: "Alt+Super+M to run “halvorane --action switchToMac”".
    static QString commandLine(Action action);
    static QString desktopBinding(const HotKey &hotKey, Action action);
    bool isRegistered(Action action) const { return m_references.contains(action); }

    // Installs the press handler once and registers every shortcut.
    void installHandler();
    void setAvailable(QSet<Action> available);
    // Registers an action's shortcut; an action that is not available, or a press handler not yet
    // installed, counts as registered and waits.
    bool registerHotKey(const HotKey &hotKey, Action action);
    void unregisterHotKey(Action action);
    // A press as the desktop delivers it: `noErr` when it is one of these shortcuts.
    int hotKeyEvent(std::optional<HotKeyID> id);
    void hotKeyPressed(quint32 id);
    // An action asked for by `halvorane --action`, handled as its press is.
    void commandLineAction(Action action);

    // The shortcut's text: "Ctrl+Alt+Shift+Super+" as the modifiers have it, then the key's name
    // (the label, for a key without a name of its own).
    static QString keyDisplayString(const HotKey &hotKey);
    std::optional<QString> displayString(Action action) const;

    // ---- Settings and validation (GlobalHotKeysSettings.cpp) ----

    // The stored shortcut, the default without an entry; none when it was turned off.
    std::optional<HotKey> storedHotKey(Action action) const;
    void saveHotKey(const std::optional<HotKey> &hotKey, Action action);
    // Changes a shortcut (none turns it off); throws `HotKeyFailure` with nothing changed.
    void setHotKey(std::optional<HotKey> hotKey, Action action);
    void validateHotKey(const HotKey &hotKey, Action action) const;
    bool isUsedByMacOS(const HotKey &hotKey) const;
    // While a new shortcut is recorded no shortcut is registered.
    void startRecording(Action action);
    void endRecording();
    // Every action back on its default shortcut; answers those that failed to register.
    QList<Action> restoreDefaultHotKeys();

signals:
    void hotKeysChanged();
    void recordingChanged();
    // Registrations the desktop accepted first failed afterwards (one signal for those that fail
    // together); their actions are in `failed`.
    void failedLater();

private:
    void setShortcut(Action action, std::optional<HotKey> hotKey);
    // Registers the action's shortcut and notes a failure.
    void registerOrNoteFailure(Action action);
    void logFailure(const HotKey &hotKey, Action action, int status);
    void registrationFailedLater(quint32 reference, int status, const QString &reason);

    UserDefaults &m_defaults;
    HotKeyRegistrar &m_registrar;
    QMap<Action, HotKey> m_hotKeys;
    std::optional<Action> m_recording;
    QList<Action> m_failed;
    QSet<Action> m_available;
    bool m_hasHandler = false;
    bool m_needsDesktopBindings = false;
    bool m_failedLaterPending = false;
    QMap<Action, quint32> m_references;
};

using HotKeyActions = QSet<GlobalHotKeys::Action>;

// Texts joined with ", " and a final " and ".
QString joinedAsList(const QStringList &items);

} // namespace halvorane
