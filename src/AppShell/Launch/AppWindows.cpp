#include "AppShell/Launch/AppWindows.h"

namespace halvorane {

StatusItemWindows appWindows() {
    StatusItemWindows windows;
    // Each window's factory joins here with the window: windows.setup, .settings, .help, .about,
    // .debug and the panel's .volumeKeyNotice.
    return windows;
}

} // namespace halvorane
