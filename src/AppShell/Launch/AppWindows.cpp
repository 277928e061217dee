#include "AppShell/Launch/AppWindows.h"

#include "AppShell/AppServices.h"
#include "AppShell/Views/AboutWindow.h"
#include "AppShell/Views/DebugWindow.h"
#include "AppShell/Views/HelpWindow.h"

namespace halvorane {

StatusItemWindows appWindows() {
    StatusItemWindows windows;
    // Each window's factory joins here with the window: windows.setup, .settings and the panel's
    // .volumeKeyNotice.
    windows.help = [](AppServices &services) -> StatusItemWindows::Window {
        return std::make_unique<HelpWindowController>(services.environment.appName,
                                                      services.keyRouter().permissionPaneName(), services.hotKeys(),
                                                      services.defaults());
    };
    windows.about = [](AppServices &services, StatusItemWindows::Action onClose) -> StatusItemWindows::Window {
        return std::make_unique<AboutWindowController>(services.environment, std::move(onClose));
    };
    windows.debug = [](AppServices &services) -> StatusItemWindows::Window {
        return std::make_unique<DebugWindowController>(services);
    };
    return windows;
}

} // namespace halvorane
