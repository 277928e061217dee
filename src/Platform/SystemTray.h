#pragma once
// What the desktop's system tray says about how its icons should look: the foreground colour it
// asks them to draw in ("_NET_SYSTEM_TRAY_COLORS" on the window of the tray's manager, the owner
// of "_NET_SYSTEM_TRAY_S" plus the screen's number). Read anew at each call.

#include <QColor>
#include <optional>

namespace halvorane::SystemTray {

// Absent without an X display, without a tray, and when the tray names no colours.
std::optional<QColor> foregroundColor();

} // namespace halvorane::SystemTray
