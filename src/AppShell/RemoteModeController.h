#pragma once
// Remote mode: the keyboard as the TV's remote. While it is on a floating panel holds the keyboard
// and shows the remote; arrows, Return, Esc, digits and the keys of the user's key map go to the
// TV through the key sender, and Tab switches to typing text into the TV (through the key sender
// and the two typists). It ends when the panel loses the keyboard, and comes back by itself when
// the screen saver or a lock took the keyboard away. While it is on the screen can be kept awake
// ("remoteModeKeepsScreenAwake"). Main thread.

#include "AppShell/ControlServices.h"
#include "AppShell/RemoteModeState.h"
#include "AppShell/RemotePanel.h"
#include "Platform/Clock.h"
#include "Platform/ScreenSaver.h"
#include "Platform/VirtualKeys.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

namespace halvorane {

class BoxTypist;
class CECSupport;
class FrontApplication;
class GlobalHotKeys;
class IdleTime;
class PowerActions;
class RemoteKeyStore;
class TVKeySender;
class TVStore;
class UserDefaults;
class VolumeKeyRouter;

// The layers remote mode stands on; tests hand in their own.
struct RemoteModeDependencies {
    UserDefaults &defaults;
    const IdleTime &idle;
    const Clock &clock;
    ScreenSaver &screenSaver;
    const FrontApplication &frontApplication;
    MakeRemotePanel makePanel;
    // The main screen's visible frame; none without a screen. Qt's primary screen when empty.
    std::function<std::optional<QRect>()> mainScreenFrame = {};
};

class RemoteModeController : public QObject, public RemoteModeSwitch {
    Q_OBJECT
public:
    using Dependencies = RemoteModeDependencies;

    static constexpr auto keepsScreenAwakeKey = "remoteModeKeepsScreenAwake";

    // Remote mode owns the typists (the chosen TV's first, then the separate box's).
    RemoteModeController(TVStore &tvStore, TVKeySender &keySender, QList<BoxTypist *> typists, GlobalHotKeys &hotKeys,
                         RemoteKeyStore &remoteKeys, PowerActions &power, CECSupport &cec, VolumeKeyRouter &keyRouter,
                         QString appName, Dependencies dependencies, QObject *parent = nullptr);
    ~RemoteModeController() override;

    // Follows the screen saver and the screen lock; called once, right after construction.
    void observeScreenSaverAndLock();

    // Opens the panel when the chosen TV takes remote keys; callers call it while it is closed.
    void enterRemoteMode() override;
    // Closes the panel if open, and cancels a pending return after the screen saver.
    void exitRemoteMode() override;
    bool isOpen() const override { return m_panel != nullptr; }
    // "remoteModeKeepsScreenAwake"; absent reads as off.
    bool keepsScreenAwake() const;
    void setKeepsScreenAwake(bool on);

    // What the panel's view is built from.
    RemoteViewFields makeRemoteView();

    // The panel's keys and keyboard.
    void handleRemoteKey(const VirtualKeyEvent &event);
    void handleKeyUp(const VirtualKeyEvent &event);
    void keyboardLost();

    // ---- Typing (RemoteModeTyping.cpp) ----

    void startTyping();
    void stopTyping();
    void handleTypingKey(const VirtualKeyEvent &event);
    // The characters a key typed, when none of them is a control or function-key character.
    static std::optional<QString> printableCharacters(const VirtualKeyEvent &event);
    // The text without its last user-perceived character.
    static QString droppingLastCharacter(const QString &text);

    RemoteModeState &state() { return m_state; }
    RemotePanel *panel() const { return m_panel.get(); }
    const QList<BoxTypist *> &typists() const { return m_typists; }
    bool screenSaverRuns() const { return m_screenSaverRuns; }
    bool screenLocked() const { return m_screenLocked; }
    bool reopensWhenScreenReturns() const { return m_reopensWhenScreenReturns; }
    const std::optional<Clock::Instant> &idleCloseTime() const { return m_idleCloseTime; }
    bool keepsScreenAwakeNow() const { return m_awakeActivity != nullptr; }

    // The name a screen notice goes by in the log.
    static QString noticeName(ScreenSaver::Notice notice);
    void screenStateChanged(ScreenSaver::Notice notice);

private:
    struct DeleteLater {
        void operator()(RemotePanel *panel) const { panel->deleteLater(); }
    };

    void sendRemoteModeKey(const TVRemoteKey &key, const VirtualKeyEvent &event);
    void closePanel();
    void tearDownPanel();
    void updateKeepAwake();
    void screenWentAway();
    void screenCameBack();
    std::optional<QRect> mainScreenFrame() const;

    TVStore &m_tvStore;
    TVKeySender &m_keySender;
    QList<BoxTypist *> m_typists;
    GlobalHotKeys &m_hotKeys;
    RemoteKeyStore &m_remoteKeys;
    PowerActions &m_power;
    CECSupport &m_cec;
    VolumeKeyRouter &m_keyRouter;
    QString m_appName;
    Dependencies m_dependencies;
    std::unique_ptr<RemotePanel, DeleteLater> m_panel;
    RemoteModeState m_state;
    bool m_screenSaverRuns = false;
    bool m_screenLocked = false;
    std::optional<Clock::Instant> m_idleCloseTime;
    bool m_reopensWhenScreenReturns = false;
    std::unique_ptr<AwakeActivity> m_awakeActivity;
};

} // namespace halvorane
