#pragma once
// The log channel "network", shared by the TV store, discovery, identification and every driver.

#include "CoreKit/LogChannel.h"

namespace halvorane {

const LogChannel &networkLog();

} // namespace halvorane
