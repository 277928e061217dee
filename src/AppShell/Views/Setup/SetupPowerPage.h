#pragma once
// Set-up's last page: the power actions and their shortcuts (or why the TV cannot be switched
// without HDMI-CEC), the UPnP TV's first-time question, and the switch for opening at login.

#include "AppShell/GlobalHotKeys.h"
#include "AppShell/Views/Setup/SetupPage.h"

#include <functional>

namespace halvorane {

class CECSupport;
class TVStore;
class TVToggleRow;

class SetupPowerPage : public SetupPage {
    Q_OBJECT
public:
    // What the page reads: the HDMI-CEC hardware, the chosen TV, the shortcuts and which actions
    // are offered.
    struct Sources {
        const CECSupport &cec;
        const TVStore &store;
        const GlobalHotKeys &hotKeys;
        HotKeyActions available;
    };
    // The login switch starts at `launchesAtLogin`; `setLaunchAtLogin` changes the login item and
    // answers what the system now says.
    SetupPowerPage(Sources sources, const QString &appName, bool launchesAtLogin,
                   std::function<bool(bool)> setLaunchAtLogin, QWidget *parent = nullptr);

    TVToggleRow *loginSwitch() const { return m_loginSwitch; }

private:
    // One line per available power action: its shortcut's glyphs (or "No shortcut") and its title.
    QWidget *shortcutList(const Sources &sources, QWidget *parent) const;
    void launchAtLoginToggled(bool on);

    std::function<bool(bool)> m_setLaunchAtLogin;
    TVToggleRow *m_loginSwitch;
};

} // namespace halvorane
