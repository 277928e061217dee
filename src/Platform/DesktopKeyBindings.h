#pragma once
// The shortcuts the desktop takes for itself, where it publishes them: the key bindings of the
// window manager and of the media keys in GSettings (GNOME, Cinnamon and MATE). Other desktops
// publish none here; a shortcut they hold shows as a refused grab.

#include "Platform/HotKeyRegistrar.h"

#include <QStringList>
#include <optional>

namespace halvorane::DesktopKeyBindings {

// The GSettings schemas read, in order; those not installed are skipped.
const QStringList &schemas();
// Every accelerator the installed schemas bind ("<Super>Left", "<Primary><Alt>t"), in schema order,
// each schema's keys by name; empty and "disabled" bindings left out.
QStringList accelerators();
// An accelerator in the key-code space; none when it is no accelerator or names no key of the
// display's keyboard.
std::optional<SystemHotKey> parse(const QString &accelerator);

} // namespace halvorane::DesktopKeyBindings
