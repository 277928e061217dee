#pragma once
// The errors of the LG webOS driver; `declined` and `failed` carry the TV's message as their detail.

#include "Platform/Error.h"

namespace halvorane {

enum class LGWebOSError { declined, failed, notPaired, noResponse, noOtherInput };

QString errorMessage(LGWebOSError kind, const QString &detail);
QString errorMessage(LGWebOSError kind);
const char *errorDomain(LGWebOSError kind);

} // namespace halvorane
