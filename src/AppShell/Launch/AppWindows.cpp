#include "AppShell/Launch/AppWindows.h"

#include "AppShell/Views/VolumeKeyNotice.h"

namespace halvorane {

StatusItemWindows appWindows() {
    StatusItemWindows windows;
    // Each window's factory joins here with the window: windows.setup, .settings, .help, .about
    // and .debug.
    windows.volumeKeyNotice = [](VolumeKeyRouter &router, const QString &appName,
                                 StatusItemWindows::Action beforeOpeningSettings) {
        return new VolumeKeyNotice(router, appName, std::move(beforeOpeningSettings));
    };
    return windows;
}

} // namespace halvorane
