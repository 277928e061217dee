#pragma once
// What a Sony TV adds to the chosen-TV record: its remote-key list ("sonyCodes", key name to IRCC
// code) as the TV gave it at pairing.

#include "TVKit/TVRecordJson.h"

namespace halvorane {

extern const TVRecordData sonyRecordData;

} // namespace halvorane
