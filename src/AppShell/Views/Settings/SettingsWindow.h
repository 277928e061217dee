#pragma once
// The settings window: "General" (the volume keys and the indicator, the chosen TV, the separate
// Android TV box, power and start-up), "Shortcuts" (the four global shortcuts) and "Remote Keys"
// (the keys of remote mode). It keeps no setting of its own: every value is read from the service
// that owns it, and every change is handed to that service, which stores and logs it.

#include "AppShell/GlobalHotKeys.h"
#include "AppShell/Views/Panel/StatusItemWindows.h"
#include "AppShell/Views/Settings/BoxChooserView.h"

#include <QObject>
#include <QWidget>
#include <functional>
#include <optional>

class QStackedWidget;

namespace halvorane {

class AppServices;
class LoginItems;
class Notices;
class RemoteKeysCard;
class ShortcutRecorderRow;
class TVButton;
class TVLabel;
class TVToggleRow;

enum class SettingsTab { general, shortcuts, remoteKeys };

namespace SettingsTabInfo {
QList<SettingsTab> allCases();
// The tab's button title: "General", "Shortcuts", "Remote Keys".
QString rawValue(SettingsTab tab);
} // namespace SettingsTabInfo

// The go-between of the six switches: each read goes to the value's owner, each write to its
// setter, and `switchesChanged` tells the views that read them.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    // `offersTakingVolumeKeysForGood`: on Wayland, the desktop portal has global shortcuts.
    SettingsModel(AppServices &services, std::function<void()> openSetup, LoginItems &loginItems, Notices &notices,
                  bool offersTakingVolumeKeysForGood, QObject *parent = nullptr);

    AppServices &services() const { return m_services; }
    // Opens set-up at its first step.
    std::function<void()> openSetup;

    bool usesVolumeKeys() const;
    void setUsesVolumeKeys(bool on);
    bool showsVolumeIndicator() const;
    void setShowsVolumeIndicator(bool on);
    // Taking the volume keys for good is offered on Wayland where the desktop portal has global
    // shortcuts.
    bool offersTakingVolumeKeysForGood() const { return m_offersTakingVolumeKeysForGood; }
    bool takesVolumeKeysForGood() const;
    void setTakesVolumeKeysForGood(bool on);
    bool turnsOffTVOnAnyInput() const;
    void setTurnsOffTVOnAnyInput(bool on);
    bool remoteModeKeepsScreenAwake() const;
    void setRemoteModeKeepsScreenAwake(bool on);
    // Open at login: the login item's status is enabled.
    bool opensAtLogin() const;
    void setOpensAtLogin(bool on);

signals:
    void switchesChanged();

private:
    AppServices &m_services;
    LoginItems &m_loginItems;
    Notices &m_notices;
    bool m_offersTakingVolumeKeysForGood;
};

