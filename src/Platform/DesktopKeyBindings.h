#pragma once
// The shortcuts the running desktop takes for itself, where it publishes them: GNOME, Cinnamon and
// MATE the key bindings of their window manager and media keys in GSettings, KDE the global
// shortcuts of kglobalaccel (kglobalshortcutsrc), Xfce the shortcuts channel of xfconf
// (xfce4-keyboard-shortcuts.xml). Other desktops publish none that are read; a shortcut they hold
// shows as a refused grab.

#include "Platform/HotKeyRegistrar.h"
#include "Platform/RunningDesktop.h"

#include <QStringList>
#include <optional>

namespace halvorane::DesktopKeyBindings {

// The GSettings schemas of a desktop, in the order read; none for KDE, Xfce and other desktops.
const QStringList &schemas(Desktop desktop);
// Every accelerator the installed schemas of the list bind ("<Super>Left", "<Primary><Alt>t"), in
// list order, each schema's keys by name; empty and "disabled" bindings left out, schemas that are
// not installed skipped.
QStringList gsettingsAccelerators(const QStringList &schemaIds);
// The active shortcuts of a kglobalshortcutsrc file ("Meta+Alt+K"), group by group in file order;
// "none" and empty ones left out.
QStringList kdeShortcuts(const QString &filePath);
// The accelerators of the Xfce shortcuts channel held in these files, the highest priority first (the
// user's, then the system's); per provider (commands, xfwm4) the custom set when it overrides the
// default, else the default.
QStringList xfceAccelerators(const QStringList &filePaths);
// The desktop's shortcuts in the key-code space, those that name no key of the keyboard left out.
QList<SystemHotKey> hotKeys(Desktop desktop);

// A GTK accelerator in the key-code space; none when it is no accelerator or names no key of the
// display's keyboard.
std::optional<SystemHotKey> parse(const QString &accelerator);
// A KDE shortcut ("Meta+Alt+K", Qt's portable key-sequence text) in the key-code space; none when
// it names no key of the key-code space.
std::optional<SystemHotKey> parseKDE(const QString &shortcut);

} // namespace halvorane::DesktopKeyBindings
