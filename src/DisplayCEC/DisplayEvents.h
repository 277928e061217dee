#pragma once
// Every display reconfiguration is logged on channel "display" with its flags by name, and a
// display removal reaches the power actions' hook on the main thread.

#include "Platform/Displays.h"

#include <QString>
#include <functional>

namespace halvorane {

namespace DisplayEvents {

// Starts the reconfiguration notices of the displays (once, at launch); answers the layer's error
// code, which the caller may ignore.
int registerCallback(Displays &displays = Displays::system());

// One reconfiguration: logged, and on a removal (0x20) the hook runs in a later main-thread task.
void displayReconfigured(quint32 display, quint32 flags, void *userData = nullptr);

// "add,remove" for 0x30, "begin,shape" for 0x1001, "none" for 0.
QString flagNames(quint32 flags);

// The removal hook; unset at start. Main thread.
std::function<void()> &onDisplayRemoved();

} // namespace DisplayEvents

} // namespace halvorane
