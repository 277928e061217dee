/*
 * Stands in as the shared system log from construction to destruction and gathers records in a
 * list that one mutex guards. The lookups by category and by text search a copy taken through
 * records().
 */
#include "support/LogCapture.h"

namespace halvorane::test {

// Shared only in the body, once the mutex and the list exist, since a write may follow at once.
LogCapture::LogCapture(bool keepsDebug) : m_keepsDebug(keepsDebug) { SystemLog::setShared(this); }

LogCapture::~LogCapture() { SystemLog::setShared(nullptr); }

// Stores debug records too: the filter is isEnabled, which the caller has to ask first.
void LogCapture::write(Type type, const QString &subsystem, const QString &category, const QString &message) {
    QMutexLocker lock(&m_mutex);
    m_records.append({type, subsystem, category, message, Clock::continuous().now()});
}

QList<LogCapture::Record> LogCapture::records() const {
    QMutexLocker lock(&m_mutex);
    return m_records;
}

QStringList LogCapture::messages(const QString &category) const {
    QStringList result;
    // No lock here: records() takes the mutex, which is not recursive, so holding it would
    // deadlock.
    for (const Record &record : records())
        if (record.category == category)
            result.append(record.message);
    return result;
}

std::optional<Clock::Instant> LogCapture::writtenAt(const QString &message) const {
    for (const Record &record : records())
        if (record.message == message)
            return record.at;
    return std::nullopt;
}

void LogCapture::clear() {
    QMutexLocker lock(&m_mutex);
    m_records.clear();
}

} // namespace halvorane::test
