#pragma once
// The application's object graph: every service made once, in a fixed order, each handed the
// services it depends on, and the change notices that keep the global hot keys in line with the
// CEC hardware and the chosen TV. It makes no window: the launch hands in what the services show
// through (the notices and the volume indicator).

#include "AppShell/AppUpdater.h"
#include "AppShell/BoxTypist.h"
#include "AppShell/CECSupport.h"
#include "AppShell/ControlServices.h"
#include "AppShell/GlobalHotKeys.h"
#include "AppShell/PowerActions.h"
#include "AppShell/RemoteModeController.h"
#include "AppShell/SetupResume.h"
#include "AppShell/TVKeySender.h"
#include "AppShell/VolumeIndicator.h"
#include "AppShell/VolumeKeyRouter.h"
#include "CoreKit/AppEnvironment.h"
#include "DisplayCEC/CECMonitor.h"
#include "DisplayCEC/DisplayPower.h"
#include "Platform/AudioDevices.h"
#include "Platform/Displays.h"
#include "Platform/FrontApplication.h"
#include "Platform/HotKeyRegistrar.h"
#include "Platform/IdleTime.h"
#include "Platform/KeyTap.h"
#include "Platform/ScreenSaver.h"
#include "Platform/UserDefaults.h"
#include "TVKit/AndroidTV/BoxStore.h"
#include "TVKit/RemoteKeys.h"
#include "TVKit/TVStore.h"
#include "VolumeKeys/AudioOutput.h"
#include "VolumeKeys/MediaKeyTap.h"

#include <functional>
#include <memory>

namespace halvorane {

class Notices;

// The system's layers the services stand on; tests hand in their own.
struct AppServiceDependencies {
    UserDefaults &defaults = UserDefaults::standard();
    KeyTapBackend &keyTap = KeyTapBackend::system(VolumeKeyRouter::takesVolumeKeysForGood(UserDefaults::standard()));
    AudioDevices &audio = AudioDevices::system();
    const CECDevices &cec = CECDevices::system();
    Displays &displays = Displays::system();
    const IdleTime &idle = IdleTime::system();
    const Clock &clock = Clock::continuous();
    HotKeyRegistrar &hotKeyRegistrar = HotKeyRegistrar::system();
    ScreenSaver &screenSaver = ScreenSaver::system();
    const FrontApplication &frontApplication = FrontApplication::system();
    CECMonitor::TrafficFactory cecTraffic = {}; // the first adapter's monitor when empty
    DisplayTools displayTools = {};
    TVStore::MakeControl makeControl = {}; // the TV drivers' own factories when empty
    TVStore::MakeKeyControl makeKeyControl = {};
    PowerActions::Pause pause = {};
};

class AppServices {
public:
    using Dependencies = AppServiceDependencies;
    using MakeVolumeIndicator = std::function<std::unique_ptr<VolumeIndicator>(TVStore &)>;

    // The views the services show through: the notices, the volume indicator and remote mode's
    // panel; the updater is the entry point's (none: no update check is offered).
    AppServices(AppEnvironment environment, Notices &notices, MakeVolumeIndicator makeVolumeIndicator,
                MakeRemotePanel makeRemotePanel, Dependencies dependencies = Dependencies(),
                AppUpdater *updater = nullptr);
    ~AppServices();
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    // The fields, in the order they are declared.
    const AppEnvironment environment;
    CECMonitor &cecMonitor() { return *m_cecMonitor; }
    MediaKeyTap &keyTap() { return *m_keyTap; }
    AudioOutput &audioOutput() { return *m_audioOutput; }
    TVStore &tvStore() { return *m_tvStore; }
    CECSupport &cec() { return *m_cec; }
    BoxStore &boxStore() { return *m_boxStore; }
    PowerActions &power() { return *m_power; }
    GlobalHotKeys &hotKeys() { return *m_hotKeys; }
    VolumeKeyRouter &keyRouter() { return *m_keyRouter; }
    TVKeySender &keySender() { return *m_keySender; }
    RemoteModeController &remoteMode() { return *m_remoteMode; }
    RemoteKeyStore &remoteKeys() { return *m_remoteKeys; }
    SetupResume &setupResume() { return *m_setupResume; }
    AppUpdater *updater() const { return m_updater; }
    UserDefaults &defaults() { return m_dependencies.defaults; }
    // Remote mode, the hot keys' shortcuts and the updater, as the windows reach them; set to the
    // graph's own services when it is made.
    ControlServices controls;
    Displays &displays() { return m_dependencies.displays; }

    // The hot-key actions usable now: the power actions unless this computer has no HDMI-CEC,
    // next input and remote mode when the chosen TV has inputs and remote keys.
    HotKeyActions availableHotKeyActions() const;
    // Hands them to the hot keys and closes remote mode when it is not among them; runs whenever
    // the CEC hardware count or the chosen TV changes.
    void updateAvailableActions();

private:
    Dependencies m_dependencies;
    AppUpdater *m_updater;
    std::unique_ptr<CECMonitor> m_cecMonitor;
    std::unique_ptr<MediaKeyTap> m_keyTap;
    std::unique_ptr<AudioOutput> m_audioOutput;
    std::unique_ptr<TVStore> m_tvStore;
    std::unique_ptr<CECSupport> m_cec;
    std::unique_ptr<GlobalHotKeys> m_hotKeys;
    std::unique_ptr<BoxStore> m_boxStore;
    std::unique_ptr<RemoteKeyStore> m_remoteKeys;
    std::unique_ptr<SetupResume> m_setupResume;
    std::unique_ptr<DisplayPower> m_displayPower;
    std::unique_ptr<PowerActions> m_power;
    std::unique_ptr<VolumeKeyRouter> m_keyRouter;
    std::unique_ptr<TVKeySender> m_keySender;
    std::unique_ptr<RemoteModeController> m_remoteMode;
    std::unique_ptr<HotKeyShortcuts> m_shortcuts;
};

} // namespace halvorane
