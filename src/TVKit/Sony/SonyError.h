#pragma once
// The errors of the Sony BRAVIA driver; `failed` carries the TV's error code and message, joined by
// one space, as its detail.

#include "Platform/Error.h"

namespace halvorane {

enum class SonyError {
    failed,
    keyRefused,
    screenOff,
    turnedOff,
    appNotInstalled,
    noOtherInput,
    unexpectedReply,
    cancelled
};

QString errorMessage(SonyError kind, const QString &detail);
QString errorMessage(SonyError kind);
const char *errorDomain(SonyError kind);

} // namespace halvorane
