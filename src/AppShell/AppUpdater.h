#pragma once
// The updater as the rest of the program sees it: started at launch, and asked for a check by
// the menu's "Check for Updates…".

#include "AppShell/ControlServices.h"

namespace halvorane {

class Notices;
class Workspace;

class AppUpdater : public UpdateCheck {
public:
    virtual void start() = 0;
    void checkForUpdates() override = 0;
    // What the updater shows through: the program's notices and the desktop that opens addresses.
    // The launch sets it before the updater is started or asked.
    virtual void setUserInterface(Notices &notices, Workspace &workspace) = 0;
};

} // namespace halvorane
