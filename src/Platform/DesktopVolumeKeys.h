#pragma once
// How each desktop lets go of the volume and mute keys it holds for itself: the settings page where
// the user clears them (Cinnamon, MATE, KDE, Xfce), or GNOME's media-key bindings, which its
// Settings app cannot clear (the fixed "-static" ones), removed here and written back later.

#include "Platform/RunningDesktop.h"

#include <QJsonObject>
#include <QStringList>

namespace halvorane::DesktopVolumeKeys {

enum class Step {
    openSettings,   // the desktop's settings app offers the change
    removeBindings, // the bindings are removed here, their values kept to be put back
    none,           // the desktop is not known: nothing to offer
};

Step step(Desktop desktop);
// The desktop entry id of the settings page that frees the keys; empty when there is none.
QString settingsApplication(Desktop desktop);
// Starts that settings page; false when it is not installed or could not start.
bool openSettings(Desktop desktop);

// GNOME's settings that bind the volume and mute keys: those its Settings app shows and their fixed
// "-static" twins, in schema "org.gnome.settings-daemon.plugins.media-keys".
const QStringList &gnomeKeys();
// Empties each of them and answers what they held before (each key that bound something, as a list
// of accelerators); nothing when the schema is not installed.
QJsonObject removeGnomeBindings();
// Writes kept values back; keys the schema does not have are left out.
void restoreGnomeBindings(const QJsonObject &bindings);

} // namespace halvorane::DesktopVolumeKeys
