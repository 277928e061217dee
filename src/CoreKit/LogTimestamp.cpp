#include "CoreKit/LogTimestamp.h"

#include <QTimeZone>

namespace halvorane::LogTimestamp {

QString string(const QDateTime &date) {
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime local = date.toTimeZone(zone);
    const QDate day = local.date();
    const QTime time = local.time();
    // The year keeps all its digits and is not padded; the fraction is truncated to milliseconds.
    return QString::asprintf("%d-%02d-%02d %02d:%02d:%02d.%03d", day.year(), day.month(), day.day(), time.hour(),
                             time.minute(), time.second(), time.msec());
}

} // namespace halvorane::LogTimestamp
