/*
 * Builds the table of factories the tray item makes its windows with. No window exists yet when
 * the table is returned: the lambdas capture nothing and build a controller when called, from the
 * services and callbacks passed in that call. The setup, settings, help, about and debug
 * controllers go back as a StatusItemWindows::Window, the volume key notice as a newly allocated
 * VolumeKeyNotice.
 */
#include "AppShell/Launch/AppWindows.h"

#include "AppShell/AppServices.h"
#include "AppShell/ResourceBundle.h"
#include "AppShell/Views/Notices/VolumeKeyNotice.h"
#include "AppShell/Views/Settings/SettingsWindow.h"
#include "AppShell/Views/Setup/SetupWindowController.h"
#include "AppShell/Views/Support/AboutWindow.h"
#include "AppShell/Views/Support/DebugWindow.h"
#include "AppShell/Views/Support/HelpWindow.h"

namespace halvorane {

StatusItemWindows appWindows() {
    StatusItemWindows windows;
    // Each window's factory joins here with the window.
    windows.setup = [](AppServices &services, SetupView::Step step, StatusItemWindows::Action onClose) {
        // This lambda declares no return type, so the conversion to Window is written out;
        // otherwise it would return a pointer to SetupWindowController.
        return StatusItemWindows::Window(std::make_unique<SetupWindowController>(services, step, std::move(onClose)));
    };
    windows.settings = [](AppServices &services, StatusItemWindows::Action openSetup) -> StatusItemWindows::Window {
        return std::make_unique<SettingsWindowController>(services, std::move(openSetup));
    };
    windows.help = [](AppServices &services) -> StatusItemWindows::Window {
        // The pane name, hot keys and defaults are fetched when the factory is called, not when
        // the table is filled.
        return std::make_unique<HelpWindowController>(services.environment.appName,
                                                      services.keyRouter().permissionPaneName(), services.hotKeys(),
                                                      resourceBundle(), services.defaults());
    };
    windows.about = [](AppServices &services, StatusItemWindows::Action onClose) -> StatusItemWindows::Window {
        return std::make_unique<AboutWindowController>(services.environment, std::move(onClose));
    };
    windows.debug = [](AppServices &services) -> StatusItemWindows::Window {
        return std::make_unique<DebugWindowController>(services.environment);
    };
    windows.volumeKeyNotice = [](VolumeKeyRouter &router, const QString &appName,
                                 StatusItemWindows::Action beforeOpeningSettings) {
        return new VolumeKeyNotice(router, appName, std::move(beforeOpeningSettings));
    };
    return windows;
}

} // namespace halvorane
