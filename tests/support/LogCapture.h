#pragma once
// The tests' one log capture: the records the program writes, kept in place of the system log
// while the capture lives. A test class holds one for the whole run (and clears it in init()) or
// makes one per test function.

#include "Platform/Clock.h"
#include "Platform/SystemLog.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <optional>

namespace halvorane::test {

class LogCapture : public SystemLog {
public:
    struct Record {
        Type type;
        QString subsystem;
        QString category;
        QString message;
        Clock::Instant at; // when it was written, on the continuous clock
    };

    // Installs itself as the shared system log; debug records are kept only when asked for.
    explicit LogCapture(bool keepsDebug = false);
    ~LogCapture() override;
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    bool isEnabled(Type type) const override { return m_keepsDebug || type != Type::debug; }
    void write(Type type, const QString &subsystem, const QString &category, const QString &message) override;

    QList<Record> records() const;
    // The messages recorded for one category, in order.
    QStringList messages(const QString &category) const;
    // When the first message of that text was written; none before it is.
    std::optional<Clock::Instant> writtenAt(const QString &message) const;
    // Forgets what was recorded, so each test function starts empty.
    void clear();

private:
    bool m_keepsDebug;
    mutable QMutex m_mutex;
    QList<Record> m_records;
};

} // namespace halvorane::test
