#pragma once
// The compatibility-report window's opener. The window comes with the set-up window; until it is
// here, "Create Report…" logs that, as the tray item does for a window it cannot open yet.

#include "CoreKit/LogChannel.h"

namespace halvorane {

class AppServices;

inline void showCompatibilityReport(AppServices &) {
    LogChannel::ui().info(QStringLiteral("Window not available yet: Compatibility Report"));
}

} // namespace halvorane
