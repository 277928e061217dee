#pragma once
// A system log that keeps every record it is given, for tests that check what went out.

#include "Platform/SystemLog.h"

#include <QList>
#include <QMutex>

namespace halvorane::test {

class RecordingSystemLog : public SystemLog {
public:
    struct Record {
        Type type;
        QString subsystem;
        QString category;
        QString message;
    };

    explicit RecordingSystemLog(bool keepsDebug = false) : m_keepsDebug(keepsDebug) {}

    bool isEnabled(Type type) const override { return m_keepsDebug || type != Type::debug; }
    void write(Type type, const QString &subsystem, const QString &category, const QString &message) override;

    QList<Record> records() const;
    // Forgets what was recorded, so each test case starts empty.
    void clear();
    // The messages recorded for one category, in order.
    QStringList messages(const QString &category) const;

private:
    bool m_keepsDebug;
    mutable QMutex m_mutex;
    QList<Record> m_records;
};

} // namespace halvorane::test
