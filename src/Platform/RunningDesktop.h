#pragma once
// The desktop of the session, as `XDG_CURRENT_DESKTOP` names it: the desktops whose own shortcuts
// and volume keys the program knows, and every other.

#include <QString>

namespace halvorane {

enum class Desktop { gnome, cinnamon, mate, kde, xfce, other };

namespace RunningDesktop {
// The first desktop of a colon-separated `XDG_CURRENT_DESKTOP` list that is known ("ubuntu:GNOME" is
// GNOME); `other` when none is.
Desktop named(const QString &xdgCurrentDesktop);
// The desktop of this session, read from the environment on each call.
Desktop current();
} // namespace RunningDesktop

} // namespace halvorane
