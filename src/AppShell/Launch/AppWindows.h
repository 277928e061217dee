#pragma once
// The factories of the windows the tray item opens, one line per window as each is built.

#include "AppShell/Views/Panel/StatusItemWindows.h"

namespace halvorane {

StatusItemWindows appWindows();

} // namespace halvorane
