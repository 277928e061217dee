#pragma once
// The program-wide channel "keys" of the volume keys, the key tap's settings links and hot keys.

#include "CoreKit/LogChannel.h"

namespace halvorane {

const LogChannel &keysLog();

} // namespace halvorane
