/*
 * Creates the channel on the first call; later calls share it.
 */
#include "TVKit/NetworkLog.h"

namespace halvorane {

const LogChannel &networkLog() {
    static const LogChannel channel(QStringLiteral("network"));
    return channel;
}

} // namespace halvorane
