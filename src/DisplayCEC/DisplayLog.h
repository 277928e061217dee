#pragma once
// The channel "display" of display power, the input-quiet wait and the display events.

#include "CoreKit/LogChannel.h"

namespace halvorane {

const LogChannel &displayLog();

} // namespace halvorane
