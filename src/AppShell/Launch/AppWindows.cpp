#include "AppShell/Launch/AppWindows.h"

#include "AppShell/Views/SetupWindowController.h"

namespace halvorane {

StatusItemWindows appWindows() {
    StatusItemWindows windows;
    // Each window's factory joins here with the window: windows.settings, .help, .about, .debug and
    // the panel's .volumeKeyNotice.
    windows.setup = [](AppServices &services, SetupView::Step step, StatusItemWindows::Action onClose) {
        return StatusItemWindows::Window(std::make_unique<SetupWindowController>(services, step, std::move(onClose)));
    };
    return windows;
}

} // namespace halvorane
