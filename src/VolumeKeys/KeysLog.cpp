/*
 * Creates the log channel on the first call and returns that same object afterwards.
 */
#include "VolumeKeys/KeysLog.h"

namespace halvorane {

const LogChannel &keysLog() {
    static const LogChannel channel(QStringLiteral("keys"));
    return channel;
}

} // namespace halvorane
