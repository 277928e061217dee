#include "AppShell/Launch/AppWindows.h"

#include "AppShell/Views/SetupWindowController.h"
#include "AppShell/Views/VolumeKeyNotice.h"

namespace halvorane {

StatusItemWindows appWindows() {
    StatusItemWindows windows;
    // Each window's factory joins here with the window: windows.settings, .help, .about and .debug.
    windows.setup = [](AppServices &services, SetupView::Step step, StatusItemWindows::Action onClose) {
        return StatusItemWindows::Window(std::make_unique<SetupWindowController>(services, step, std::move(onClose)));
    };
    windows.volumeKeyNotice = [](VolumeKeyRouter &router, const QString &appName,
                                 StatusItemWindows::Action beforeOpeningSettings) {
        return new VolumeKeyNotice(router, appName, std::move(beforeOpeningSettings));
    };
    return windows;
}

} // namespace halvorane
