/*
 * Keeps log records in a list that one mutex guards, so writers and the reading test may be on
 * different threads.
 */
#include "support/RecordingSystemLog.h"

namespace halvorane::test {

void RecordingSystemLog::write(Type type, const QString &subsystem, const QString &category, const QString &message) {
    QMutexLocker lock(&m_mutex);
    m_records.append({type, subsystem, category, message});
}

QList<RecordingSystemLog::Record> RecordingSystemLog::records() const {
    QMutexLocker lock(&m_mutex);
    return m_records;
}

void RecordingSystemLog::clear() {
    QMutexLocker lock(&m_mutex);
    m_records.clear();
}

QStringList RecordingSystemLog::messages(const QString &category) const {
    QStringList result;
    // `records()` locks and returns a copy; holding the non-recursive mutex here as well would
    // deadlock.
    for (const Record &record : records())
        if (record.category == category)
            result.append(record.message);
    return result;
}

} // namespace halvorane::test
