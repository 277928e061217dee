#pragma once
// The errors of the Samsung remote.

#include "Platform/Error.h"

namespace halvorane {

enum class SamsungRemoteError { noResponse, notAllowed, certificateChanged, appNotOpened };

QString errorMessage(SamsungRemoteError kind);
const char *errorDomain(SamsungRemoteError kind);

} // namespace halvorane
