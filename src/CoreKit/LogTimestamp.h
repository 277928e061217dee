#pragma once
// The one style of printed time stamps: "2025-03-07 14:05:09.042" in the time zone that was current
// when the style was first used, whatever the user's language.

#include <QDateTime>
#include <QString>

namespace halvorane::LogTimestamp {

QString string(const QDateTime &date);

} // namespace halvorane::LogTimestamp
