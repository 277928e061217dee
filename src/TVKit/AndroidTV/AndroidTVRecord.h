#pragma once
// What the Android TV Remote service adds to the chosen-TV record of any family: the fingerprint
// of a keyboard remote added to it ("androidRemote").

#include "TVKit/TVRecordJson.h"

namespace halvorane {

extern const TVRecordData androidTVRecordData;

} // namespace halvorane
