#pragma once
// What the desktop's system tray says about how its icons should look: the foreground colour it
// asks them to draw in ("_NET_SYSTEM_TRAY_COLORS" on the window of the tray's manager, the owner
// of "_NET_SYSTEM_TRAY_S" plus the screen's number), and the background it shows behind an icon.
// Read anew at each call.

#include <QColor>
#include <QRect>
#include <optional>

namespace halvorane::SystemTray {

// Absent without an X display, without a tray, and when the tray names no colours.
std::optional<QColor> foregroundColor();

// The colour on the screen around an icon's place (global coordinates): the commonest one on the
// place's outer edge, which the glyph does not reach. Absent for an empty place (a tray that draws
// the icon itself, through the session bus) and without a screen.
std::optional<QColor> backgroundColor(const QRect &icon);

} // namespace halvorane::SystemTray
