#pragma once
// The control services as the windows reach them: remote mode opened and closed, the hot keys'
// shortcuts as text, the updater's check. Small interfaces that those services implement; the
// graph hands in its own, and tests hand in fakes.

#include "AppShell/GlobalHotKeys.h"

#include <QString>
#include <optional>

namespace halvorane {

class RemoteModeSwitch {
public:
    virtual ~RemoteModeSwitch() = default;

    // Remote mode is open while its panel exists.
    virtual bool isOpen() const = 0;
    virtual void enterRemoteMode() = 0;
    virtual void exitRemoteMode() = 0;
};

class HotKeyShortcuts {
public:
    virtual ~HotKeyShortcuts() = default;

    // The text of the action's shortcut ("Alt+Super+M"); none while the action has no shortcut.
    virtual std::optional<QString> displayString(GlobalHotKeys::Action action) const = 0;
};

class UpdateCheck {
public:
    virtual ~UpdateCheck() = default;

    virtual void checkForUpdates() = 0;
};

// The graph's remote mode and hot keys are always there; no updater (an edition without one) means
// no update check is offered.
struct ControlServices {
    RemoteModeSwitch *remoteMode = nullptr;
    const HotKeyShortcuts *hotKeys = nullptr;
    UpdateCheck *updater = nullptr;
};

} // namespace halvorane
