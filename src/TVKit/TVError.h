#pragma once
// The errors of the TV model, shared by the store, identification and the drivers. A
// `differentDevice` error carries the identity that answered as its detail.

#include "Platform/Error.h"

namespace halvorane {

enum class TVError { differentDevice, noVolumeControl, unsupported, certificateChanged, secretNotSaved, secretNotRead };

QString errorMessage(TVError kind, const QString &found);
QString errorMessage(TVError kind);
const char *errorDomain(TVError kind);

using TVFailure = TypedError<TVError>;

} // namespace halvorane