class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 900;
    static constexpr int margin = 22;
    static constexpr int fontPixelSize = 14;

    // The box chooser's discovery is the network's unless `makeDiscovery` makes another.
    explicit SettingsView(SettingsModel &model, BoxChooserView::MakeDiscovery makeDiscovery = {},
                          QWidget *parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    void setTab(SettingsTab tab);

    // The note under an action's shortcut row: why the action can't be used now, none when it can.
    static std::optional<QString> unavailableNote(GlobalHotKeys::Action action, const HotKeyActions &available,
                                                  bool tvIsChosen);
    // Alt+Super+M, Alt+Super+X, Alt+Super+Tab and Alt+Super+K, from the defaults (not from the current shortcuts).
    static QString defaultShortcutsText();
    // Every action on its default key code with Alt+Super; a shortcut turned off or moved makes it false.
    static bool hotKeysAreDefaults(const QMap<GlobalHotKeys::Action, HotKey> &hotKeys);
    // The failed actions' shortcuts named, and that they couldn't be set up; none when none failed.
    // `inDesktop`: the desktop takes no shortcuts from apps, so each is named with its command line
    // for the desktop's keyboard settings.
    static std::optional<QString> restoreFailureMessage(const QList<GlobalHotKeys::Action> &failed,
                                                        const QMap<GlobalHotKeys::Action, HotKey> &hotKeys,
                                                        bool inDesktop = false);
    // "Restore Defaults": every shortcut back on its default; those that failed are named.
    void restoreDefaults();
    const std::optional<QString> &restoreMessage() const { return m_restoreMessage; }

    TVButton *tabButton(SettingsTab tab) const;
    QWidget *page(SettingsTab tab) const;
    // The General tab.
    TVLabel *tvNameLabel() const { return m_tvName; }
    TVLabel *tvStatusLabel() const { return m_tvStatus; }
    TVButton *setupButton() const { return m_setup; }
    TVButton *reportButton() const { return m_report; }
    TVToggleRow *volumeKeysSwitch() const { return m_volumeKeys; }
    TVToggleRow *indicatorSwitch() const { return m_indicator; }
    TVToggleRow *forGoodSwitch() const { return m_forGood; }
    TVToggleRow *anyInputSwitch() const { return m_anyInput; }
    TVToggleRow *loginSwitch() const { return m_login; }
    QWidget *powerCECNotice() const { return m_powerNotice; }
    QWidget *boxCard() const { return m_boxCard; }
    // The Shortcuts tab.
    ShortcutRecorderRow *shortcutRow(GlobalHotKeys::Action action) const;
    TVButton *restoreDefaultsButton() const { return m_restore; }
    QWidget *shortcutsCECNotice() const { return m_shortcutsNotice; }
    // The Remote Keys tab.
    RemoteKeysCard *remoteKeysCard() const { return m_remoteKeys; }

private:
    QWidget *makeGeneralTab(BoxChooserView::MakeDiscovery makeDiscovery);
    QWidget *makeShortcutsTab();
    QWidget *makeRemoteKeysTab();
    void render();

    SettingsModel &m_model;
    SettingsTab m_tab = SettingsTab::general;
    std::optional<QString> m_restoreMessage;
    QMap<SettingsTab, TVButton *> m_tabButtons;
    QMap<SettingsTab, QWidget *> m_pages;
    TVLabel *m_tvName = nullptr;
    TVLabel *m_tvStatus = nullptr;
    TVButton *m_setup = nullptr;
    TVButton *m_report = nullptr;
    TVToggleRow *m_volumeKeys = nullptr;
    TVToggleRow *m_indicator = nullptr;
    TVToggleRow *m_forGood = nullptr;
    TVToggleRow *m_anyInput = nullptr;
    TVToggleRow *m_login = nullptr;
    QWidget *m_powerNotice = nullptr;
    QWidget *m_boxCard = nullptr;
    QList<ShortcutRecorderRow *> m_shortcutRows;
    TVLabel *m_restoreLabel = nullptr;
    TVButton *m_restore = nullptr;
    QWidget *m_shortcutsNotice = nullptr;
    RemoteKeysCard *m_remoteKeys = nullptr;
};

// What the settings window shows besides the services; the desktop's unless a test gives others.
struct SettingsWindowDependencies {
    BoxChooserView::MakeDiscovery makeDiscovery; // none: the network's
    LoginItems *loginItems = nullptr;            // none: the main application's
    Notices *notices = nullptr;                  // none: the notice window
};

class SettingsWindowController : public QObject, public OwnedWindow {
    Q_OBJECT
public:
    using Dependencies = SettingsWindowDependencies;

    // "<app> Settings"; its content is made at each opening of the hidden window.
    SettingsWindowController(AppServices &services, std::function<void()> openSetup, Dependencies dependencies = {},
                             QObject *parent = nullptr);
    ~SettingsWindowController() override;

    // A hidden window gets new content (on "General"); then the window is presented, and
    // "Settings window opened" logged, every time.
    void show() override;

    QWidget *window() const { return m_window; }
    SettingsView *view() const { return m_view; }
    SettingsModel *model() const { return m_model; }

private:
    AppServices &m_services;
    std::function<void()> m_openSetup;
    Dependencies m_dependencies;
    LoginItems &m_loginItems;
    Notices &m_notices;
    QWidget *m_window;
    SettingsModel *m_model = nullptr;
    SettingsView *m_view = nullptr;
    std::optional<bool> m_offersTakingVolumeKeysForGood; // asked at the first opening
};

} // namespace halvorane
