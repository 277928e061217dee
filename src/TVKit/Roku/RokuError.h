#pragma once
// The errors of the Roku driver.

#include "Platform/Error.h"

namespace halvorane {

enum class RokuError { controlDisabled, appNotInstalled, noOtherInput };

QString errorMessage(RokuError kind);
const char *errorDomain(RokuError kind);

} // namespace halvorane
