#pragma once
// Whether a compositing manager draws the display's windows: only then do a window's transparent
// parts show what lies behind it (and windows get shadows). On X11 the manager owns the selection
// "_NET_WM_CM_S" plus the screen's number; asked anew at each call. A Wayland compositor always
// composites.

namespace halvorane::Compositing {

// False without an X display.
bool isRunning();

} // namespace halvorane::Compositing
