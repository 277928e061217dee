#pragma once
// Turns the process into a tray application of the given edition: no main window, no task-bar
// entry, alive without windows; runs the launch sequence once the event loop runs, the shutdown
// when it ends, and quits on SIGTERM, SIGINT and SIGHUP. One copy runs per user session, and only
// with an X11 display.

#include "CoreKit/AppEnvironment.h"

namespace halvorane {
class AppUpdater;
}

namespace halvorane::AppLauncher {

// Makes the QApplication from the program's arguments. Answers 0 when the event loop has ended,
// another copy already runs in this session, --help or --version was answered or the running copy
// took an --action, 1 when no X11 display answers or an --action was not done, 2 for an argument
// the program does not take or an --action name that is no action.
int run(int &argc, char **argv, Edition edition, AppUpdater *updater);

} // namespace halvorane::AppLauncher
