#pragma once
// Which display server the program's windows go to: Qt's wayland platform, or X11 (also through
// XWayland). Each platform service picks its backend by it.

namespace halvorane::DisplayServer {

// Qt runs on its wayland platform ("wayland", "wayland-egl", …); false before the application
// object exists and for a program without one.
bool isWayland();

} // namespace halvorane::DisplayServer
