/*
 * Builds the "display" log channel on first use and keeps it.
 */
#include "DisplayCEC/DisplayLog.h"

namespace halvorane {

const LogChannel &displayLog() {
    static const LogChannel channel(QStringLiteral("display"));
    return channel;
}

} // namespace halvorane
