#pragma once
// Turns the process into a tray application of the given edition: no main window, no task-bar
// entry, alive without windows; runs the launch sequence once the event loop runs, the shutdown
// when it ends, and quits on SIGTERM, SIGINT and SIGHUP.

#include "CoreKit/AppEnvironment.h"

namespace halvorane::AppLauncher {

// Needs the QApplication made; returns 0 when the event loop has ended.
int run(Edition edition);

} // namespace halvorane::AppLauncher
