#pragma once
// The errors of the Android TV driver. `rejected` carries the TV's status number and `certificate` the
// reason as their detail.

#include "Platform/Error.h"

namespace halvorane {

enum class AndroidTVError { rejected, certificate, wrongCode, noResponse, notPaired, differentTV, pairingClosed };

QString errorMessage(AndroidTVError kind, const QString &detail);
QString errorMessage(AndroidTVError kind);
const char *errorDomain(AndroidTVError kind);

} // namespace halvorane
