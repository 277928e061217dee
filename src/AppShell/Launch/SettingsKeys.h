#pragma once
// Every name the program keeps in its settings file, in one list. Each is defined once, by the
// service (or window) that owns it, and is read and changed only through that owner. A key for
// one item joins a prefix and the item's identifier ("hotKey." + action, "volumeRecord." + udn).

#include "AppShell/GlobalHotKeys.h"
#include "AppShell/PowerActions.h"
#include "AppShell/RemoteModeController.h"
#include "AppShell/SetupResume.h"
#include "AppShell/Views/Support/HelpWindow.h"
#include "AppShell/VolumeKeyRouter.h"
#include "TVKit/AndroidTV/BoxStore.h"
#include "TVKit/RemoteKeys.h"
#include "TVKit/TVStore.h"

#include <array>

namespace halvorane {

struct SettingsKey {
    enum class Form { whole, prefix };

    const char *name;
    Form form;
};

inline constexpr std::array settingsKeys{
    SettingsKey{TVStore::selectedTVKey, SettingsKey::Form::whole},
    SettingsKey{TVStore::volumeRecordPrefix, SettingsKey::Form::prefix},
    SettingsKey{TVStore::androidRemotePrefix, SettingsKey::Form::prefix},
    SettingsKey{RemoteKeyStore::defaultsKey, SettingsKey::Form::whole},
    SettingsKey{BoxStore::defaultsKey, SettingsKey::Form::whole},
    SettingsKey{GlobalHotKeys::hotKeyPrefix, SettingsKey::Form::prefix},
    SettingsKey{VolumeKeyRouter::usesVolumeKeysKey, SettingsKey::Form::whole},
    SettingsKey{VolumeKeyRouter::showsVolumeIndicatorKey, SettingsKey::Form::whole},
    SettingsKey{VolumeKeyRouter::removedDesktopVolumeKeysKey, SettingsKey::Form::whole},
    SettingsKey{VolumeKeyRouter::takesVolumeKeysForGoodKey, SettingsKey::Form::whole},
    SettingsKey{PowerActions::turnsOffTVOnAnyInputKey, SettingsKey::Form::whole},
    SettingsKey{RemoteModeController::keepsScreenAwakeKey, SettingsKey::Form::whole},
    SettingsKey{SetupResume::awaitsVolumeKeyPermissionKey, SettingsKey::Form::whole},
    SettingsKey{HelpWindowController::frameAutosaveName, SettingsKey::Form::whole},
};

} // namespace halvorane
